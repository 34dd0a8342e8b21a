// decode-run with the library's file-writer renders on a transport stream whose program changes
// half-way (Layer II, then AC-3 on other PIDs): the pipeline built anew for the second program goes
// on writing the same files, so the picture file holds every picture shown and the sound file both
// halves; a picture asked for with --frame is counted from the start of the run. The file is played
// rather than pushed: the pipeline before the change plays out all it holds however slowly a busy
// machine runs it, so every picture and all the sound of both programs are there. Sound of another
// format than the file's is left out of it, the pictures going on.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>

#include "DecodeRunFixture.h"
#include "DecodeRunProcess.h"
#include "FfmpegTsRecording.h"
#include "Watchdog.h"

namespace decoderun::test::file_writers {
namespace {

using testsupport::FfmpegTsRecording;

constexpr int kHalfSeconds = 3;
constexpr int kFirstTone = 440, kSecondTone = 880;
constexpr size_t kWaveHeader = 44;
constexpr size_t kBytesPerSecond = 48000 * 4;
constexpr size_t kHalfSecondPairs = 24000;

// The frequency of a tone in interleaved stereo at 48 kHz, from the left channel's sign changes.
double toneOf(const std::vector<int16_t>& pcm) {
    size_t changes = 0;
    for (size_t i = 2; i < pcm.size(); i += 2) changes += (pcm[i] < 0) != (pcm[i - 2] < 0);
    return double(changes) / 2 / (double(pcm.size() / 2) / 48000);
}

struct Picture {
    int width, height;
};

// The pictures decode-run printed, in order.
std::vector<Picture> picturesOf(const std::string& output) {
    const std::regex frameLine("frame [0-9]+ ([0-9]+) ([0-9]+)");
    std::vector<Picture> pictures;
    std::istringstream lines(output);
    std::smatch m;
    for (std::string line; std::getline(lines, line);)
        if (std::regex_match(line, m, frameLine)) pictures.push_back({std::stoi(m[1]), std::stoi(m[2])});
    return pictures;
}

// The width and height a binary PPM's header gives; 0 x 0 when it is none.
Picture ppmSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    Picture size{0, 0};
    if (in >> magic >> size.width >> size.height && magic == "P6") return size;
    return {0, 0};
}

// A transport stream of two programs one after the other: 352x288 pictures with a 440 Hz tone in
// Layer II, then 320x240 pictures with an 880 Hz tone in `secondSound` on other PIDs, with more
// muxer options for the second.
bool makeChangingStream(TempFolder& folder, const std::string& ts, const std::string& secondSound,
                        const std::vector<std::string>& secondOptions = {}) {
    const std::string first = folder.file("first.ts"), second = folder.file("second.ts");
    std::vector<std::string> muxer = testsupport::kOtherProgram;
    muxer.insert(muxer.end(), secondOptions.begin(), secondOptions.end());
    if (testsupport::makeFfmpegTsRecording({"352x288", 25, "mp2", false, kFirstTone, kHalfSeconds, {}},
                                           first) != 0 ||
        testsupport::makeFfmpegTsRecording(
            {"320x240", 25, secondSound, false, kSecondTone, kHalfSeconds, muxer}, second) != 0)
        return false;
    std::vector<uint8_t> both = readBytes(first);
    const std::vector<uint8_t> tail = readBytes(second);
    both.insert(both.end(), tail.begin(), tail.end());
    return writeBytes(ts, both);
}

// The sound the file holds, without its quiet stretches.
std::vector<int16_t> heardIn(const std::vector<uint8_t>& sound) {
    std::vector<int16_t> pcm(sound.size() > kWaveHeader ? (sound.size() - kWaveHeader) / 2 : 0);
    if (!pcm.empty()) std::memcpy(pcm.data(), sound.data() + kWaveHeader, pcm.size() * 2);
    constexpr int kAudible = 100;
    return withoutSilence(pcm, kAudible);
}

TEST(DecodeRunFileWritersAcrossARebuild, ThePipelineBuiltAnewGoesOnWritingTheSameFiles) {
    testsupport::Watchdog watchdog{std::chrono::seconds(240)};
    TempFolder folder("decoderun-writers");
    const std::string ts = folder.file("in.m2t"), rgb = folder.file("pictures.rgb"),
                      wav = folder.file("sound.wav"), early = folder.file("early.ppm"),
                      late = folder.file("late.ppm");
    ASSERT_TRUE(makeChangingStream(folder, ts, "ac3"));

    // Picture 2 comes from the first program; picture 100 lies past the first program's 75.
    constexpr size_t kLate = 100;
    const RunOutcome run =
        decodeRun({"--play-file", "--video-render", "file:" + rgb, "--audio-render", "file:" + wav, "--frame",
                   "2:" + early, "--frame", std::to_string(kLate) + ":" + late, ts},
                  folder.file("played.raw"));
    ASSERT_EQ(run.result.exitCode, 0) << run.result.output << run.result.errors;

    // Every picture of both programs is shown, in order, and is in the picture file.
    const std::vector<Picture> pictures = picturesOf(run.result.output);
    constexpr size_t kHalfPictures = 25 * kHalfSeconds;
    ASSERT_EQ(pictures.size(), 2 * kHalfPictures) << run.result.output;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const Picture expected = i < kHalfPictures ? Picture{352, 288} : Picture{320, 240};
        EXPECT_EQ(pictures[i].width, expected.width) << "picture " << i;
        EXPECT_EQ(pictures[i].height, expected.height) << "picture " << i;
    }
    size_t shownBytes = 0;
    for (const Picture& p : pictures) shownBytes += size_t(p.width) * size_t(p.height) * 4;
    EXPECT_EQ(readBytes(rgb).size(), shownBytes);

