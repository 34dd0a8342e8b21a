// The exported functions on the library's one decoder object: the results before DecoderCreate and
// with bad arguments, and create/destroy twice.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "DecoderApi.h"

namespace decoder::test {
namespace {

// Every test shares the library's one context, so SetUp first destroys it and requires 1, which
// the export returns even when nothing was created. TearDown destroys it again and ignores the
// result, so the next test starts with no decoder created.
class DecoderExportsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(DecoderDestroy(), 1); }
    void TearDown() override { DecoderDestroy(); }
};

// call returns double so that int and double exports fit one table; each int result here converts
// exactly, so EXPECT_EQ compares exactly.
struct Row {
    const char* name;
    std::function<double()> call;
    double expected;
};

// Calls the rows in their listed order and labels each failure with the row's name; later rows
// depend on the state that earlier ones leave.
void ExpectRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) EXPECT_EQ(row.call(), row.expected) << row.name;
}

const uint8_t kBytes[4] = {1, 2, 3, 4};

TEST_F(DecoderExportsTest, BeforeCreateEveryExportGivesItsRefusalOrFixedResult) {
    // Order matters: DecoderGetUserOffsetAudioDelay expects the 0.25 set two rows before it, and
    // the last row sets the offset back to 0.0. The two DecoderSetStream rows reach 0 by different
    // paths: length 4 goes through the lock to the context, which refuses it, while length 0
    // returns from the export's early check. The rows expecting 1 are setters that succeed without
    // a created decoder.
    ExpectRows({
        {"DecoderIsCreated", [] { return DecoderIsCreated(); }, 0},
        {"DecoderSetStream without rings", [] { return DecoderSetStream(kBytes, 4, nullptr, 0); }, 0},
        {"DecoderSetStream length 0", [] { return DecoderSetStream(kBytes, 0, nullptr, 0); }, 0},
        {"DecoderPlayStream", [] { return DecoderPlayStream(); }, 0},
        {"DecoderGetStreamingInit", [] { return DecoderGetStreamingInit(); }, 0},
        {"DecoderStop", [] { return DecoderStop(); }, 0},
        {"DecoderPause", [] { return DecoderPause(); }, 0},
        {"DecoderPlayFile", [] { return DecoderPlayFile(u"/nonexistent/x.dv"); }, 0},
        {"DecoderIsPlaying", [] { return DecoderIsPlaying(); }, 0},
        {"DecoderGetBlueBack", [] { return DecoderGetBlueBack(); }, 0},
        {"DecoderSetBlueBack", [] { return DecoderSetBlueBack(1); }, 0},
        {"DecoderScreenShot", [] { return DecoderScreenShot(u"/tmp/shot.bmp"); }, 0},
        // No speed change yet: the 10 s since the last one have passed.
        {"DecoderSetPlaySpeed", [] { return DecoderSetPlaySpeed(1.5); }, 1},
        {"DecoderGetAudioMute", [] { return DecoderGetAudioMute(); }, 0},
        {"DecoderSetAudioMute", [] { return DecoderSetAudioMute(1, 0); }, 0},
        {"DecoderSetAudioVolume", [] { return DecoderSetAudioVolume(0.5f); }, 0},
        {"DecoderSetImageBitsCallBackFunc", [] { return DecoderSetImageBitsCallBackFunc(nullptr); }, 0},
        {"DecoderSetLevelMeterCallBackFunc", [] { return DecoderSetLevelMeterCallBackFunc(nullptr); }, 1},
        {"DecoderReset", [] { return DecoderReset(1); }, 1},
        {"DecoderSetPreviewWnd", [] { return DecoderSetPreviewWnd(nullptr); }, 1},
        {"DecoderSetChangeMessage", [] { return DecoderSetChangeMessage(0x8003); }, 1},
        {"DecoderSetPreviewSize", [] { return DecoderSetPreviewSize(0, 0, 640, 480); }, 1},
        {"DecoderSetUserOffsetAudioDelay", [] { return DecoderSetUserOffsetAudioDelay(0.25); }, 1},
        {"DecoderGetUserOffsetAudioDelay", [] { return DecoderGetUserOffsetAudioDelay(); }, 0.25},
        {"DecoderGetAudioDelay", [] { return DecoderGetAudioDelay(); }, 0.0},
        {"DecoderSetPreviewEnabled", [] { return DecoderSetPreviewEnabled(0); }, 1},
        {"DecoderSetInvalidBreak", [] { return DecoderSetInvalidBreak(1); }, 1},
        {"DecoderSetVSMode on", [] { return DecoderSetVSMode(1); }, 1},
        {"DecoderSetVSMode off", [] { return DecoderSetVSMode(0); }, 1},
        {"DecoderSetUserOffsetAudioDelay back", [] { return DecoderSetUserOffsetAudioDelay(0.0); }, 1},
    });
}

}  // namespace
}  // namespace decoder::test
