#include "Subprocess.h"

#include <gtest/gtest.h>

#include "Watchdog.h"

namespace {

// A program whose standard output closes before it ends is still held to the bound: it is killed
// when it outlives it, and its exit code is kept when it ends within it.
TEST(Subprocess, TheBoundHoldsAfterTheOutputCloses) {
    testsupport::Watchdog watchdog{std::chrono::seconds(20)};
    const struct {
        const char* name;
        const char* script;
        bool closeWhenSaid;
        int exitCode;
    } cases[] = {
        {"closed by the reader, the program runs on", "echo go; exec sleep 60", true, -1},
        {"closed by the program, which runs on", "echo go; exec >&-; exec sleep 60", false, -1},
        {"closed by the program, which then ends", "echo go; exec >&-; exit 3", false, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ProcessOptions options;
        if (c.closeWhenSaid)
            options.closeOutputWhen = [](const std::string& output) {
                return output.find("go\n") != output.npos;
            };
        const testsupport::ProcessResult result =
            testsupport::runProcess({"/bin/sh", "-c", c.script}, std::chrono::seconds(2), options);
        EXPECT_EQ(result.output, "go\n");
        EXPECT_EQ(result.exitCode, c.exitCode);
    }
}

}  // namespace
