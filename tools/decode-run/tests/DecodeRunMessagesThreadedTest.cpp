// What decode-run says besides its event lines: libav's complaints about a damaged DV stream go
// through the platform log (so --log error keeps them out, and they never flood stderr); a file the
// library refuses ends with the library's reason; the level lines fall when the sound does, as the
// program's meter does.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <random>
#include <regex>
#include <span>
#include <sstream>

#include "DecodeRunFixture.h"
#include "DecodeRunProcess.h"
#include "DifBlock.h"
#include "Watchdog.h"

namespace decoderun::test::messages {
namespace {

// Lines besides libav's that a damaged stream may bring at the default level.
constexpr size_t kFewOtherLines = 20;

size_t lineCount(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }

size_t linesWith(const std::string& text, const std::string& part) {
    std::istringstream lines(text);
    size_t n = 0;
    for (std::string line; std::getline(lines, line);) n += line.find(part) != std::string::npos;
    return n;
}

std::string lastLine(const std::string& text) {
    std::istringstream lines(text);
    std::string last;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) last = line;
    return last;
}

class DecodeRunMessages : public ::testing::Test {
protected:
    testsupport::Watchdog m_Watchdog{std::chrono::seconds(240)};
    TempFolder m_Folder{"decoderun-messages"};
    std::string m_Played = m_Folder.file("played.raw");
};

TEST_F(DecodeRunMessages, LibavComplaintsObeyTheLogLevelAndAreFew) {
    const std::string source = m_Folder.file("source.dv"), damaged = m_Folder.file("damaged.dv");
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25", "-f", "lavfi", "-i",
                        "sine=frequency=440:sample_rate=48000", "-t", "3", "-target", "pal-dv", source}));
    std::vector<uint8_t> dv = readBytes(source);
    // Every frame hit by noise in many places: the decoder complains of nearly every picture. The
    // noise lies inside the picture blocks, past their ids, so the stream is still found and played.
    std::mt19937 random(11);
    size_t videoBlocks = 0;
    for (size_t at = 0; at + fmt::DifBlock::kSize <= dv.size(); at += fmt::DifBlock::kSize) {
        const fmt::DifBlock block(
            std::span<const uint8_t, fmt::DifBlock::kSize>(dv.data() + at, fmt::DifBlock::kSize));
        if (block.section() != fmt::DifSection::Video || ++videoBlocks % 3 != 0) continue;
        for (size_t i = 8; i < 24; ++i) dv[at + i] = uint8_t(random());
    }
    ASSERT_TRUE(writeBytes(damaged, dv));

    const RunOutcome quiet = decodeRun({"--log", "error", "--audio-render", "null", damaged}, m_Played);
    ASSERT_EQ(quiet.result.exitCode, 0) << quiet.result.errors.substr(0, 2000);
    EXPECT_EQ(quiet.result.errors.find("@ 0x"), std::string::npos) << quiet.result.errors.substr(0, 2000);
    EXPECT_EQ(quiet.result.errors.find("[libav]"), std::string::npos) << quiet.result.errors.substr(0, 2000);

    // At the default level they are said, as warnings of the platform log, a few a second: at most
    // ten in each second the run lasted, and one line a second telling how many were left out.
    const RunOutcome told = decodeRun({"--log", "warning", "--audio-render", "null", damaged}, m_Played);
    EXPECT_EQ(told.result.errors.find("@ 0x"), std::string::npos) << told.result.errors.substr(0, 2000);
    const size_t libavLines = linesWith(told.result.errors, "[libav]");
    EXPECT_GT(libavLines, 0u) << told.result.errors.substr(0, 2000);
    const double seconds = std::chrono::duration<double>(told.result.ran).count();
    EXPECT_LE(double(libavLines), (10 + 1) * (std::floor(seconds) + 1)) << seconds << " s\n"
                                                                        << told.result.errors.substr(0, 2000);
    EXPECT_LT(lineCount(told.result.errors) - libavLines, kFewOtherLines)
        << told.result.errors.substr(0, 2000);
}

