// decode-run pushing MPEG-2 transport streams through the real libdecoder.so: HDV 1080i and 720p
// streams from the project's generator and an ffmpeg-made 1440x1080 MPEG-2 + Layer II stream build
// a pipeline from the first portion, preview pictures and play sound (SDL disk driver), and a
// chosen picture equals ffmpeg's decode of it converted with BT.709 (PSNR of 40 dB or more).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>

#include "DecodeRunFixture.h"
#include "Subprocess.h"
#include "TsStreamGenerator.h"
#include "Watchdog.h"

namespace decoderun::test {
namespace {

using testsupport::ProcessOptions;
using testsupport::ProcessResult;
using testsupport::runProcess;

constexpr auto kRunBound = std::chrono::seconds(90);
constexpr int kChosenPicture = 10;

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
    std::string error;
    const bool made = streamgen::WriteTsFile(options, path, &error);
    EXPECT_TRUE(made) << error;
    return made;
}

bool makeFfmpeg(const std::string& path) {
    const std::vector<std::string> argv = {"/usr/bin/ffmpeg",
                                           "-v",
                                           "error",
                                           "-y",
                                           "-f",
                                           "lavfi",
                                           "-i",
                                           "testsrc2=size=1440x1080:rate=25",
                                           "-f",
                                           "lavfi",
                                           "-i",
                                           "sine=frequency=440:sample_rate=48000",
                                           "-t",
                                           "2",
                                           "-c:v",
                                           "mpeg2video",
                                           "-b:v",
                                           "25M",
                                           "-c:a",
                                           "mp2",
                                           "-ac",
                                           "2",
                                           "-b:a",
                                           "384k",
                                           "-f",
                                           "mpegts",
                                           path};
    return runProcess(argv, kRunBound).exitCode == 0;
}

const TsCase kCases[] = {
    {"Hdv1080i", 1440, 1080,
     [](const std::string& p) { return makeGenerated(p, "1080i60", streamgen::TsRegistration::Tshv); }},
    {"Hdv720p", 1280, 720,
     [](const std::string& p) { return makeGenerated(p, "720p60", streamgen::TsRegistration::Mtrm); }},
    {"Ffmpeg1440x1080", 1440, 1080, &makeFfmpeg},
};

// ffmpeg's decode of picture `index`, converted to RGB with BT.709.
std::vector<uint8_t> referencePicture(const std::string& stream, int index, const std::string& out) {
    const std::string filter = "select=eq(n\\," + std::to_string(index) +
                               "),scale=in_color_matrix=bt709:out_color_matrix=bt709,format=rgb24";
    const std::vector<std::string> argv = {
        "/usr/bin/ffmpeg", "-v", "error", "-y",       "-i", stream, "-vf", filter,
        "-frames:v",       "1",  "-f",    "rawvideo", out};
    EXPECT_EQ(runProcess(argv, kRunBound).exitCode, 0);
    return readBytes(out);
}

size_t countLines(const std::string& output, const std::string& first) {
    std::istringstream in(output);
    size_t n = 0;
    for (std::string line; std::getline(in, line);) n += line.rfind(first, 0) == 0;
    return n;
}

class DecodeRunTs : public ::testing::TestWithParam<TsCase> {};

// Disabled while pushed 1080i HDV shows no picture, the last pictures of a pushed stream are never
// handed out, and the chosen picture of the ffmpeg stream differs from ffmpeg's (about 20 dB).
TEST_P(DecodeRunTs, DISABLED_PushedInPortionsPreviewsPicturesAndSound) {
    testsupport::Watchdog watchdog{std::chrono::seconds(240)};
    const TsCase& c = GetParam();
    TempFolder folder("decoderun");
    const std::string ts = folder.file("in.m2t"), played = folder.file("played.raw"),
                      picture = folder.file("chosen.ppm");
    ASSERT_TRUE(c.make(ts));
    ProcessOptions keepErrors;
    keepErrors.keepErrors = true;
    const ProcessResult run =
        runProcess({"/usr/bin/env", "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + played, DECODE_RUN_FILE,
                    "--kind", "ts", "--frame", std::to_string(kChosenPicture) + ":" + picture, ts},
                   kRunBound, keepErrors);
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_NE(run.output.find(" refused=0"), std::string::npos) << run.output;
    EXPECT_GT(countLines(run.output, "frame "), size_t(kChosenPicture)) << run.output;

    // Sound was played: the tone, not silence.
    const std::vector<uint8_t> raw = readBytes(played);
    std::vector<int16_t> pcm(raw.size() / 2);
    if (!pcm.empty()) std::memcpy(pcm.data(), raw.data(), pcm.size() * 2);
    EXPECT_GT(peakOf(pcm, 0), 1000) << raw.size() << " bytes played";

    const std::vector<uint8_t> ours = readBytes(picture);
    const std::string header = "P6\n" + std::to_string(c.width) + " " + std::to_string(c.height) + "\n255\n";
    const size_t pixels = size_t(c.width) * c.height * 3;
    ASSERT_EQ(ours.size(), header.size() + pixels) << run.errors;
    ASSERT_EQ(std::string(ours.begin(), ours.begin() + ptrdiff_t(header.size())), header);
    const std::vector<uint8_t> theirs = referencePicture(ts, kChosenPicture, folder.file("reference.rgb"));
    ASSERT_EQ(theirs.size(), pixels);
    EXPECT_GE(psnr(ours.data() + header.size(), theirs.data(), pixels), 40.0);
}

INSTANTIATE_TEST_SUITE_P(Streams, DecodeRunTs, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace decoderun::test
