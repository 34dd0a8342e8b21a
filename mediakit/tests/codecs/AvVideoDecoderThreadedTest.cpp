#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "CodecFixtures.h"
#include "Progress.h"
#include "TsVideoEncoder.h"
#include "VideoDecoders.h"
#include "Watchdog.h"

using namespace UMC;

namespace {

// The player's sync thread asks for skips while its video thread decodes: every picture is either
// handed out or counted as skipped, and no more are skipped than were asked for.
TEST(AvVideoDecoder, SkipCallsFromAnotherThreadWhileDecoding) {
    testsupport::Watchdog watchdog(std::chrono::seconds(60));
    constexpr int kPictures = 24;
    std::string error;
    streamgen::TsVideoEncoder enc(*streamgen::FindTsVideoPreset("480i60"), 12, 2000000, &error);
    ASSERT_TRUE(enc.valid()) << error;
    std::vector<streamgen::TsEncodedPicture> coded;
    for (int i = 0; i < kPictures; ++i) ASSERT_TRUE(enc.encode(i, coded));
    ASSERT_TRUE(enc.flush(coded));

    UMC::MPEG2VideoDecoder dec;
    VideoDecoderParams params;
    params.m_info.CodingType = MPEG2_VIDEO;
    params.m_iThreads = 1;  // libavcodec's own slice threads are not what this test watches
    ASSERT_EQ(dec.Init(&params), UMC_OK);
    // The sync thread asks once more after each decode call, while the next one runs.
    testsupport::Progress decodes;
    std::atomic<int> asked{0};
    std::thread sync([&] {
        decodes.watchUntilFinished([&] {
            if (dec.SkipVideoFrame(1) == UMC_OK) ++asked;
            if (asked % 3 == 0) dec.ResetSkipCount();
            (void)dec.GetNumOfSkippedFrames();
        });
    });
    int delivered = 0;
    VideoData out;
    for (auto& p : coded) {
        MediaData in = codectest::InputOf(p.data, static_cast<double>(p.pts));
        Status st;
        while ((st = dec.GetFrame(&in, &out, kMatrixUnspecified)) == UMC_OK || st == UMC_ERR_CALL_AGAIN) {
            delivered += st == UMC_OK;
            decodes.step();
        }
    }
    while (dec.GetFrame(nullptr, &out, kMatrixUnspecified) == UMC_OK) {
        ++delivered;
        decodes.step();
    }
    decodes.finish();
    sync.join();
    EXPECT_EQ(delivered + static_cast<int>(dec.GetNumOfSkippedFrames()), kPictures);
    EXPECT_LE(static_cast<int>(dec.GetNumOfSkippedFrames()), asked.load());
}

}  // namespace
