#include <gtest/gtest.h>

#include <filesystem>

#include "EnvScope.h"
#include "SingleInstanceLock.h"
#include "Subprocess.h"

namespace app {
namespace {

std::string freshDir(const char* name) {
    const auto dir = std::filesystem::path(::testing::TempDir()) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

TEST(SingleInstanceLock, OneHolderPerProgramNameUntilItEnds) {
    const std::string dir = freshDir("instance-lock");
    auto first = std::make_unique<SingleInstanceLock>(dir, "TavrinCapture");
    EXPECT_TRUE(first->acquired());
    EXPECT_FALSE(SingleInstanceLock(dir, "TavrinCapture").acquired());
    // A copy of the program under another file name runs beside it.
    EXPECT_TRUE(SingleInstanceLock(dir, "TavrinCapture2").acquired());
    first.reset();
    EXPECT_TRUE(SingleInstanceLock(dir, "TavrinCapture").acquired());
}

TEST(SingleInstanceLock, SecondProgramEndsAtOnceWhileTheFirstRuns) {
    const std::string dir = freshDir("instance-program");
    testsupport::EnvScope runtime("XDG_RUNTIME_DIR", dir);
    const std::string exe = TAVRIN_CAPTURE_EXE;
    const SingleInstanceLock running(dir, std::filesystem::path(exe).filename().string());
    ASSERT_TRUE(running.acquired());
    // Were the second instance to go on, it would open its dialog and run until the bound killed it.
    const testsupport::ProcessResult second = testsupport::runProcess({exe}, std::chrono::seconds(20));
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_TRUE(second.output.empty());
}

}  // namespace
}  // namespace app