TEST_F(DecodeRunMessages, ARefusedFileEndsWithTheLibrarysReason) {
    const std::string picture = "testsrc2=size=320x240:rate=25",
                      tone = "sine=frequency=440:sample_rate=48000";
    const std::string mkv = m_Folder.file("in.mkv"), m2v = m_Folder.file("in.m2v"),
                      avcTs = m_Folder.file("avc.ts");
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", picture, "-t", "1", "-c:v", "mpeg2video", mkv}));
    ASSERT_TRUE(
        ffmpeg({"-f", "lavfi", "-i", picture, "-t", "1", "-c:v", "mpeg2video", "-f", "mpeg2video", m2v}));
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", picture, "-f", "lavfi", "-i", tone, "-t", "1", "-c:v", "libx264",
                        "-c:a", "mp2", "-f", "mpegts", avcTs}));
    // A path of more than 511 characters that names a real file.
    std::string deep = m_Folder.file("");
    while (deep.size() < 520) deep += std::string(100, 'd') + "/";
    std::filesystem::create_directories(deep);
    const std::string longPath = deep + "in.m2t";
    std::filesystem::copy_file(avcTs, longPath);

    const struct {
        std::string file;
        const char* reason;
    } cases[] = {
        {mkv, "unknown container"},
        {m2v, "no decoder for this track"},
        {avcTs, "no picture size"},
        {longPath, "path is too long"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const RunOutcome run = decodeRun({"--play-file", "--audio-render", "null", c.file}, m_Played);
        EXPECT_EQ(run.result.exitCode, 3) << run.result.errors;
        const std::string last = lastLine(run.result.errors);
        EXPECT_NE(last.find("nothing played"), std::string::npos) << run.result.errors;
        EXPECT_NE(last.find(c.reason), std::string::npos) << run.result.errors;
    }
}

TEST_F(DecodeRunMessages, LevelLinesFallWhenTheSoundDoes) {
    // A second of a loud tone, then silence. The run is ended once the player has shown a picture
    // two seconds into the silence (the pictures keep time with the sound played, and so metered),
    // while data still comes: blue back would read 0 0 whatever the meter did.
    constexpr int kSeconds = 8, kEndPicture = 75;
    const std::string dv = m_Folder.file("tone-then-silence.dv");
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25", "-f", "lavfi", "-i",
                        "aevalsrc=if(lt(t\\,1)\\,0.8*sin(2*PI*440*t)\\,0):s=48000:c=stereo", "-t",
                        std::to_string(kSeconds), "-target", "pal-dv", dv}));
    const std::regex frameLine("frame ([0-9]+) .*");
    const auto pastTheEndPicture = [&frameLine](const std::string& output) {
        std::istringstream lines(output);
        std::smatch m;
        for (std::string line; std::getline(lines, line);)
            if (std::regex_match(line, m, frameLine) && std::stoi(m[1]) >= kEndPicture) return true;
        return false;
    };
    const RunOutcome run = decodeRun({dv}, m_Played, pastTheEndPicture);
    ASSERT_EQ(run.result.exitCode, 0) << run.result.errors;
    ASSERT_TRUE(pastTheEndPicture(run.result.output)) << run.result.output;
    const std::regex levelLine("level ([0-9]+) ([0-9]+)");
    std::vector<int> lefts;
    std::istringstream lines(run.result.output);
    std::smatch m;
    for (std::string line; std::getline(lines, line);)
        if (std::regex_match(line, m, levelLine)) lefts.push_back(std::stoi(m[1]));
    ASSERT_FALSE(lefts.empty());
    const auto loudest = std::max_element(lefts.begin(), lefts.end());
    ASSERT_GT(*loudest, 10000) << run.result.output;
    // A running maximum never falls; two seconds of silence halve the peak twenty times over.
    EXPECT_LT(lefts.back(), *loudest / 2) << run.result.output;
}

}  // namespace
}  // namespace decoderun::test::messages
