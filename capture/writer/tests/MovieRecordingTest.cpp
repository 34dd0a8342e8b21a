// A Motion-JPEG movie recorded by the writer thread from generated pictures without APP0 and
// DHT, on real files: FFmpeg reads it with the right frame count, rate and sample count, and the
// side file is gone afterwards.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "AtomWalker.h"
#include "MovieFixture.h"
#include "Subprocess.h"
#include "Utf16.h"
#include "Watchdog.h"
#include "WriterFixture.h"

#ifdef HAVE_STREAMGEN
#include "MjpegEncoder.h"
#include "PcmGenerator.h"
#endif

namespace capture::test {
namespace {

using namespace std::chrono_literals;
using testsupport::Watchdog;

// Gives each test a fresh temporary folder for its real files and deletes the folder afterwards.
class MovieRecordingTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable array; on
        // success it names the folder it created.
        char pattern[] = "/tmp/writer-movie-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    // remove_all also takes any side file that a failed test left behind.
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path dir;
};

#ifdef HAVE_STREAMGEN
TEST_F(MovieRecordingTest, MotionJpegMovieReadsBackInFfmpeg) {
    Watchdog dog(120s);
    // Three chunks of 16016 sample frames give the 48048 samples expected from ffprobe below, and
    // three chunks of ten pictures give 30 frames.
    constexpr int kChunks = 3, kPicturesPerChunk = 10, kAudioFrames = 16016;
    plat::RecordingWindow window;
    CaptureNotifier notifier;
    notifier.setWindow(window.handle(), WM_CAPTURE_STATUS);
    FakeHost host;
    WriterOptions options;  // real files, real clock, a thread
    WriterThread w(notifier, host.names(), options);

    const auto path = (dir / "take.mov").string();
    const auto format = MovieFormat(320, 240, 29.97);
    // A return of 1 means the movie opened, and its side file appears next to it as soon as it
    // opens.
    ASSERT_EQ(w.OpenMovie(&format, plat::fromUtf8(path), STREAM_MJPEG, 0), 1);
    w.SetUserText(u"take one");
    EXPECT_TRUE(std::filesystem::exists(path + ".mbf"));

    streamgen::MjpegEncoder encoder({.width = 320, .height = 240, .app0 = false, .dht = false});
    streamgen::PcmGenerator pcm(48000, 2);
    // Each id's video and audio are queued under the same id, then announced, so the writer thread
    // can write that id's chunks.
    for (int64_t id = 0; id < kChunks; ++id) {
        const auto video = encoder.encodeStream(kPicturesPerChunk);
        ASSERT_FALSE(video.empty()) << encoder.error();
        const auto audio = pcm.next(kAudioFrames);
        ASSERT_EQ(w.QueueVideo(static_cast<uint32_t>(video.size()), id, video.data()), 1);
        ASSERT_EQ(w.QueueAudio(static_cast<uint32_t>(audio.size()), id, audio.data()), 1);
        w.Announce(id);
    }
    // Close writes whatever is still queued, puts the header into the movie and removes the side
    // file.
    w.Close();
    EXPECT_EQ(w.Failure(), WriterFailure::None);
    EXPECT_EQ(w.VideoFrames(), uint32_t(kChunks * kPicturesPerChunk));
    EXPECT_EQ(w.LastWrittenAudioId(), kChunks - 1);
    EXPECT_FALSE(std::filesystem::exists(path + ".mbf"));

    // The writer's own counts above are still checked when ffprobe is missing.
    if (testsupport::shellOutput("command -v ffprobe").empty()) GTEST_SKIP() << "ffprobe is not installed";
    const auto video = testsupport::shellOutput(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=codec_name,nb_read_frames,r_frame_rate -of csv=p=0 '" +
        path + "'");
    // ffprobe reports 29.97 as 2997/100 and counts 30 decoded pictures.
    EXPECT_EQ(video, "mjpeg,2997/100,30\n");
    const auto audio = testsupport::shellOutput(
        "ffprobe -v error -select_streams a:0 -show_entries "
        "stream=codec_name,sample_rate,channels,duration_ts -of csv=p=0 '" +
        path + "'");
    EXPECT_EQ(audio, "pcm_s16le,48000,2,48048\n");
}
#endif

}  // namespace
}  // namespace capture::test
