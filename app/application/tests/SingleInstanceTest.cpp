#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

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

// scripts/run with the programs already built: while an instance holds the lock, it starts nothing
// and says which lock is held, by which process.
TEST(SingleInstanceLock, RunScriptNamesTheHeldLockAndItsHolder) {
    const std::string dir = freshDir("instance-run-script");
    testsupport::EnvScope runtime("XDG_RUNTIME_DIR", dir);
    testsupport::EnvScope home("HOME", dir);  // the user's own folders stay untouched
    testsupport::EnvScope bin("TAVRIN_RUN_BIN",
                              std::filesystem::path(TAVRIN_CAPTURE_EXE).parent_path().string());
    const SingleInstanceLock running(dir, "TavrinCapture");
    ASSERT_TRUE(running.acquired());
    testsupport::ProcessOptions options;
    options.keepErrors = true;
    const testsupport::ProcessResult run =
        testsupport::runProcess({RUN_SCRIPT}, std::chrono::seconds(60), options);
    EXPECT_EQ(run.exitCode, 1);
    const std::string said = "Another instance of TavrinCapture is running (process " +
                             std::to_string(getpid()) + "): it holds the lock " + dir +
                             "/TavrinCapture.lock.\n";
    EXPECT_NE(run.errors.find(said), std::string::npos) << run.errors;
    EXPECT_FALSE(std::filesystem::exists(dir + "/Videos"));  // it went no further
}

}  // namespace
}  // namespace app
