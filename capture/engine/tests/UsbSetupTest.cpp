// Set-up of USB video devices: picture size and frame rate to the codes the program is told, the
// audio input, and what the records given in learn.
#include <gtest/gtest.h>

#include "EngineFixture.h"

namespace capture::test {
namespace {

class UsbSetupTest : public EngineFixture {
protected:
    // CaptureCreate of a USB device of the kind, size and rate, with records that know nothing yet.
    void create(int32_t type, int32_t width, int32_t height, double rate) {
        window.clear();
        createUsb(type, width, height, rate);
    }
};

TEST_F(UsbSetupTest, PictureSizeAndRateGiveTheCodes) {
    // aspect and rate: the codes posted, -1 when none is (a refused size ends the set-up first).
    const struct {
        int32_t width, height;
        double rate;
        int result;
        int32_t aspect, rateCode;
    } rows[] = {
        {720, 480, 29.97, 1, 2, 4},        {640, 480, 30, 1, 2, 5},       {720, 576, 25, 1, 2, 3},
        {1024, 720, 59.94, 1, 3, 7},       {1440, 1080, 23.976, 1, 3, 1}, {1920, 1080, 60, 1, 3, 8},
        {1920, 1080, 50, 1, 3, 6},         {720, 576, 24, 1, 2, 2},       {1280, 720, 60, 0, -1, -1},
        {720, 480, 29.97002997, 0, 2, -1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.width) + "x" + std::to_string(row.height) + "@" +
                     std::to_string(row.rate));
        create(STREAM_MJPEG, row.width, row.height, row.rate);
        window.clear();
        EXPECT_EQ(engine->SetupUsbDevice(&video, &audio), row.result);
        Statuses expected{
            {CAPN_WIDTH, row.width}, {CAPN_HEIGHT, row.height}, {CAPN_AUDIO_SAMPLE_RATE, 48000}};
        if (row.aspect != -1) expected.emplace_back(CAPN_ASPECT, row.aspect);
        if (row.rateCode != -1) expected.emplace_back(CAPN_FRAME_RATE, row.rateCode);
        EXPECT_EQ(statuses(), expected);
        engine->End();
    }
}

TEST_F(UsbSetupTest, RecordsLearnTheKindAndTheBus) {
    create(STREAM_YUV422, 720, 480, 29.97);
    EXPECT_EQ(video.FormatType, STREAM_YUV422);
    EXPECT_EQ(audio.Bus, BUS_USB);
    EXPECT_EQ(audio.FormatType, STREAM_PCM);
    EXPECT_EQ(engine->audioStatus(), AUDIO_PCM_READY);
    StreamFormatRecord format{};
    EXPECT_EQ(engine->GetConnectType(&format), STREAM_YUV422);
    EXPECT_EQ(format.Width, 720);
    EXPECT_EQ(format.SamplesPerSec, 48000);
    EXPECT_EQ(plat::fixedText(format.DeviceName, DEVICE_NAME_CHARS), u"USB Video");
}

TEST_F(UsbSetupTest, AudioInputWithoutPcmIsReported) {
    audioProbe = AUDIO_NO_PCM;
    create(STREAM_MJPEG, 720, 480, 29.97);
    EXPECT_EQ(engine->audioStatus(), AUDIO_NO_PCM);
    EXPECT_EQ(audio.FormatType, STREAM_NONE);
}

TEST_F(UsbSetupTest, AudioInputThatDoesNotOpenEndsTheSetUp) {
    device.setOpenAudioResult(E_FAIL);
    create(STREAM_MJPEG, 720, 480, 29.97);
    EXPECT_EQ(engine->SetupUsbDevice(&video, &audio), 0);
    EXPECT_TRUE(statuses().empty());
}

TEST_F(UsbSetupTest, OtherKindsCarryTheirAudioInTheStream) {
    device.setVideoFormatType(STREAM_DV);
    create(STREAM_DV, 720, 576, 25);
    EXPECT_EQ(engine->SetupUsbDevice(&video, &audio), 0);
    EXPECT_EQ(engine->audioStatus(), AUDIO_IN_STREAM);
    EXPECT_EQ(audio.FormatType, STREAM_NONE);  // CaptureCreate: not a separate input
    EXPECT_TRUE(statuses().empty());
}

}  // namespace
}  // namespace capture::test
