// decode-run as a program, through the real libdecoder.so: refused command lines exit 2 with the
// usage line, a missing library exits 1, generated DV pushed through the exports plays (pictures
// once each and in order, the source's sound on the SDL disk driver, levels with the source's
// peaks), and garbage never crashes or hangs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <sstream>

#include "DecodeRunFixture.h"
#include "DecoderEvent.h"
#include "Subprocess.h"
#include "TestPattern.h"

namespace decoderun::test {
namespace {

namespace fs = std::filesystem;
using testsupport::ProcessOptions;
using testsupport::ProcessResult;
using testsupport::runProcess;

ProcessOptions keepErrors() {
    ProcessOptions options;
    options.keepErrors = true;
    return options;
}

ProcessResult decodeRun(const std::vector<std::string>& args,
                        const std::vector<std::string>& environment = {}) {
    std::vector<std::string> argv = {"/usr/bin/env"};
    argv.insert(argv.end(), environment.begin(), environment.end());
    argv.push_back(DECODE_RUN_FILE);
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(argv, kPushRunBound, keepErrors());
}

// decode-run's lines, by their first word.
struct RunLines {
    std::vector<std::pair<int, int>> events;  // code, value
    std::vector<std::pair<int, int>> levels;
    struct Frame {
        int64_t index;
        int width, height;
    };
    std::vector<Frame> frames;
    std::vector<std::string> order;  // "event 1", "frame", "level", in the order printed
    std::string summary;

