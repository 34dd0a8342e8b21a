// The exported functions on the library's one engine: results without a device object, the
// free-space limit, the discard-mode bounds and the lock-free free-space query.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "CaptureApi.h"
#include "CaptureNotify.h"
#include "RecordingWindow.h"
#include "SharedTypes.h"
#include "TestDeviceFactory.h"
#include "Utf16.h"

namespace capture::test {
namespace {

// The exports all act on the library's single engine, so each test starts from CaptureEnd and ends
// with it to leave no device, recording or window behind for the next test.
class ExportsTest : public ::testing::Test {
protected:
    // CaptureEnd answers 1 even when nothing was created, so this holds at the start of every
    // test.
    void SetUp() override { ASSERT_EQ(CaptureEnd(), 1); }
    void TearDown() override {
        CaptureEnd();
        // The free-space test points this at a device on its own stack, so it is cleared only
        // after the engine has been ended.
        g_ExportDevice = nullptr;
    }
};

TEST_F(ExportsTest, WithoutDeviceObjectEveryExportGivesItsNoneResult) {
    plat::RecordingWindow window;
    DeviceRecord video{};
    g_ExportDevice = nullptr;  // the device object cannot be created
    EXPECT_EQ(CaptureCreate(window.handle(), STREAMMASK_DV, &video, nullptr, WM_CAPTURE_STATUS), 0);

    // Starting at -7 lets the check after the loop show that CaptureDeckStatus wrote
    // DECK_STATUS_UNKNOWN into it rather than leaving it alone.
    int deck = -7;
    // Starts null so the check after the loop shows that the filter-list export hands back no list
    // without a device.
    DeviceRecord* list = nullptr;
    struct Row {
        const char* name;
        std::function<int64_t()> call;
        int64_t expected;
    };
    // Each row pairs an export with its result when there is no device object, and that result
    // differs by export: CaptureStart and the resets give 1, the save and deck controls give 0,
    // and CaptureTavrinStatus gives -1. CaptureEnd comes last so that it cannot affect the rows
    // before it.
    const Row rows[] = {
        {"CaptureInitialize", [] { return CaptureInitialize(); }, 0},
        {"CaptureStart", [] { return CaptureStart(nullptr, nullptr, 0); }, 1},
        {"CaptureAllReset", [] { return CaptureAllReset(1); }, 1},
        {"CaptureDecoderReset", [] { return CaptureDecoderReset(); }, 1},
        {"CaptureGetConnectType", [] { return CaptureGetConnectType(nullptr); }, STREAM_NONE},
        {"CaptureSetConnectType arrival", [&] { return CaptureSetConnectType(1, nullptr, &video, nullptr); },
         STREAM_NONE},
        {"CaptureChangeDevice", [&] { return CaptureChangeDevice(&video, nullptr); }, 0},
        {"CaptureSaveStart null", [] { return CaptureSaveStart(nullptr, nullptr, nullptr, 0); }, 0},
        {"CaptureAutoSplitSaveStart null", [] { return CaptureAutoSplitSaveStart(nullptr, nullptr, 0, 0); },
         0},
        {"CaptureManualSplit", [] { return CaptureManualSplit(u"/tmp/x", nullptr); }, 0},
        {"CaptureSaveEnd", [] { return CaptureSaveEnd(); }, 0},
        {"CaptureDeckControl", [] { return CaptureDeckControl(DECK_PLAY); }, 0},
        {"CaptureDeckStatus", [&] { return CaptureDeckStatus(&deck); }, 1},
        {"CaptureDeckStatus null", [] { return CaptureDeckStatus(nullptr); }, 0},
        {"CaptureTavrinStatus", [] { return CaptureTavrinStatus(TCH_FN02); }, -1},
        {"CaptureTavrinControl", [] { return CaptureTavrinControl(TCH_FN02, 1); }, 0},
        {"CaptureGetDeviceFilterList", [&] { return CaptureGetDeviceFilterList(&list, 0); }, 0},
        {"CaptureSetPreviewEnabled", [] { return CaptureSetPreviewEnabled(1); }, 1},
        {"CaptureGetGraphBuilderEnabled", [] { return CaptureGetGraphBuilderEnabled(); }, 0},
        {"CaptureSetDeviceStatusEnabled", [] { return CaptureSetDeviceStatusEnabled(1); }, 1},
        {"CaptureSaveParameters", [] { return CaptureSaveParameters(); }, 0},
        {"CaptureResetDeviceDriver", [] { return CaptureResetDeviceDriver(); }, 0},
        {"CaptureGetDiskFreeSpaceMB null", [] { return CaptureGetDiskFreeSpaceMB(nullptr); }, 0},
        {"CaptureGetDiskFreeSpaceMB missing",
         [] { return CaptureGetDiskFreeSpaceMB(u"/nonexistent-capture-folder/below"); }, 0},
        {"CaptureEnd", [] { return CaptureEnd(); }, 1},
    };
    // Streaming the row's name into a failure names the export that broke.
    for (const Row& row : rows) EXPECT_EQ(row.call(), row.expected) << row.name;
    EXPECT_EQ(deck, DECK_STATUS_UNKNOWN);
    EXPECT_EQ(list, nullptr);
    // Only the requested reset is told.
    EXPECT_EQ(window.statuses(WM_CAPTURE_STATUS),
              (std::vector<std::pair<int32_t, int32_t>>{{CAPN_DETECTION_RESET, 1}}));
}

// The limit is given as a low and a high 32-bit half: a high half of 5 gives 5 × 4,294,967,296 =
// 21,474,836,480, and a low half of 0xFFFFFFFF with a high half of 0 gives 4,294,967,295.
TEST_F(ExportsTest, FreeSpaceLimitIsSetFromTwoHalves) {
    EXPECT_EQ(CaptureGetDiskFreeSpace(), 10'000'000'000);
    EXPECT_EQ(CaptureSetDiskFreeSpace(0, 5), 1);
    EXPECT_EQ(CaptureGetDiskFreeSpace(), 21'474'836'480);
    EXPECT_EQ(CaptureSetDiskFreeSpace(0xFFFFFFFFu, 0), 1);
    EXPECT_EQ(CaptureGetDiskFreeSpace(), 0xFFFFFFFFll);
    // This puts back the default of 10,000,000,000, split into a low half of 1,410,065,408 and a
    // high half of 2, so that later tests see the default again.
    CaptureSetDiskFreeSpace(static_cast<uint32_t>(10'000'000'000ull),
                            static_cast<uint32_t>(10'000'000'000ull >> 32));
}

// 0 and 60 lie just outside 1..59, and 0xFFFFFFFF, whose bit pattern would read as -1 if taken as
// signed, must be refused too.
TEST_F(ExportsTest, DiscardModeTakesOneTo59Seconds) {
    const struct {
        uint32_t seconds;
        int expected;
    } rows[] = {{0, 0}, {1, 1}, {59, 1}, {60, 0}, {0xFFFFFFFFu, 0}};
    for (const auto& row : rows)
        EXPECT_EQ(CaptureEnableDiscardMode(row.seconds), row.expected) << row.seconds;
}

TEST_F(ExportsTest, FreeSpaceQueryAnswersWhileAnotherExportHoldsTheLock) {
    testsupport::FakePivrex device;
    // The device lives on this test's stack, so it must not delete itself when the engine drops
    // its last reference.
    device.setDeleteOnLastRelease(false);
    device.setVideoFormatType(STREAM_DV);
    g_ExportDevice = &device;
    plat::RecordingWindow window;
    DeviceRecord video{};
    ASSERT_EQ(CaptureCreate(window.handle(), STREAMMASK_DV, &video, nullptr, WM_CAPTURE_STATUS), 1);

    // CaptureSaveStart sends the file's path while it holds the API lock; the window asks for the
    // free space from another thread right then.
    std::promise<int64_t> answer;
    std::future<int64_t> answered = answer.get_future();
    // The hook runs as each message is recorded. Only WM_COPYDATA, which carries the file's path,
    // starts the query; if that query waited for the API lock, the ten-second wait below would
    // time out.
    window.setHook([&](const plat::RecordedMessage& m) {
        if (m.message != WM_COPYDATA) return;
        // The detached thread's reference to answer stays valid because the test blocks on
        // answered.get() before answer leaves scope.
        std::thread([&answer] { answer.set_value(CaptureGetDiskFreeSpaceMB(u"/")); }).detach();
        EXPECT_EQ(answered.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    });
    const std::string path =
        std::filesystem::temp_directory_path() / ("capture_exports_" + std::to_string(::getpid()) + ".dv");
    ASSERT_EQ(CaptureSaveStart(plat::fromUtf8(path).c_str(), nullptr, nullptr, 0), 1);
    // The hook is cleared so that later WM_COPYDATA messages do not start a second set_value on
    // the same promise, which would throw std::future_error.
    window.setHook({});
    // The root folder has some free space, so a positive answer shows that the query completed
    // rather than failed.
    EXPECT_GT(answered.get(), 0);
    EXPECT_EQ(CaptureSaveEnd(), 1);
    EXPECT_EQ(CaptureEnd(), 1);  // before the device object goes
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace capture::test
