// decode-run pushing damaged and unusual streams that ffmpeg makes through the real libdecoder.so:
// the preview recovers where a capture meets them (a tape whose first frame slipped or that starts
// with noise), a camcorder's 192-byte transport packets play their sound, and pushed sound plays
// from its start to its end without a gap.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "DecodeRunFixture.h"
#include "DecodeRunProcess.h"
#include "DecoderEvent.h"
#include "Watchdog.h"

namespace decoderun::test {
namespace {

constexpr int kDvPictures = 75;  // 3 s of 625/50

const char* const kTone = "aevalsrc=0.5*sin(2*PI*440*t)|0.5*sin(2*PI*660*t):s=48000";
const std::vector<std::string> kDvPictureAndTone = {
    "-f", "lavfi", "-i", "testsrc2=size=720x576:rate=25", "-f", "lavfi", "-i", kTone, "-t", "3"};

class DecodeRunRecovery : public ::testing::Test {
protected:
    testsupport::Watchdog m_Watchdog{std::chrono::seconds(240)};
    TempFolder m_Folder{"decoderun-recovery"};
    std::string m_Played = m_Folder.file("played.raw");
};

struct DamagedDvCase {
    const char* name;
    // The damage done to a PAL DV stream.
    void (*damage)(std::vector<uint8_t>& dv);
    int lostPictures;
};

const DamagedDvCase kDamagedDvCases[] = {
    // A slip in the first frame: 37 bytes missing inside it.
    {"SlipInTheFirstFrame",
     [](std::vector<uint8_t>& dv) { dv.erase(dv.begin() + 30000, dv.begin() + 30037); }, 1},
    // Half a megabyte of noise before the first frame.
    {"NoiseHead",
     [](std::vector<uint8_t>& dv) {
         std::mt19937 random(7);
         std::vector<uint8_t> noise(500000);
         for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random());
         dv.insert(dv.begin(), noise.begin(), noise.end());
     },
     0},
};

TEST_F(DecodeRunRecovery, DvWithADamagedStartPreviewsFromTheFirstGoodFrame) {
    const std::string source = m_Folder.file("source.dv");
    ASSERT_TRUE(ffmpeg(kDvPictureAndTone + std::vector<std::string>{"-target", "pal-dv", source}));
    for (const DamagedDvCase& c : kDamagedDvCases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> dv = readBytes(source);
        c.damage(dv);
        const std::string damaged = m_Folder.file(std::string(c.name) + ".dv");
        ASSERT_TRUE(writeBytes(damaged, dv));
        const RunOutcome run = decodeRun({"--kind", "dv", damaged}, m_Played);
        ASSERT_EQ(run.result.exitCode, 0) << run.result.errors;
        EXPECT_TRUE(run.has(DECN_VIDEO_STARTED) && run.has(DECN_AUDIO_STARTED)) << run.result.output;
        // Every good picture, but those the player said it skipped as late.
        if (!kSlowedBySanitizer) {
            EXPECT_EQ(run.frames.size() + run.skipped, size_t(kDvPictures - c.lostPictures))
                << run.skipped << " skipped\n"
                << run.result.output;
        }
        EXPECT_FALSE(run.frames.empty());
        EXPECT_GT(peakOf(readPcm(m_Played), 0), 8000);
    }
}

// DVCPRO50 (4:2:2, two channels of DIF sequences a frame) is split into whole frames and decoded:
// no decode error, each picture once and the sound once.
TEST_F(DecodeRunRecovery, Dv50PlaysItsPicturesAndSoundOnce) {
    struct Dv50Case {
        const char* name;
        const char* picture;
        size_t pictures;
    };
    const Dv50Case cases[] = {
        {"Pal", "testsrc2=size=720x576:rate=25", 75},
        {"Ntsc", "testsrc2=size=720x480:rate=30000/1001", 90},
    };
    for (const Dv50Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dv = m_Folder.file(std::string(c.name) + "50.dv");
        ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", c.picture, "-f", "lavfi", "-i", kTone, "-t", "3", "-pix_fmt",
                            "yuv422p", "-c:v", "dvvideo", "-c:a", "pcm_s16le", "-f", "dv", dv}));
        const RunOutcome run = decodeRun({"--kind", "dv", dv}, m_Played);
        ASSERT_EQ(run.result.exitCode, 0) << run.result.errors;
        EXPECT_FALSE(run.has(DECN_DECODE_ERROR)) << run.result.output;
        EXPECT_TRUE(run.has(DECN_VIDEO_STARTED) && run.has(DECN_AUDIO_STARTED)) << run.result.output;
        if (!kSlowedBySanitizer) {
            // Each picture once: shown, or skipped as late (the player says so); the last one a
            // stop may cut.
            EXPECT_GE(run.frames.size() + run.skipped, c.pictures - 1) << run.result.output;
            EXPECT_LE(run.frames.size() + run.skipped, c.pictures) << run.result.output;
        }
        // 3 s of sound, not twice that.
        const std::vector<int16_t> heard = withoutSilence(readPcm(m_Played));
        EXPECT_LE(heard.size(), size_t(2 * 48000 * 3.1));
        EXPECT_GE(heard.size(), size_t(2 * 48000 * 2.5));
    }
}