    // The pictures asked for are the run's 3rd and 101st, whatever pipeline showed them.
    const Picture earlySize = ppmSize(early), lateSize = ppmSize(late);
    EXPECT_EQ(earlySize.width, 352);
    EXPECT_EQ(earlySize.height, 288);
    EXPECT_EQ(lateSize.width, pictures[kLate].width);
    EXPECT_EQ(lateSize.height, pictures[kLate].height);

    // The sound file holds both programs' sound whole, the first tone first and the second last
    // (but for part of a coded frame at each end).
    const std::vector<uint8_t> sound = readBytes(wav);
    ASSERT_GT(sound.size(), kWaveHeader);
    EXPECT_GT(double(sound.size() - kWaveHeader), (2 * kHalfSeconds - 0.1) * kBytesPerSecond);
    const std::vector<int16_t> heard = heardIn(sound);
    ASSERT_GT(heard.size(), kHalfSecondPairs * 4);
    EXPECT_NEAR(toneOf({heard.begin(), heard.begin() + kHalfSecondPairs * 2}), kFirstTone, 50);
    EXPECT_NEAR(toneOf({heard.end() - kHalfSecondPairs * 2, heard.end()}), kSecondTone, 50);
}

// One WAVE file holds one format: the second program's sound, at another rate, is left out of it
// and that is said once; yet the pipeline built for the second program goes on, its pictures
// written like the first's. (The sound file's refusal used to fail the whole rebuild: no picture
// after the change.)
TEST(DecodeRunFileWritersAcrossARebuild, SoundOfAnotherFormatIsLeftOutAndThePicturesGoOn) {
    testsupport::Watchdog watchdog{std::chrono::seconds(240)};
    TempFolder folder("decoderun-writers-format");
    const std::string ts = folder.file("in.m2t"), rgb = folder.file("pictures.rgb"),
                      wav = folder.file("sound.wav");
    ASSERT_TRUE(makeChangingStream(folder, ts, "mp2", {"-ar", "32000"}));
    const RunOutcome run =
        decodeRun({"--kind", "ts", "--video-render", "file:" + rgb, "--audio-render", "file:" + wav, ts},
                  folder.file("played.raw"));
    ASSERT_EQ(run.result.exitCode, 0) << run.result.output << run.result.errors;

    const std::vector<Picture> pictures = picturesOf(run.result.output);
    size_t shownBytes = 0, secondPictures = 0;
    for (const Picture& p : pictures) {
        shownBytes += size_t(p.width) * size_t(p.height) * 4;
        secondPictures += p.width == 320 && p.height == 240;
    }
    EXPECT_GT(secondPictures, 0u) << run.result.output << run.result.errors;
    EXPECT_EQ(readBytes(rgb).size(), shownBytes);

    const std::string said = "holds sound of another format";
    size_t times = 0;
    for (size_t at = run.result.errors.find(said); at != std::string::npos;
         at = run.result.errors.find(said, at + 1))
        ++times;
    EXPECT_EQ(times, 1u) << run.result.errors;
    // The file holds the first program's sound alone, in its own format.
    const std::vector<uint8_t> sound = readBytes(wav);
    ASSERT_GT(sound.size(), kWaveHeader);
    const std::vector<int16_t> heard = heardIn(sound);
    ASSERT_GT(heard.size(), kHalfSecondPairs * 2);
    EXPECT_NEAR(toneOf({heard.end() - kHalfSecondPairs * 2, heard.end()}), kFirstTone, 50);
}

}  // namespace
}  // namespace decoderun::test::file_writers
