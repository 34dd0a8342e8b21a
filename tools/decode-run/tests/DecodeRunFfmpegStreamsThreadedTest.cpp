// decode-run through the real libdecoder.so on streams ffmpeg makes: Motion-JPEG and YUY2 pictures
// pushed with separate 16-bit 48 kHz stereo PCM (both sound renders), and program streams played as
// files (MPEG-2 with Layer II or AC-3 as -f vob, MPEG-1 with Layer II as -f mpeg). The pictures are
// compared with ffmpeg's decode, the sound written by the SDL disk driver with the source.
#include <gtest/gtest.h>

#include "DecodeRunFixture.h"
#include "DecodeRunProcess.h"
#include "DecoderEvent.h"
#include "Subprocess.h"
#include "Watchdog.h"

namespace decoderun::test {
namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kPictures = 75;  // 3 s at 25 pictures a second
constexpr int kChosenPicture = 30;

const std::vector<std::string> kTestPicture = {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25",
                                               "-t", "3"};

// How many samples from the start of what was played equal `source`, both without silence (the
// source is noise: it has none of its own).
size_t matchingSamples(const std::vector<int16_t>& source, const std::vector<int16_t>& played) {
    const std::vector<int16_t> heard = withoutSilence(played), sound = withoutSilence(source);
    const auto differ = std::mismatch(heard.begin(), heard.end(), sound.begin(), sound.end());
    return size_t(differ.first - heard.begin());
}

struct PushedCase {
    const char* name;
    const char* kind;
    const char* audioRender;
    std::vector<std::string> encode;          // ffmpeg's output options for the stream
    std::vector<std::string> referenceInput;  // ffmpeg's input options to decode it again
    // How much of the sound plays from its start, in samples: at least all but the last picture
    // period's PCM; the waveOut render plays whole buffers only (3 of them) while the stream lasts.
    size_t soundSamples;
};

const std::vector<std::string> kYuy2 = {"-f", "rawvideo", "-pix_fmt", "yuyv422"};
const std::vector<std::string> kYuy2Input = {"-f", "rawvideo", "-pix_fmt", "yuyv422",
                                             "-s", "320x240",  "-r",       "25"};
const std::vector<std::string> kMjpeg = {"-c:v", "mjpeg", "-q:v", "3", "-f", "mjpeg"};
const std::vector<std::string> kMjpeg422 = {"-pix_fmt", "yuvj422p", "-c:v", "mjpeg",
                                            "-q:v",     "3",        "-f",   "mjpeg"};
const std::vector<std::string> kMjpeg444 = {"-pix_fmt", "yuvj444p", "-c:v", "mjpeg",
                                            "-q:v",     "3",        "-f",   "mjpeg"};
constexpr size_t kAllButTheLastPicturesSound = size_t(2.9 * 96000);
constexpr size_t kThreeWaveBuffers = size_t(2.25 * 96000);

const std::vector<PushedCase> kWaveOutCases = {
    {"Yuy2", "yuv", "waveout", kYuy2, kYuy2Input, kThreeWaveBuffers},
    {"MotionJpeg", "mjpeg", "waveout", kMjpeg, {}, kThreeWaveBuffers},
};
// The chroma layouts a Motion-JPEG camera may send besides ffmpeg's 4:2:0.
const std::vector<PushedCase> kMotionJpegLayoutCases = {
    {"MotionJpeg422", "mjpeg", "waveout", kMjpeg422, {}, kThreeWaveBuffers},
    {"MotionJpeg444", "mjpeg", "waveout", kMjpeg444, {}, kThreeWaveBuffers},
};
const std::vector<PushedCase> kDirectSoundCases = {
    {"Yuy2", "yuv", "ds", kYuy2, kYuy2Input, kAllButTheLastPicturesSound},
    {"MotionJpeg", "mjpeg", "ds", kMjpeg, {}, kAllButTheLastPicturesSound},
};

class DecodeRunPushed : public ::testing::TestWithParam<PushedCase> {
protected:
    // Pushes the case's stream with its PCM; the run, the source PCM and the chosen picture's PSNR.
    void pushAndPlay() {
        const PushedCase& c = GetParam();
        const std::string stream = m_Folder.file("in.stream"), pcm = m_Folder.file("in.pcm");
        ASSERT_TRUE(ffmpeg(kTestPicture + c.encode + std::vector<std::string>{stream}));
        // Noise, so that any shift or gap in the played sound shows.
        ASSERT_TRUE(
            ffmpeg({"-f", "lavfi", "-i", "anoisesrc=color=white:seed=7:amplitude=0.3:sample_rate=48000", "-t",
                    "3", "-ac", "2", "-f", "s16le", "-c:a", "pcm_s16le", pcm}));
        m_Source = readPcm(pcm);
        const std::string picture = m_Folder.file("chosen.ppm");
        m_Run = decodeRun({"--kind", c.kind, "--pcm", pcm, "--width", std::to_string(kWidth), "--height",
                           std::to_string(kHeight), "--rate", "25", "--audio-render", c.audioRender,
                           "--frame", std::to_string(kChosenPicture) + ":" + picture, stream},
                          m_Played);
        // The picture handed out as the chosen one is that of the stream, or of one of the next as
        // many as the player skipped as late before it.
        for (size_t later = 0; later <= m_Run.skipped; ++later)
            m_Psnr = std::max(
                m_Psnr, ppmPsnr(picture,
                                referencePicture(c.referenceInput + std::vector<std::string>{"-i", stream},
                                                 kChosenPicture + int(later), m_Folder.file("reference.rgb")),
                                kWidth, kHeight));
    }

