// decode-run pushing MPEG-2 transport streams through the real libdecoder.so: HDV 1080i and 720p
// streams from the project's generator and an ffmpeg-made 1440x1080 MPEG-2 + Layer II stream build
// a pipeline from the first portions, preview pictures and play sound (SDL disk driver), and a
// chosen picture equals ffmpeg's decode of it converted with BT.709 (PSNR of 40 dB or more). The
// ends of pushed and played streams, and a pushed stream whose sound begins late.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "DecodeRunFixture.h"
#include "DecoderEvent.h"
#include "Subprocess.h"
#include "TsStreamGenerator.h"
#include "Watchdog.h"

namespace decoderun::test {
namespace {

using testsupport::ProcessOptions;
using testsupport::ProcessResult;
using testsupport::runProcess;

constexpr int kTsChosenPicture = 10;
// Three GOPs, so that the chosen picture lies well inside the stream.
constexpr int kGeneratedGops = 3;

struct TsCase {
    const char* name;
    int width, height;
    // Writes the stream to `path`; false when it cannot be made.
    bool (*make)(const std::string& path);
};

bool makeGenerated(const std::string& path, const char* preset, streamgen::TsRegistration registration) {
    streamgen::TsStreamOptions options;
    options.preset = preset;
    options.registration = registration;
    options.gops = kGeneratedGops;
    std::string error;
    const bool made = streamgen::WriteTsFile(options, path, &error);
    EXPECT_TRUE(made) << error;
    return made;
}

// ffmpeg's MPEG-2 pictures of `size` (WxH) at 25 per second with a Layer II tone as a transport stream
// at `path`: `sound` are the tone's input options, `encode` the output options.
bool makeFfmpegTs(const std::string& path, const std::string& size, const std::vector<std::string>& sound,
                  const std::vector<std::string>& encode) {
    std::vector<std::string> argv = {
        "/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=" + size + ":rate=25"};
    argv.insert(argv.end(), sound.begin(), sound.end());
    argv.insert(argv.end(), encode.begin(), encode.end());
    argv.insert(argv.end(), {"-c:v", "mpeg2video", "-c:a", "mp2", "-f", "mpegts", path});
    return runProcess(argv, kPushRunBound).exitCode == 0;
}

bool makeFfmpeg(const std::string& path, const char* videoRate) {
    return makeFfmpegTs(path, "1440x1080", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000"},
                        {"-t", "2", "-b:v", videoRate, "-ac", "2", "-b:a", "384k"});
}

const TsCase kCases[] = {
    {"Hdv1080i", 1440, 1080,
     [](const std::string& p) { return makeGenerated(p, "1080i60", streamgen::TsRegistration::Tshv); }},
    {"Hdv720p", 1280, 720,
     [](const std::string& p) { return makeGenerated(p, "720p60", streamgen::TsRegistration::Mtrm); }},
    {"Ffmpeg1440x1080", 1440, 1080, [](const std::string& p) { return makeFfmpeg(p, "25M"); }},
    // A low rate: the first sound frame lies beyond the first pushed portion.
    {"Ffmpeg1440x1080LowRate", 1440, 1080, [](const std::string& p) { return makeFfmpeg(p, "1M"); }},
};

// ffmpeg's decode of pictures `first` to `last`, converted to RGB with BT.709, one after the other.
std::vector<uint8_t> referencePictures(const std::string& stream, size_t first, size_t last,
                                       const std::string& out) {
    const std::string filter = "select=between(n\\," + std::to_string(first) + "\\," + std::to_string(last) +
                               "),scale=in_color_matrix=bt709:out_color_matrix=bt709,format=rgb24";
    const std::vector<std::string> argv = {
        "/usr/bin/ffmpeg", "-v",          "error", "-y",       "-i", stream, "-vf", filter,
        "-vsync",          "passthrough", "-f",    "rawvideo", out};
    EXPECT_EQ(runProcess(argv, kPushRunBound).exitCode, 0);
    return readBytes(out);
}

// The pictures of the stream's video as ffmpeg decodes it.
size_t countPictures(const std::string& stream) {
    const ProcessResult probe =
        runProcess({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames",
                    "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0", stream},
                   kPushRunBound);
    EXPECT_EQ(probe.exitCode, 0);
    return static_cast<size_t>(std::strtoul(probe.output.c_str(), nullptr, 10));
}

size_t countLines(const std::string& output, const std::string& first) {
    std::istringstream in(output);
    size_t n = 0;
    for (std::string line; std::getline(in, line);) n += line.rfind(first, 0) == 0;
    return n;
}

// The pixels of a binary PPM of width x height that decode-run wrote; empty when it is not one.
std::vector<uint8_t> ppmPixels(const std::string& path, int width, int height) {
    const std::vector<uint8_t> file = readBytes(path);
    const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    const size_t pixels = size_t(width) * height * 3;
    if (file.size() != header.size() + pixels || !std::equal(header.begin(), header.end(), file.begin()))
        return {};
    return {file.begin() + ptrdiff_t(header.size()), file.end()};
}

// The best PSNR of `ours` against ffmpeg's pictures `first` to `last` of the stream.
double bestPsnr(const std::vector<uint8_t>& ours, const std::string& stream, size_t first, size_t last,
                const std::string& scratch) {
    const std::vector<uint8_t> theirs = referencePictures(stream, first, last, scratch);
    EXPECT_EQ(theirs.size(), ours.size() * (last - first + 1));
    double best = 0;
    for (size_t at = 0; !ours.empty() && at + ours.size() <= theirs.size(); at += ours.size())
        best = std::max(best, psnr(ours.data(), theirs.data() + at, ours.size()));
    return best;
}

struct PushedRun {
    ProcessResult result;
    std::string played;  // the SDL disk driver's output
};

PushedRun pushThroughDecodeRun(const std::string& ts, TempFolder& folder,
                               const std::vector<std::string>& frames,
                               const std::vector<std::string>& options = {}) {
    PushedRun run;
    run.played = folder.file("played.raw");
    std::vector<std::string> argv = {"/usr/bin/env",
                                     "SDL_AUDIODRIVER=disk",
                                     "SDL_DISKAUDIOFILE=" + run.played,
                                     DECODE_RUN_FILE,
                                     "--kind",
                                     "ts"};
    argv.insert(argv.end(), options.begin(), options.end());
    for (const std::string& frame : frames) argv.insert(argv.end(), {"--frame", frame});
    argv.push_back(ts);
    ProcessOptions keepErrors;
    keepErrors.keepErrors = true;
    run.result = runProcess(argv, kPushRunBound, keepErrors);
    return run;
}

PushedRun playThroughDecodeRun(const std::string& ts, TempFolder& folder) {
    PushedRun run;
    run.played = folder.file("played.raw");
    const std::vector<std::string> argv = {
        "/usr/bin/env",  "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + run.played,
        DECODE_RUN_FILE, "--play-file",          ts};
    ProcessOptions keepErrors;
    keepErrors.keepErrors = true;
    run.result = runProcess(argv, kPushRunBound, keepErrors);
    return run;
}

class DecodeRunTs : public ::testing::TestWithParam<TsCase> {};

TEST_P(DecodeRunTs, PushedInPortionsPreviewsPicturesAndSound) {
    testsupport::Watchdog watchdog{std::chrono::seconds(240)};
    const TsCase& c = GetParam();
    TempFolder folder("decoderun");
    const std::string ts = folder.file("in.m2t"), first = folder.file("first.ppm"),
                      chosen = folder.file("chosen.ppm");
    ASSERT_TRUE(c.make(ts));
    const PushedRun run =
        pushThroughDecodeRun(ts, folder, {"0:" + first, std::to_string(kTsChosenPicture) + ":" + chosen});
    ASSERT_EQ(run.result.exitCode, 0) << run.result.output << run.result.errors;
    EXPECT_NE(run.result.output.find(" refused=0"), std::string::npos) << run.result.output;
    const size_t shown = countLines(run.result.output, "frame "), all = countPictures(ts);
    EXPECT_GT(shown, size_t(kTsChosenPicture)) << run.result.output;
    ASSERT_GE(all, shown);

    // Sound was played: the tone, not silence.
    const std::vector<uint8_t> raw = readBytes(run.played);
    std::vector<int16_t> pcm(raw.size() / 2);
    if (!pcm.empty()) std::memcpy(pcm.data(), raw.data(), pcm.size() * 2);
    EXPECT_GT(peakOf(pcm, 0), 1000) << raw.size() << " bytes played";

    // The first picture shown is the stream's first.
    const std::vector<uint8_t> ours0 = ppmPixels(first, c.width, c.height);
    ASSERT_FALSE(ours0.empty()) << run.result.errors;
    EXPECT_GE(bestPsnr(ours0, ts, 0, 0, folder.file("reference0.rgb")), 40.0);
    // Picture numbers count the pictures shown: a late one the player skipped is not counted, so the
    // chosen picture is ffmpeg's picture of that number or one of the next, as many as were not shown.
    const std::vector<uint8_t> ours = ppmPixels(chosen, c.width, c.height);
    ASSERT_FALSE(ours.empty()) << run.result.errors;
    EXPECT_GE(
        bestPsnr(ours, ts, kTsChosenPicture, kTsChosenPicture + (all - shown), folder.file("reference.rgb")),
        40.0)
        << shown << " of " << all << " pictures shown";
}

// A live stream never ends, yet once the pushing stopped its last pictures come out: the frame
// assembler completes the picture it gathers (it ends one only at the next one's start) and the
// decoder gives the picture it keeps for reordering. In VS mode no picture is skipped as late, so
// every picture of the stream is counted.
// Slowed by a sanitizer, the run may end before its last pictures are shown.
constexpr int kPicturesTheRunMayMiss = kSlowedBySanitizer ? 3 : 0;

TEST(DecodeRunTsEnd, PushedStreamHandsOutItsLastPictures) {
    testsupport::Watchdog watchdog{std::chrono::seconds(240)};
    TempFolder folder("decoderun");
    const std::string ts = folder.file("in.m2t");
    ASSERT_TRUE(makeGenerated(ts, "720p60", streamgen::TsRegistration::Mtrm));
    const PushedRun run = pushThroughDecodeRun(ts, folder, {}, {"--vs-mode"});
    ASSERT_EQ(run.result.exitCode, 0) << run.result.output << run.result.errors;
    const auto shown = countLines(run.result.output, "frame ");
    EXPECT_LE(shown, countPictures(ts)) << run.result.output;
    EXPECT_GE(shown + kPicturesTheRunMayMiss, countPictures(ts)) << run.result.output;
}

// A transport stream file played by the library ends by itself: every picture, then the end of the
// video reaches the render, the sound ends, and decode-run exits.
TEST(DecodeRunTsEnd, PlayedFileEndsByItself) {
    testsupport::Watchdog watchdog{std::chrono::seconds(240)};
    TempFolder folder("decoderun");
    const std::string ts = folder.file("in.m2t");
    ASSERT_TRUE(makeGenerated(ts, "1080i60", streamgen::TsRegistration::Tshv));
    const PushedRun run = playThroughDecodeRun(ts, folder);
    ASSERT_EQ(run.result.exitCode, 0) << run.result.output << run.result.errors;
    // A loaded machine may make the player skip late pictures; they are not counted.
    EXPECT_GT(countLines(run.result.output, "frame "), 0u) << run.result.output;
    EXPECT_EQ(countLines(run.result.output, "event " + std::to_string(DECN_AUDIO_ENDED) + " "), 1u)
        << run.result.output;
}

// A live stream caught in the middle of a long GOP whose sound begins three seconds later: the
// pipeline is built from the first portions with the pictures only, and the sound track the rules
// enable afterwards is never read. Its full track must not stop the demuxing: the pictures play to
// the end.
TEST(DecodeRunTsEnd, SoundBeginningLateLeavesThePicturesPlaying) {
    testsupport::Watchdog watchdog{std::chrono::seconds(240)};
    TempFolder folder("decoderun");
    const std::string whole = folder.file("whole.m2t"), ts = folder.file("in.m2t");
    // Small pictures: a sanitizer-slowed run still decodes every one in time.
    ASSERT_TRUE(makeFfmpegTs(whole, "352x288", {"-itsoffset", "3", "-f", "lavfi", "-i", "sine"},
                             {"-map", "0:v", "-map", "1:a", "-t", "6", "-g", "75", "-b:v", "4M"}));
    // Joined in the first GOP, at a packet boundary: no sequence header for over two seconds.
    const std::vector<uint8_t> bytes = readBytes(whole);
    constexpr size_t kJoinedAt = 1000 * 188;
    ASSERT_GT(bytes.size(), kJoinedAt);
    ASSERT_TRUE(writeBytes(ts, {bytes.begin() + kJoinedAt, bytes.end()}));

    const PushedRun run = pushThroughDecodeRun(ts, folder, {}, {"--vs-mode"});
    ASSERT_EQ(run.result.exitCode, 0) << run.result.output << run.result.errors;
    const size_t shown = countLines(run.result.output, "frame "), all = countPictures(ts);
    EXPECT_LE(shown, all) << run.result.output;
    EXPECT_GE(shown + kPicturesTheRunMayMiss, all) << run.result.output;
}

// A pushed transport stream with sound only plays it to its end and then, with no more data,
// reaches blue back as a stream with pictures does after its last one.
TEST(DecodeRunTsEnd, PushedSoundOnlyStreamPlaysOutToBlueBack) {
    testsupport::Watchdog watchdog{std::chrono::seconds(240)};
    TempFolder folder("decoderun");
    const std::string ts = folder.file("in.m2t");
    const ProcessResult made = runProcess(
        {"/usr/bin/ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000",
         "-t", "2", "-ac", "2", "-c:a", "mp2", "-b:a", "384k", "-f", "mpegts", ts},
        kPushRunBound);
    ASSERT_EQ(made.exitCode, 0) << made.errors;
    const PushedRun run = pushThroughDecodeRun(ts, folder, {});
    ASSERT_EQ(run.result.exitCode, 0) << run.result.output << run.result.errors;
    EXPECT_EQ(countLines(run.result.output, "event " + std::to_string(DECN_AUDIO_STARTED) + " "), 1u)
        << run.result.output;
    EXPECT_EQ(run.result.errors.find("no blue back"), std::string::npos) << run.result.errors;
    // Nearly all of the two seconds was heard (the sound decoder may keep its last frame).
    const std::vector<uint8_t> played = readBytes(run.played);
    size_t sounding = 0;
    for (size_t i = 0; i + 1 < played.size(); i += 2) sounding += played[i] != 0 || played[i + 1] != 0;
    EXPECT_GE(sounding, size_t(1.9 * 96000));
}

INSTANTIATE_TEST_SUITE_P(Streams, DecodeRunTs, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace decoderun::test
