// The exports with a created decoder object (its monitor thread runs): bad arguments are refused,
// and create/destroy works twice.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

#include "DecoderApi.h"
#include "Watchdog.h"

namespace decoder::test {
namespace {

// Each test starts with no decoder object: SetUp requires DecoderDestroy to return 1 even when
// nothing exists, and TearDown removes whatever a failed test left behind.
class DecoderExportsThreadedTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(DecoderDestroy(), 1); }
    void TearDown() override { DecoderDestroy(); }
    testsupport::Watchdog m_Watchdog{std::chrono::seconds(60)};
};

// One refused-argument case: a label for the failure message, the export call wrapped to return
// double so every export's result compares the same way, and the value it must return.
struct Row {
    const char* name;
    std::function<double()> call;
    double expected;
};

const uint8_t kBytes[4] = {1, 2, 3, 4};

TEST_F(DecoderExportsThreadedTest, BadArgumentsAreRefused) {
    // Creation must succeed first, so that each refusal below comes from an argument check and not
    // from a missing decoder object.
    ASSERT_EQ(DecoderCreate(nullptr, nullptr, 0x8003, nullptr, 0, 1), 1);
    // Captured by reference in one row; it lives until the end of the test, past every call.
    const std::u16string tooLong(512, u'a');
    // Every case expects 0 except the unknown stream kind 9, which is expected to return 1.
    const std::vector<Row> rows = {
        {"DecoderSetStream null data", [] { return DecoderSetStream(nullptr, 4, nullptr, 0); }, 0},
        {"DecoderSetStream negative length", [] { return DecoderSetStream(kBytes, -4, nullptr, 0); }, 0},
        {"DecoderSetStream longer than the ring",
         [] { return DecoderSetStream(kBytes, 30'801'921, nullptr, 0); }, 0},
        {"DecoderPlayFile null", [] { return DecoderPlayFile(nullptr); }, 0},
        {"DecoderPlayFile empty", [] { return DecoderPlayFile(u""); }, 0},
        {"DecoderPlayFile longer than its context", [&] { return DecoderPlayFile(tooLong.c_str()); }, 0},
        {"DecoderScreenShot null", [] { return DecoderScreenShot(nullptr); }, 0},
        {"DecoderSetPlaySpeed below range", [] { return DecoderSetPlaySpeed(0.49); }, 0},
        {"DecoderSetPlaySpeed above range", [] { return DecoderSetPlaySpeed(2.5); }, 0},
        {"DecoderSetStreamType unknown kind", [] { return DecoderSetStreamType(9, nullptr); }, 1},
        {"DecoderSetStreamType Motion-JPEG without format", [] { return DecoderSetStreamType(4, nullptr); },
         0},
    };
    // EXPECT_EQ does not stop the loop, so every case runs and its name marks the ones that fail.
    for (const Row& row : rows) EXPECT_EQ(row.call(), row.expected) << row.name;
}

TEST_F(DecoderExportsThreadedTest, CreateAndDestroyTwice) {
    // The second round shows that destroying leaves nothing behind that would stop a new create.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(DecoderCreate(nullptr, nullptr, 0x8003, nullptr, 0, 1), 1);
        EXPECT_EQ(DecoderCreate(nullptr, nullptr, 0x8003, nullptr, 0, 2), 1);  // settings again, same rings
        EXPECT_EQ(DecoderIsCreated(), 1);
        EXPECT_EQ(DecoderDestroy(), 1);
        EXPECT_EQ(DecoderIsCreated(), 0);
        // A second destroy, with nothing left, still returns 1.
        EXPECT_EQ(DecoderDestroy(), 1);
        // The rings are gone: nothing is accepted.
        EXPECT_EQ(DecoderSetStream(kBytes, 4, nullptr, 0), 0);
    }
}

}  // namespace
}  // namespace decoder::test