    explicit RunLines(const std::string& output) {
        std::istringstream in(output);
        for (std::string line; std::getline(in, line);) {
            std::istringstream words(line);
            std::string word;
            words >> word;
            if (word == "event") {
                int code = 0, value = 0;
                words >> code >> value;
                events.emplace_back(code, value);
                order.push_back("event " + std::to_string(code));
            } else if (word == "level") {
                int left = 0, right = 0;
                words >> left >> right;
                levels.emplace_back(left, right);
                order.push_back(word);
            } else if (word == "frame") {
                Frame f{};
                words >> f.index >> f.width >> f.height;
                frames.push_back(f);
                order.push_back(word);
            } else if (word == "summary") {
                summary = line;
            }
        }
    }
    bool has(int code) const {
        return std::any_of(events.begin(), events.end(), [&](const auto& e) { return e.first == code; });
    }
    size_t firstOf(const std::string& what) const {
        return static_cast<size_t>(std::find(order.begin(), order.end(), what) - order.begin());
    }
};

TEST(DecodeRun, RefusedCommandLinesExitTwoWithTheUsageLine) {
    TempFolder folder("decoderun");
    const std::string noise = folder.file("noise.bin"), avi = folder.file("a.avi");
    ASSERT_TRUE(writeBytes(noise, std::vector<uint8_t>(5000, 0x5A)));
    // The probe takes whatever it does not know for an MPEG stream; a file it knows as a container
    // is none of the kinds a stream is pushed as.
    ASSERT_TRUE(writeBytes(avi, {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'A', 'V', 'I', ' '}));
    const struct {
        std::vector<std::string> args;
        std::string reason;
    } cases[] = {
        {{}, "no FILE given"},
        {{"--speed", "x", noise}, "--speed=x is not a number"},
        {{"--kind", "avi", noise}, "--kind takes dv, ts, yuv or mjpeg, not avi"},
        {{folder.file("missing.dv")}, "cannot read " + folder.file("missing.dv")},
        {{folder.path()}, "cannot read " + folder.path() + ": not a file"},
        {{avi}, "cannot tell the kind of " + avi + " from its first bytes; give --kind"},
        {{"--kind", "yuv", noise}, "a yuv or mjpeg stream needs --width, --height and --rate"},
        {{"--kind", "dv", "--pcm", noise, noise},
         "--pcm, --width, --height and --rate are for yuv and mjpeg"},
        {{"--kind", "mjpeg", "--width", "8", "--height", "8", "--rate", "25", "--pcm",
          folder.file("none.pcm"), noise},
         "cannot read " + folder.file("none.pcm")},
        // Every file it would write, refused before anything plays when its folder cannot take it.
        {{"--frame", "3:" + folder.file("none/3.ppm"), noise},
         "cannot write " + folder.file("none/3.ppm") + ": the folder " + folder.file("none") +
             " does not exist"},
        {{"--screenshot-at", "1:" + folder.file("none/s.bmp"), noise},
         "cannot write " + folder.file("none/s.bmp")},
        {{"--audio-render", "file:" + folder.file("none/a.wav"), noise},
         "cannot write " + folder.file("none/a.wav")},
        {{"--video-render", "file:" + noise + "/v.raw", noise},
         "cannot write " + noise + "/v.raw: " + noise + " is not a folder"},
    };
    for (const auto& c : cases) {
        const ProcessResult run = decodeRun(c.args);
        EXPECT_EQ(run.exitCode, 2) << c.reason << "\n" << run.errors;
        EXPECT_NE(run.errors.find(c.reason), std::string::npos) << run.errors;
        EXPECT_NE(run.errors.find("usage: decode-run [options] FILE"), std::string::npos) << run.errors;
    }
}

TEST(DecodeRun, WithoutTheLibraryExitsOne) {
    // A copy of the program whose folder holds every library but the decoder library.
    TempFolder folder("decoderun");
    const fs::path bin = fs::path(folder.path()) / "bin";
    fs::create_directory(bin);
    const fs::path program = DECODE_RUN_FILE;
    fs::copy_file(program, bin / program.filename());
    for (const auto& entry : fs::directory_iterator(program.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("lib", 0) == 0 && name.find(".so") != std::string::npos && name != "libdecoder.so")
            fs::create_symlink(entry.path(), bin / name);
    }
    const std::string dv = folder.file("a.dv");
    ASSERT_TRUE(writeBytes(dv, makeDv(streamgen::DvSystem::System625_50, 2).bytes));
    const ProcessResult run =
        runProcess({(bin / program.filename()).string(), dv}, kPushRunBound, keepErrors());
    EXPECT_EQ(run.exitCode, 1) << run.errors;
    EXPECT_NE(run.errors.find("cannot load " + (bin / "libdecoder.so").string()), std::string::npos)
        << run.errors;
}

// BT.601 studio-range Y'CbCr to 8-bit RGB.
std::array<int, 3> rgbOf(streamgen::YCbCr c) {
    const double y = 1.164 * (c.y - 16), cb = c.cb - 128.0, cr = c.cr - 128.0;
    auto clamp = [](double v) { return static_cast<int>(std::clamp(v + 0.5, 0.0, 255.0)); };
    return {clamp(y + 1.596 * cr), clamp(y - 0.813 * cr - 0.391 * cb), clamp(y + 2.018 * cb)};
}

// The bars of the test picture at a quarter of its height, in a PPM file of the picture's size.
void expectColourBars(const std::string& ppm, int width, int height) {
    const std::vector<uint8_t> bytes = readBytes(ppm);
    const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    ASSERT_EQ(bytes.size(), header.size() + static_cast<size_t>(width) * height * 3) << ppm;
    ASSERT_EQ(std::string(bytes.begin(), bytes.begin() + static_cast<ptrdiff_t>(header.size())), header);
    constexpr int kTolerance = 24;  // DV's quantisation and the conversion's rounding
    const int y = height / 4;
    for (int bar = 0; bar < streamgen::TestPicture::kBarCount; ++bar) {
        const int x = (2 * bar + 1) * width / (2 * streamgen::TestPicture::kBarCount);
        const uint8_t* pixel = &bytes[header.size() + (static_cast<size_t>(y) * width + x) * 3];
        const auto expected = rgbOf(streamgen::TestPicture::bar(bar));
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(pixel[ch], expected[ch], kTolerance) << "bar " << bar << " channel " << ch;
    }
}

class DecodeRunPlays : public ::testing::TestWithParam<streamgen::DvSystem> {};

constexpr bool kInTime = !kSlowedBySanitizer;

TEST_P(DecodeRunPlays, AGeneratedDvStreamPushedThroughTheExports) {
    // Three seconds pushed as fast as the library takes them: the rings hold it whole, and the played
    // PCM is the source's from its first sample to its last (with silence where a loaded machine
    // kept the sound from the output in time).
    const bool pal = GetParam() == streamgen::DvSystem::System625_50;
    const int frames = pal ? 75 : 90;
    const int width = 720, height = pal ? 576 : 480;
    TempFolder folder("decoderun");
    const DvSource source = makeDv(GetParam(), frames);
    const std::string dv = folder.file("in.dv"), played = folder.file("played.raw");
    ASSERT_TRUE(writeBytes(dv, source.bytes));
    const ProcessResult run =
        decodeRun({"--speed", "0", "--frame", "10:" + folder.file("10.ppm"), "--screenshot-at",
                   "1:" + folder.file("shot.bmp"), dv},
                  {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + played, kLogLevelForSkips});
    ASSERT_EQ(run.exitCode, 0) << run.output << run.errors;
    const RunLines lines(run.output);
    const size_t skipped = picturesSkippedAsLate(run.errors);

    // Built, then started: the build's event comes before any picture.
    EXPECT_TRUE(lines.has(DECN_INIT_DONE)) << run.output;
    EXPECT_TRUE(lines.has(DECN_VIDEO_STARTED)) << run.output;
    EXPECT_TRUE(lines.has(DECN_AUDIO_STARTED)) << run.output;
    EXPECT_LT(lines.firstOf("event " + std::to_string(DECN_INIT_DONE)), lines.firstOf("frame"));

    // Every picture once, in order, at the video's size; but those the player skipped as late (a
    // loaded machine), which it says.
    if (kInTime) {
        EXPECT_EQ(lines.frames.size() + skipped, static_cast<size_t>(frames)) << skipped << " skipped";
    }
    for (size_t i = 0; i < std::min(lines.frames.size(), static_cast<size_t>(frames)); ++i) {
        EXPECT_EQ(lines.frames[i].index, static_cast<int64_t>(i));
        EXPECT_EQ(lines.frames[i].width, width);
        EXPECT_EQ(lines.frames[i].height, height);
    }
    expectColourBars(folder.file("10.ppm"), width, height);
    EXPECT_TRUE(fs::exists(folder.file("shot.bmp"))) << run.errors;

    // The level meter saw the source's peaks.
    ASSERT_FALSE(lines.levels.empty());
    int left = 0, right = 0;
    for (const auto& [l, r] : lines.levels) left = std::max(left, l), right = std::max(right, r);
    EXPECT_EQ(left, peakOf(source.pcm, 0));
    EXPECT_EQ(right, peakOf(source.pcm, 1));

    // What was played is the source, each sample once and in order, apart from silence before and
    // after it and where the output ran dry.
    if (kInTime) {
        const HeardSound heard = heardSound(readPcm(played), withoutOuterSilence(source.pcm));
        EXPECT_TRUE(heard.whole()) << heard;
    }

    std::ostringstream summary;
    summary << "summary frames=" << lines.frames.size() << " levels=" << lines.levels.size()
            << " pushed=" << source.bytes.size() << " refused=0";
    if (kInTime) {
        EXPECT_EQ(lines.summary, summary.str());
    }
}

INSTANTIATE_TEST_SUITE_P(Systems, DecodeRunPlays,
                         ::testing::Values(streamgen::DvSystem::System525_60,
                                           streamgen::DvSystem::System625_50),
                         [](const auto& test) {
                             return test.param == streamgen::DvSystem::System625_50 ? std::string("Dv625_50")
                                                                                    : std::string("Dv525_60");
                         });

TEST(DecodeRun, GarbageEndsInFailuresOrBlueBackNeverACrashOrAHang) {
    TempFolder folder("decoderun");
    std::vector<uint8_t> noise(600000);
    uint32_t state = 12345;
    for (uint8_t& b : noise) b = static_cast<uint8_t>((state = state * 1103515245 + 12345) >> 24);
    const DvSource dv = makeDv(streamgen::DvSystem::System625_50, 10);
    const std::vector<uint8_t> truncated(dv.bytes.begin(), dv.bytes.begin() + 144000 * 3 + 5000);
    const struct {
        std::string name;
        std::vector<uint8_t> bytes;
        std::string kind;
        int exitCode;  // 3: nothing played, said on stderr
    } cases[] = {
        {"random bytes as DV", noise, "dv", 3},        {"random bytes as a transport stream", noise, "ts", 3},
        {"a truncated DV stream", truncated, "dv", 0}, {"DV as a transport stream", dv.bytes, "ts", 3},
        {"DV as Motion-JPEG", dv.bytes, "mjpeg", 3},
    };
    for (const auto& c : cases) {
        const std::string file = folder.file("garbage.bin");
        ASSERT_TRUE(writeBytes(file, c.bytes));
        std::vector<std::string> args = {"--kind", c.kind, "--speed", "0", "--audio-render", "null"};
        if (c.kind == "mjpeg") args.insert(args.end(), {"--width", "720", "--height", "576", "--rate", "25"});
        args.push_back(file);
        const ProcessResult run = decodeRun(args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name << "\n" << run.output << run.errors;
        EXPECT_NE(run.output.find("summary frames="), std::string::npos) << c.name << "\n" << run.output;
        if (c.exitCode != 0) {
            EXPECT_NE(run.errors.find("nothing played"), std::string::npos) << c.name;
        }
    }
}

// A run cut short by --seconds has shown only part of the stream's pictures: it says the lag was not
// measured rather than a figure built on the wrong picture count (it printed minus seconds).
TEST(DecodeRun, ARunEndedBeforeThePlayOutMeasuresNoLag) {
    TempFolder folder("decoderun");
    const std::string dv = folder.file("in.dv");
    ASSERT_TRUE(writeBytes(dv, makeDv(streamgen::DvSystem::System625_50, 75).bytes));
    const ProcessResult run = decodeRun({"--seconds", "1.5", "--audio-render", "null", dv});
    ASSERT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.errors.find("preview lag behind the pushes"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("preview lag not measured"), std::string::npos) << run.errors;
}

}  // namespace
}  // namespace decoderun::test
