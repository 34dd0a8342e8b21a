// decode-run playing container files whose sound is stored otherwise than as 16-bit little-endian
// PCM (QuickTime's big-endian, 24-bit, 32-bit and float PCM, G.711), and an MP4 whose AAC starts
// with the encoder's priming: written through the file-writer sound render, the sound is ffmpeg's
// decode of it, sample for sample, the priming left out as ffmpeg leaves it out.
#include <gtest/gtest.h>

#include <cstring>

#include "DecodeRunFixture.h"
#include "DecodeRunProcess.h"
#include "FfmpegLavfiRecording.h"
#include "Watchdog.h"

namespace decoderun::test::container_sound {
namespace {

constexpr size_t kWaveHeader = 44;

std::vector<int16_t> samplesOf(const std::vector<uint8_t>& bytes, size_t from) {
    std::vector<int16_t> pcm(bytes.size() > from ? (bytes.size() - from) / 2 : 0);
    if (!pcm.empty()) std::memcpy(pcm.data(), bytes.data() + from, pcm.size() * 2);
    return pcm;
}

// The largest difference of two sample runs over the shorter one's length.
int largestDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    int largest = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        largest = std::max(largest, std::abs(a[i] - b[i]));
    return largest;
}

class DecodeRunContainerSound : public ::testing::Test {
protected:
    // The movie's sound as decode-run's file writer wrote it, and as ffmpeg decodes it (16-bit
    // stereo at 48 kHz).
    void playBoth(const std::string& movie, std::vector<int16_t>& ours, std::vector<int16_t>& theirs) {
        const std::string wav = m_Folder.file("sound.wav"), reference = m_Folder.file("reference.raw");
        const RunOutcome run =
            decodeRun({"--play-file", "--audio-render", "file:" + wav, movie}, m_Folder.file("played.raw"));
        ASSERT_EQ(run.result.exitCode, 0) << run.result.output << run.result.errors;
        ASSERT_TRUE(ffmpeg({"-i", movie, "-vn", "-f", "s16le", "-ac", "2", "-ar", "48000", reference}));
        ours = samplesOf(readBytes(wav), kWaveHeader);
        theirs = samplesOf(readBytes(reference), 0);
    }

    // A QuickTime movie of Motion-JPEG pictures and a stereo tone in the PCM `codec`.
    static bool makeMovie(const char* codec, const char* seconds, const std::string& movie) {
        testsupport::FfmpegLavfiRecording recording;
        recording.size = "160x120";
        recording.videoCodec = "mjpeg";
        recording.audioCodec = codec;
        recording.channels = 2;
        recording.seconds = seconds;
        recording.format = "mov";
        return testsupport::makeFfmpegLavfiRecording(recording, movie) == 0;
    }

    testsupport::Watchdog m_Watchdog{std::chrono::seconds(240)};
    TempFolder m_Folder{"decoderun-container-sound"};
};

TEST_F(DecodeRunContainerSound, EveryPcmLayoutPlaysAsFfmpegDecodesIt) {
    // QuickTime's twos, in24 and fl32, 8-bit raw and G.711: one of each width and coding.
    for (const char* codec : {"pcm_s16be", "pcm_s24be", "pcm_f32le", "pcm_u8", "pcm_mulaw"}) {
        SCOPED_TRACE(codec);
        const std::string movie = m_Folder.file(std::string(codec) + ".mov");
        ASSERT_TRUE(makeMovie(codec, "1", movie));
        std::vector<int16_t> ours, theirs;
        playBoth(movie, ours, theirs);
        ASSERT_FALSE(theirs.empty());
        EXPECT_EQ(ours.size(), theirs.size());
        EXPECT_GT(peakOf(ours, 0), 1000) << "silent";
        // A float's rounding to 16 bits may differ by one step.
        EXPECT_LE(largestDifference(ours, theirs), 1);
    }
}

// Wider samples come in chunks of 1.5 to 4 times the bytes of the 16-bit sound they give: played,
// the sound still comes as fast as it plays, with no silence between its pieces but for the time a
// loaded machine kept the player from a processor. Paced by the chunk's bytes as if they were
// 16-bit, a third of 24-bit sound and half of 32-bit sound was silence.
TEST_F(DecodeRunContainerSound, WiderPcmPlaysWithoutGaps) {
    for (const char* codec : {"pcm_s24le", "pcm_f32le"}) {
        SCOPED_TRACE(codec);
        const std::string movie = m_Folder.file(std::string(codec) + ".mov"),
                          played = m_Folder.file("played.raw");
        ASSERT_TRUE(makeMovie(codec, "3", movie));
        const RunOutcome run = decodeRun({"--play-file", movie}, played);
        ASSERT_EQ(run.result.exitCode, 0) << run.result.output << run.result.errors;
        const std::vector<int16_t> heard = readPcm(played);
        EXPECT_GT(peakOf(heard, 0), 1000) << "silent";
        if (!kSlowedBySanitizer) {
            // The tone's own zero crossings hold a few silent pairs too: a tenth of a second covers them.
            const size_t silentInside =
                (withoutOuterSilence(heard).size() - withoutSilence(heard).size()) / 2;
            EXPECT_LT(silentInside,
                      size_t(0.1 * 48000) + pairsWaitedForProcessor(run.result.waitedForProcessor))
                << "sample pairs of silence inside; " << run.result.waitedForProcessor.count() / 1'000'000
                << " ms waited for a processor";
        }
    }
}

TEST_F(DecodeRunContainerSound, AacPrimingIsLeftOutAsTheEditListSays) {
    testsupport::FfmpegLavfiRecording recording;
    recording.size = "160x120";
    recording.videoCodec = "mpeg4";
    recording.audioCodec = "aac";
    recording.channels = 2;
    recording.seconds = "2";
    recording.format = "mp4";
    const std::string movie = m_Folder.file("aac.mp4");
    ASSERT_EQ(testsupport::makeFfmpegLavfiRecording(recording, movie), 0);
    std::vector<int16_t> ours, theirs;
    playBoth(movie, ours, theirs);
    ASSERT_FALSE(theirs.empty());
    // As long as ffmpeg's (the 1024 priming samples would make it 2048 values longer), and in step
    // with it from the first sample: the same decoder gives the same sound.
    EXPECT_EQ(ours.size(), theirs.size());
    EXPECT_LE(largestDifference(ours, theirs), 2);
}

}  // namespace
}  // namespace decoderun::test::container_sound