    testsupport::Watchdog m_Watchdog{std::chrono::seconds(240)};
    TempFolder m_Folder{"decoderun"};
    std::string m_Played = m_Folder.file("played.raw");
    std::vector<int16_t> m_Source;
    RunOutcome m_Run;
    double m_Psnr = -1;
};

constexpr bool kCountsPictures = !kSlowedBySanitizer;

TEST_P(DecodeRunPushed, PicturesInOrderAndTheirSound) {
    const PushedCase& c = GetParam();
    pushAndPlay();
    ASSERT_EQ(m_Run.result.exitCode, 0) << m_Run.result.output << m_Run.result.errors;
    EXPECT_TRUE(m_Run.has(DECN_VIDEO_STARTED) && m_Run.has(DECN_AUDIO_STARTED)) << m_Run.result.output;
    // Every picture in order, the last one too: the stream ends without more data after it, and
    // blue back comes once it has played out.
    if (kCountsPictures) {
        ASSERT_EQ(m_Run.frames.size() + m_Run.skipped, size_t(kPictures))
            << m_Run.skipped << " skipped as late\n"
            << m_Run.result.output;
    }
    EXPECT_EQ(m_Run.result.errors.find("no blue back"), std::string::npos) << m_Run.result.errors;
    // Every push accepted, those before a Motion-JPEG stream's picture size is known too.
    EXPECT_NE(m_Run.result.output.find(" refused=0"), std::string::npos) << m_Run.result.output;
    for (size_t i = 0; i < m_Run.frames.size(); ++i) EXPECT_EQ(m_Run.frames[i], int64_t(i));
    EXPECT_GE(matchingSamples(m_Source, readPcm(m_Played)), c.soundSamples);
    if (kCountsPictures) {
        EXPECT_GE(m_Psnr, 40.0);
    }
}

auto caseName = [](const auto& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(WaveOut, DecodeRunPushed, ::testing::ValuesIn(kWaveOutCases), caseName);
INSTANTIATE_TEST_SUITE_P(MotionJpegLayouts, DecodeRunPushed, ::testing::ValuesIn(kMotionJpegLayoutCases),
                         caseName);
INSTANTIATE_TEST_SUITE_P(DirectSound, DecodeRunPushed, ::testing::ValuesIn(kDirectSoundCases), caseName);

struct PlayedCase {
    const char* name;
    std::vector<std::string> encode;
};

const std::vector<PlayedCase>& playedCases() {
    static const std::vector<PlayedCase> cases = {
        {"VobMpeg2Mp2", {"-c:v", "mpeg2video", "-b:v", "4M", "-c:a", "mp2", "-b:a", "192k", "-f", "vob"}},
        {"VobMpeg2Ac3", {"-c:v", "mpeg2video", "-b:v", "4M", "-c:a", "ac3", "-b:a", "192k", "-f", "vob"}},
        {"MpegMpeg1Mp2", {"-c:v", "mpeg1video", "-b:v", "2M", "-c:a", "mp2", "-b:a", "192k", "-f", "mpeg"}},
    };
    return cases;
}

// The case's program stream of the test picture with noise at `file`, and ffmpeg's decode of its
// sound at `reference` (16-bit stereo at 48 kHz).
bool makeProgramStream(const PlayedCase& c, const std::string& file, const std::string& reference) {
    return ffmpeg(kTestPicture +
                  std::vector<std::string>{"-f", "lavfi", "-i",
                                           "anoisesrc=color=white:seed=7:amplitude=0.3:sample_rate=48000",
                                           "-t", "3", "-ac", "2"} +
                  c.encode + std::vector<std::string>{file}) &&
           ffmpeg({"-i", file, "-vn", "-f", "s16le", "-c:a", "pcm_s16le", "-ac", "2", "-ar", "48000",
                   reference});
}

// The case's stream made before each test.
class ProgramStreamTest : public ::testing::TestWithParam<PlayedCase> {
protected:
    void SetUp() override { ASSERT_TRUE(makeProgramStream(GetParam(), file, reference)); }

    testsupport::Watchdog watchdog{std::chrono::seconds(240)};
    TempFolder folder{"decoderun"};
    const std::string file = folder.file("in.mpg"), played = folder.file("played.raw"),
                      reference = folder.file("reference.pcm");
};

using DecodeRunPlayFile = ProgramStreamTest;

// A played file ends by itself once its sound has ended and its pictures stopped coming (the
// player's video thread does not report the end of its pictures before the stop), and its sound is
// ffmpeg's decode exactly. The pictures are not compared: the MPEG-2 decode differs from ffmpeg's.
TEST_P(DecodeRunPlayFile, ProgramStreamPlaysPicturesAndSoundToItsEnd) {
    const std::vector<int16_t> source = withoutSilence(readPcm(reference));
    for (const char* render : {"waveout", "ds"}) {
        SCOPED_TRACE(render);
        const RunOutcome run = decodeRun({"--play-file", "--audio-render", render, file}, played);
        ASSERT_EQ(run.result.exitCode, 0) << run.result.output << run.result.errors;
        EXPECT_TRUE(run.has(DECN_VIDEO_STARTED) && run.has(DECN_AUDIO_STARTED) && run.has(DECN_AUDIO_ENDED))
            << run.result.output;
        // A sanitizer's slowed player drops so many pictures that come late that the plain build
        // alone checks that it shows them all, but those it said it skipped as late and perhaps the
        // last, which the stop can cut.
        EXPECT_GE(run.frames.size() + run.skipped, kCountsPictures ? size_t(kPictures - 1) : size_t(1))
            << run.skipped << " skipped\n"
            << run.result.output;
        const std::vector<int16_t> heard = readPcm(played);
        EXPECT_TRUE(withoutSilence(heard) == source) << "the played sound differs from ffmpeg's decode";
        // ffmpeg puts the pictures half a second ahead of their sound, more than a track's slots
        // hold: the sound must still come as it plays, not in bursts between long silences; but for
        // the time a loaded machine kept the player from a processor. A sanitizer's slowed player
        // may run dry now and then.
        const size_t silentInside = withoutOuterSilence(heard).size() - withoutSilence(heard).size();
        if (!kSlowedBySanitizer) {
            EXPECT_LT(silentInside,
                      2 * (size_t(0.5 * 48000) + pairsWaitedForProcessor(run.result.longestThreadWait)))
                << "samples of silence inside; " << run.result.longestThreadWait.count() / 1'000'000
                << " ms waited for a processor by one thread";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Files, DecodeRunPlayFile, ::testing::ValuesIn(playedCases()), caseName);

using DecodeRunPushedProgramStream = ProgramStreamTest;

// Pushed, a program stream plays all its sound: ffmpeg's muxer puts the sound well ahead of the
// pictures, and none of what comes before the first picture may be lost.
TEST_P(DecodeRunPushedProgramStream, PlaysAllItsSound) {
    const RunOutcome run = decodeRun({"--kind", "ts", "--audio-render", "ds", file}, played);
    ASSERT_EQ(run.result.exitCode, 0) << run.result.output << run.result.errors;
    EXPECT_TRUE(run.has(DECN_VIDEO_STARTED) && run.has(DECN_AUDIO_STARTED)) << run.result.output;
    const std::vector<int16_t> source = withoutSilence(readPcm(reference)),
                               heard = withoutSilence(readPcm(played));
    EXPECT_EQ(heard.size(), source.size());
    EXPECT_TRUE(heard == source) << "the played sound differs from ffmpeg's decode";
}

// The Layer II streams (MPEG-2 in a DVD program stream and MPEG-1 in a plain one).
const std::vector<PlayedCase> kPushedProgramStreams = {playedCases()[0], playedCases()[2]};

INSTANTIATE_TEST_SUITE_P(Streams, DecodeRunPushedProgramStream, ::testing::ValuesIn(kPushedProgramStreams),
                         caseName);

struct SilentDvCase {
    const char* name;
    const char* picture;  // ffmpeg's test picture at the system's size and rate
    const char* pixelFormat;
    size_t pictures;
};

const SilentDvCase kSilentDvCases[] = {
    {"Dv525_60", "testsrc2=size=720x480:rate=30000/1001", "yuv411p", 90},
    {"Dv625_50", "testsrc2=size=720x576:rate=25", "yuv420p", 75},
};

class DecodeRunSilentDv : public ::testing::TestWithParam<SilentDvCase> {};

// DV whose frames carry no audio format (ffmpeg writes none without sound), pushed and played as a
// file: its pictures are previewed, without sound, and a pushed stream plays out to blue back.
TEST_P(DecodeRunSilentDv, PreviewsItsPicturesWithoutSound) {
    testsupport::Watchdog watchdog{std::chrono::seconds(240)};
    TempFolder folder("decoderun");
    const std::string dv = folder.file("in.dv"), played = folder.file("played.raw");
    ASSERT_TRUE(ffmpeg({"-f", "lavfi", "-i", GetParam().picture, "-t", "3", "-pix_fmt",
                        GetParam().pixelFormat, "-f", "dv", dv}));
    // The frames passed over at the start while an audio format is looked for, and the last ones
    // that a stop may cut.
    constexpr size_t kPicturesNotShown = 12;
    for (const std::vector<std::string>& how :
         {std::vector<std::string>{"--kind", "dv", dv}, std::vector<std::string>{"--play-file", dv}}) {
        SCOPED_TRACE(how.front());
        const RunOutcome run = decodeRun(how, played);
        ASSERT_EQ(run.result.exitCode, 0) << run.result.output << run.result.errors;
        EXPECT_TRUE(run.has(DECN_VIDEO_STARTED)) << run.result.output;
        EXPECT_FALSE(run.has(DECN_AUDIO_STARTED)) << run.result.output;
        EXPECT_GE(run.frames.size() + run.skipped,
                  kCountsPictures ? GetParam().pictures - kPicturesNotShown : size_t(1))
            << run.skipped << " skipped as late\n"
            << run.result.output;
        EXPECT_EQ(run.result.errors.find("no blue back"), std::string::npos) << run.result.errors;
        EXPECT_TRUE(withoutSilence(readPcm(played)).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Systems, DecodeRunSilentDv, ::testing::ValuesIn(kSilentDvCases), caseName);

}  // namespace
}  // namespace decoderun::test