struct EncodedCase {
    const char* name;
    std::vector<std::string> encode;
    bool pictures;
    // ffmpeg's program stream sends its first sound half a second ahead of its clock; pushed at
    // that clock's rate, the sound started on arrival runs dry once.
    bool soundAheadOfItsClock = false;
    // Read by the library as a file instead of pushed.
    bool playedAsFile = false;
};

// ffmpeg lists the MPEG audio of 192-byte packets as private data without a descriptor.
TEST_F(DecodeRunRecovery, TransportStreamOf192BytePacketsPlaysItsSound) {
    const std::vector<std::string> m2ts = {"-c:a", "mp2", "-b:a", "192k", "-f", "mpegts", "-mpegts_m2ts_mode",
                                           "1"};
    const EncodedCase cases[] = {
        {"PicturesAndSound", std::vector<std::string>{"-c:v", "mpeg2video", "-b:v", "6M"} + m2ts, true},
        {"SoundOnly", std::vector<std::string>{"-vn"} + m2ts, false},
        // The duration estimate meets the sound first near the file's end.
        {.name = "PicturesAndSoundPlayedAsFile",
         .encode = std::vector<std::string>{"-c:v", "mpeg2video", "-b:v", "6M"} + m2ts,
         .pictures = true,
         .playedAsFile = true},
    };
    for (const EncodedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stream = m_Folder.file(std::string(c.name) + ".m2t");
        ASSERT_TRUE(ffmpeg(kDvPictureAndTone + c.encode + std::vector<std::string>{stream}));
        const RunOutcome run = decodeRun(c.playedAsFile ? std::vector<std::string>{"--play-file", stream}
                                                        : std::vector<std::string>{"--kind", "ts", stream},
                                         m_Played);
        ASSERT_EQ(run.result.exitCode, 0) << run.result.errors;
        EXPECT_TRUE(run.has(DECN_AUDIO_STARTED)) << run.result.output;
        EXPECT_EQ(run.has(DECN_VIDEO_STARTED), c.pictures) << run.result.output;
        const std::vector<int16_t> played = readPcm(m_Played);
        EXPECT_GT(peakOf(played, 0), 8000);
        EXPECT_GT(peakOf(played, 1), 8000);
        if (c.playedAsFile) {
            // A file plays all of its sound: as long as ffmpeg's decode of it, within 10 ms.
            const std::string oracle = m_Folder.file(std::string(c.name) + ".raw");
            ASSERT_TRUE(ffmpeg({"-i", stream, "-vn", "-f", "s16le", "-ac", "2", "-ar", "48000", oracle}));
            EXPECT_NEAR(double(withoutSilence(played).size()), double(withoutSilence(readPcm(oracle)).size()),
                        2 * 480);
        }
    }
}

// The longest run of silence in both channels between the first and the last sound, in sample
// frames.
size_t longestGapInSound(const std::vector<int16_t>& pcm) {
    constexpr int kQuiet = 50;
    auto quiet = [&](size_t frame) {
        return std::abs(pcm[2 * frame]) < kQuiet && std::abs(pcm[2 * frame + 1]) < kQuiet;
    };
    const size_t frames = pcm.size() / 2;
    size_t longest = 0, run = 0;
    bool sounded = false;
    for (size_t f = 0; f < frames; ++f) {
        if (!quiet(f)) {
            if (sounded) longest = std::max(longest, run);
            sounded = true;
            run = 0;
        } else {
            ++run;
        }
    }
    return longest;
}

