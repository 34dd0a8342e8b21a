// A Motion-JPEG movie recorded by the engine from a USB device fed generated pictures and PCM,
// one poll per 200 ms of stream: FFmpeg reads it back with every picture and audio sample that
// reached the file, at the device's frame rate, and the side file is gone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "EngineFixture.h"
#include "PreviewRecorder.h"
#include "Subprocess.h"
#include "Watchdog.h"

#ifdef HAVE_STREAMGEN
#include "MjpegEncoder.h"
#include "PcmGenerator.h"
#endif

namespace capture::test {
namespace {

#ifdef HAVE_STREAMGEN

using namespace std::chrono_literals;

class MovieEndToEndTest : public EngineFixture {
protected:
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        EngineFixture::SetUp();
    }

    PreviewRecorder recorder;
    TempFolder folder;
};

TEST_F(MovieEndToEndTest, MotionJpegMovieFromTheEngineReadsBackInFfmpeg) {
    testsupport::Watchdog dog(180s);  // the writer thread drains on SaveEnd
    const bool haveProbe = !testsupport::shellOutput("command -v ffprobe").empty();
    constexpr int kPolls = 5, kSampleRate = 48000;
    const struct {
        const char16_t* name;  // as given to SaveStart, extension null
        const char16_t* file;  // as the engine names it
        int width, height;
        double rate;
        int picturesPerPoll;  // 200 ms of pictures
        const char* probedRate;
    } rows[] = {
        {u"take.mov", u"take.mov", 720, 480, 29.97, 6, "2997/100"},
        {u"clip", u"clip.mov", 720, 576, 25, 5, "25/1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(plat::toUtf8(row.file));
        scriptConverter(device, MODEL_NONE);
        createUsb(STREAM_MJPEG, row.width, row.height, row.rate);
        ASSERT_EQ(engine->Initialize(), 1);
        engine->Start(recorder.function(), 0);

        streamgen::MjpegEncoder encoder({.width = row.width, .height = row.height});
        ASSERT_TRUE(encoder.ok()) << encoder.error();
        streamgen::PcmGenerator pcm(kSampleRate, 2);
        int64_t pictures = 0, sampleFrames = 0;
        // One poll's pictures and the PCM that covers them: the running totals keep the sound
        // exactly as long as the pictures.
        auto poll = [&] {
            const auto pictureBytes = encoder.encodeStream(row.picturesPerPoll);
            ASSERT_FALSE(pictureBytes.empty()) << encoder.error();
            pictures += row.picturesPerPoll;
            const auto due = static_cast<int64_t>(std::floor(pictures * kSampleRate / row.rate));
            const auto pcmBytes = pcm.next(static_cast<size_t>(due - sampleFrames));
            sampleFrames = due;
            device.feedAudio(pcmBytes);
            feedAndPoll(pictureBytes);
            clock.advanceMs(POLL_PERIOD_MS);
        };
        // The stream runs before the recording starts: detected, its audio position known.
        poll();
        ASSERT_TRUE(posted(CAPN_STREAM_DETECTED, STREAM_MJPEG));
        const int64_t picturesBefore = pictures, sampleFramesBefore = sampleFrames;

        const std::u16string path = folder.path16() + u"/" + row.name;
        const std::string file = plat::toUtf8(folder.path16() + u"/" + row.file);
        window.clear();
        ASSERT_EQ(engine->SaveStart(path.c_str(), nullptr, nullptr, 0), 1);
        EXPECT_TRUE(std::filesystem::exists(file + ".mbf"));
        for (int i = 0; i < kPolls; ++i) poll();
        ASSERT_EQ(engine->SaveEnd(), 1);

        const int64_t recordedPictures = pictures - picturesBefore;
        const int64_t recordedSamples = sampleFrames - sampleFramesBefore;
        // The file's own count of the pictures that reached it, and a user stop (a write error
        // would have made it a stream error).
        EXPECT_TRUE(posted(CAPN_FILE_CLOSED, static_cast<int32_t>(recordedPictures)));
        EXPECT_TRUE(posted(CAPN_RECORDING_STOPPED, STOP_USER));
        EXPECT_EQ(engine->framesRecorded(), recordedPictures);
        EXPECT_TRUE(std::filesystem::exists(file));
        EXPECT_FALSE(std::filesystem::exists(file + ".mbf"));

        if (haveProbe) {
            const auto probedVideo = testsupport::shellOutput(
                "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                "stream=codec_name,nb_read_frames,r_frame_rate -of default=nw=1 '" +
                file + "'");
            // Key=value lines: the display matrix of non-square pixels would add fields to CSV.
            EXPECT_EQ(probedVideo, "codec_name=mjpeg\nr_frame_rate=" + std::string(row.probedRate) +
                                       "\nnb_read_frames=" + std::to_string(recordedPictures) + "\n");
            const auto probedAudio = testsupport::shellOutput(
                "ffprobe -v error -select_streams a:0 -show_entries "
                "stream=codec_name,sample_rate,channels,duration_ts -of csv=p=0 '" +
                file + "'");
            EXPECT_EQ(probedAudio, "pcm_s16le,48000,2," + std::to_string(recordedSamples) + "\n");
        }
        // A fresh engine, as a new session would have, for the next device.
        engine->End();
        engine = makeEngine(false);
        window.clear();
    }
    if (!haveProbe) GTEST_SKIP() << "ffprobe is not installed";
}

#endif

}  // namespace
}  // namespace capture::test
