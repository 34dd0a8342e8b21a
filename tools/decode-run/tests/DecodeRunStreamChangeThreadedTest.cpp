// decode-run with transport streams that change half-way, as a deck replaying two recordings one
// after the other, pushed or played as a file: the second half has other PIDs and another program
// number (with and without new PAT/PMT versions), other sound (AC-3 after Layer II under a new PMT
// version), or another picture size (576i or 1080i, then 720p). The preview must follow: pictures
// of the second half are shown, in its size, and its sound is played.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <tuple>

#include "DecodeRunFixture.h"
#include "DecodeRunProcess.h"
#include "FfmpegTsRecording.h"
#include "Watchdog.h"

namespace decoderun::test {
namespace {

constexpr int kHalfSeconds = 3;
// The halves' tones: the sound played last tells which half it came from.
constexpr int kFirstTone = 440;
constexpr int kSecondTone = 880;

using testsupport::FfmpegTsRecording;

struct ChangeCase {
    const char* name;
    FfmpegTsRecording first, second;
    int secondWidth, secondHeight;
    // Played as a file in a sanitizer build too: one program change and one size change stand
    // for the rest there, each of which costs the stage some forty seconds.
    bool fileUnderSanitizer = false;
};

const std::vector<std::string> kNextTables = {"-tables_version", "1"};

FfmpegTsRecording Recording(const char* size, int rate, const char* audio, bool interlaced, int tone,
                            std::vector<std::string> muxer = {}) {
    return {size, rate, audio, interlaced, tone, kHalfSeconds, std::move(muxer)};
}
FfmpegTsRecording FirstHalf(const char* size) { return Recording(size, 25, "mp2", true, kFirstTone); }

const ChangeCase kChangeCases[] = {
    {"OtherPidsAndProgram", FirstHalf("720x576"),
     Recording("720x576", 25, "mp2", true, kSecondTone, testsupport::kOtherProgram), 720, 576, true},
    {"OtherPidsAndProgramNewVersions", FirstHalf("720x576"),
     Recording("720x576", 25, "mp2", true, kSecondTone, testsupport::kOtherProgram + kNextTables), 720, 576},
    {"LayerTwoThenAc3", FirstHalf("720x576"), Recording("720x576", 25, "ac3", true, kSecondTone, kNextTables),
     720, 576},
    {"Sd576iThen720p", FirstHalf("720x576"), Recording("1280x720", 50, "mp2", false, kSecondTone), 1280, 720,
     true},
    {"Hd1080iThen720p", FirstHalf("1440x1080"), Recording("1280x720", 50, "mp2", false, kSecondTone), 1280,
     720},
    // Without sound, only the pictures tell when the old program has played out.
    {"PicturesOnlyOtherPids", Recording("720x576", 25, "", true, kFirstTone),
     Recording("720x576", 25, "", true, kSecondTone, testsupport::kOtherProgram), 720, 576},
};

bool concatenate(const std::vector<std::string>& parts, const std::string& out) {
    std::ofstream file(out, std::ios::binary);
    for (const std::string& part : parts) {
        const std::vector<uint8_t> bytes = readBytes(part);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    return bool(file);
}

// The frequency of a tone in interleaved stereo at 48 kHz, from the left channel's sign changes.
double toneOf(const std::vector<int16_t>& pcm) {
    size_t changes = 0;
    for (size_t i = 2; i < pcm.size(); i += 2) changes += (pcm[i] < 0) != (pcm[i - 2] < 0);
    return double(changes) / 2 / (double(pcm.size() / 2) / 48000);
}

enum class Delivery { Pushed, PlayedFile };

class DecodeRunStreamChange : public ::testing::TestWithParam<std::tuple<ChangeCase, Delivery>> {};

TEST_P(DecodeRunStreamChange, PreviewFollowsTheSecondHalf) {
    testsupport::Watchdog watchdog{std::chrono::seconds(240)};
    const auto& [c, delivery] = GetParam();
    if (kSlowedBySanitizer && delivery == Delivery::PlayedFile && !c.fileUnderSanitizer)
        GTEST_SKIP() << "played as a file only in the plain build";
    TempFolder folder("decoderun");
    const std::string first = folder.file("first.ts"), second = folder.file("second.ts"),
                      ts = folder.file("in.m2t"), played = folder.file("played.raw");
    ASSERT_EQ(makeFfmpegTsRecording(c.first, first), 0);
    ASSERT_EQ(makeFfmpegTsRecording(c.second, second), 0);
    ASSERT_TRUE(concatenate({first, second}, ts));

    std::vector<std::string> args = {"--kind", "ts", ts};
    // Slowed by a sanitizer beside other work, a player keeping time skips every picture of a
    // 720p half as late (they are skipped before they are decoded, so they tell no size): there
    // each picture is shown as soon as it is decoded, and the rebuild is the same.
    if (kSlowedBySanitizer && delivery == Delivery::Pushed) args.insert(args.begin(), "--vs-mode");
    if (delivery == Delivery::PlayedFile) {
        args = {"--play-file", ts};
        // A file drops no picture to keep time: slowed by a sanitizer, its second half alone would
        // outlast the run's bound. The rebuild and the new size come well before this.
        if (kSlowedBySanitizer) args.insert(args.begin(), {"--seconds", "40"});
    }
    const RunOutcome run = decodeRun(args, played);
    ASSERT_EQ(run.result.exitCode, 0) << run.result.output << run.result.errors;

    // The player is built anew for the second half: its pictures are counted from 0 again.
    const std::regex frameLine("frame ([0-9]+) ([0-9]+) ([0-9]+)");
    const std::string secondSize = std::to_string(c.secondWidth) + " " + std::to_string(c.secondHeight);
    std::istringstream lines(run.result.output);
    int shown = 0, builds = 0, inSecondSize = 0;
    std::smatch m;
    for (std::string line; std::getline(lines, line);) {
        if (!std::regex_match(line, m, frameLine)) continue;
        ++shown;
        builds += m[1].str() == "0";
        inSecondSize += m[2].str() + " " + m[3].str() == secondSize;
    }
    EXPECT_EQ(builds, 2) << run.result.output;
    if (c.first.size != c.second.size) {
        EXPECT_GT(inSecondSize, 0) << run.result.output;
    }
    // Slowed by a sanitizer, the player cannot keep up with the pictures nor the run wait for all.
    if (kSlowedBySanitizer) return;

    // The second half is shown, in its own size. Counted are the pictures shown, and those the
    // player said it skipped as late (a loaded machine): those the old pipeline had taken in and the
    // first ones the new one waits for (its first sequence header) are not, about a second and a
    // half of them at most. The old pipeline plays out what it took in for a bounded time only: one
    // kept from a processor lags further, and as much more of the first half goes.
    const int firstPictures = c.first.rate * kHalfSeconds, secondPictures = c.second.rate * kHalfSeconds;
    const int lost = c.second.rate * 3 / 2;
    const int skipped = int(run.skipped);
    const auto waited = std::chrono::duration<double>(run.result.waitedForProcessor);
    const int lostToTheLoad = int(waited.count() * c.first.rate);
    EXPECT_GE(shown + skipped + lostToTheLoad, firstPictures + secondPictures - lost)
        << skipped << " skipped, " << waited.count() << " s waited for a processor\n"
        << run.result.output;
    if (c.first.size != c.second.size) {
        EXPECT_GE(inSecondSize + skipped, secondPictures - lost) << skipped << " skipped\n"
                                                                 << run.result.output;
    }

    // The sound played last is the second half's tone. Its last frame ends in the coder's faint
    // ringing, whose sign changes would count as a higher tone: only what is heard counts.
    if (c.second.audioCodec.empty()) return;
    constexpr int kAudible = 100;  // the tones' peaks are near 2900
    const std::vector<int16_t> heard = withoutSilence(readPcm(played), kAudible);
    constexpr size_t kTailPairs = 24000;  // half a second
    ASSERT_GT(heard.size(), kTailPairs * 2) << "no sound played";
    EXPECT_NEAR(toneOf({heard.end() - kTailPairs * 2, heard.end()}), kSecondTone, 50);
}

std::string ChangeCaseName(const ::testing::TestParamInfo<std::tuple<ChangeCase, Delivery>>& info) {
    const bool pushed = std::get<Delivery>(info.param) == Delivery::Pushed;
    return std::string(std::get<ChangeCase>(info.param).name) + (pushed ? "Pushed" : "File");
}

INSTANTIATE_TEST_SUITE_P(Changes, DecodeRunStreamChange,
                         ::testing::Combine(::testing::ValuesIn(kChangeCases),
                                            ::testing::Values(Delivery::Pushed, Delivery::PlayedFile)),
                         ChangeCaseName);

}  // namespace
}  // namespace decoderun::test