// The first portions carry less sound than their length: the output must not run dry before the
// next portion comes. The last sound frame plays (AC-3 too, whose frames end only where the next
// begins), and the stream plays out to blue back (a program stream too, pushed at its own rate).
TEST_F(DecodeRunRecovery, PushedSoundPlaysWithoutAGapToItsEnd) {
    const std::vector<std::string> mpeg2 = {"-c:v", "mpeg2video", "-b:v", "6M", "-b:a", "192k"};
    const EncodedCase cases[] = {
        {"TransportStreamLayerIi", mpeg2 + std::vector<std::string>{"-c:a", "mp2", "-f", "mpegts"}, true},
        {"ProgramStreamLayerIi", mpeg2 + std::vector<std::string>{"-c:a", "mp2", "-f", "vob"}, true, true},
        {"TransportStreamAc3", mpeg2 + std::vector<std::string>{"-c:a", "ac3", "-f", "mpegts"}, true},
    };
    for (const EncodedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stream = m_Folder.file(std::string(c.name) + ".mpg");
        ASSERT_TRUE(ffmpeg(kDvPictureAndTone + c.encode + std::vector<std::string>{stream}));
        const RunOutcome run = decodeRun({"--kind", "ts", stream}, m_Played);
        ASSERT_EQ(run.result.exitCode, 0) << run.result.errors;
        const bool playedOut = run.result.errors.find("did not play out") == std::string::npos;
        // Slowed by a sanitizer on a busy machine, the player may still be behind when the run's
        // bound for playing out has passed; the plain build checks that it plays out.
        if (!kSlowedBySanitizer) {
            EXPECT_TRUE(playedOut) << run.result.errors;
        }
        const std::vector<int16_t> played = readPcm(m_Played);
        EXPECT_GT(peakOf(played, 0), 8000);
        // All of the sound, its last frame too: as long as ffmpeg's decode of the stream, within
        // 10 ms (an AC-3 frame lasts 32 ms, a Layer II frame 24 ms). A run ended before the
        // stream played out (said above) is cut short.
        const std::string oracle = m_Folder.file(std::string(c.name) + ".raw");
        ASSERT_TRUE(ffmpeg({"-i", stream, "-vn", "-f", "s16le", "-ac", "2", "-ar", "48000", oracle}));
        const size_t expected = withoutSilence(readPcm(oracle)).size() / 2;
        if (playedOut) {
            EXPECT_GE(withoutSilence(played).size() / 2 + 480, expected);
        }
        // 10 ms, and what a loaded machine kept from the player: a gap it explains says nothing of
        // the render.
        if (!kSlowedBySanitizer && !c.soundAheadOfItsClock) {
            EXPECT_LT(longestGapInSound(played), 480u + pairsWaitedForProcessor(run.result.longestThreadWait))
                << run.result.longestThreadWait.count() / 1'000'000
                << " ms waited for a processor by one thread";
        }
    }
}

// What cannot play is said on stderr and ends with exit status 3; a picture or a screenshot asked
// for and not written is said too, and ends with exit status 1. The library's render lines stay off
// stdout, which holds the event lines.
TEST_F(DecodeRunRecovery, WhatDidNotWorkIsSaid) {
    std::mt19937 random(11);
    std::vector<uint8_t> noise(300000);
    for (uint8_t& byte : noise) byte = static_cast<uint8_t>(random());
    const std::string noiseFile = m_Folder.file("noise.bin"), picture = m_Folder.file("picture.png");
    ASSERT_TRUE(writeBytes(noiseFile, noise));
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x64", "-frames:v", "1", picture}));
    const std::string mjpeg = m_Folder.file("pictures.mjpg");
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x64", "-frames:v", "3", "-f", "mjpeg", mjpeg}));
    const struct {
        std::vector<std::string> args;
        std::string said;
    } nothingPlays[] = {
        {{"--kind", "dv", noiseFile}, "nothing played"},
        {{"--kind", "ts", noiseFile}, "nothing played"},
        {{picture}, "nothing played"},
        {{"--play-file", picture}, "nothing played"},
        {{"--play-file", mjpeg},
         "nothing played: the library did not play " + mjpeg +
             " (raw Motion-JPEG plays pushed only: --kind mjpeg"},
    };
    for (const auto& c : nothingPlays) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        const RunOutcome run = decodeRun(c.args, m_Played);
        EXPECT_EQ(run.result.exitCode, 3) << run.result.output << run.result.errors;
        EXPECT_NE(run.result.errors.find(c.said), std::string::npos) << run.result.errors;
    }

    const std::string dv = m_Folder.file("short.dv");
    ASSERT_TRUE(ffmpeg(kDvPictureAndTone + std::vector<std::string>{"-target", "pal-dv", dv}));
    // The three seconds hold kDvPictures pictures, and the run ends long before its thousandth
    // second, however slowly a loaded machine plays them (the run's bound is a minute).
    const RunOutcome run = decodeRun(
        {"--frame", "500:" + m_Folder.file("500.ppm"), "--screenshot-at", "0.2:" + m_Folder.file("shot.bmp"),
         "--screenshot-at", "1000:" + m_Folder.file("late.bmp"), dv},
        m_Played);
    EXPECT_EQ(run.result.exitCode, 1) << run.result.errors;
    EXPECT_NE(run.result.errors.find("no picture 500 came: " + m_Folder.file("500.ppm") + " was not written"),
              std::string::npos)
        << run.result.errors;
    EXPECT_NE(
        run.result.errors.find("no screenshot to " + m_Folder.file("late.bmp") + ": the run ended first"),
        std::string::npos)
        << run.result.errors;
    EXPECT_TRUE(std::filesystem::exists(m_Folder.file("shot.bmp"))) << run.result.errors;
    EXPECT_EQ(run.result.errors.find("shot.bmp was not written"), std::string::npos) << run.result.errors;
    EXPECT_EQ(run.result.output.find("Video Render"), std::string::npos) << run.result.output;
}

}  // namespace
}  // namespace decoderun::test
