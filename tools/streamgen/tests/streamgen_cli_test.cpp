// The command-line program: what a refused command line says, and its exit status (2 for the
// command line, 1 for a file that cannot be written).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "Subprocess.h"

namespace streamgen {
namespace {

TEST(StreamgenCli, RefusalsSayWhyAndExitNonZero) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("streamgen_cli_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string out = (folder / "out").string();
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string said;
    } cases[] = {
        {{}, 2, "usage: streamgen <command>"},
        {{"tape"}, 2, "usage: streamgen <command>"},
        {{"ts", "--out", out, "--preset", "1080x"}, 2, "bad value for --preset: 1080x"},
        {{"dv", "--out", out, "--frames", "0"}, 2, "bad value for --frames: 0"},
        {{"yuy2", "--out", out, "--width", "7"}, 2, "bad value for --width: 7"},
        {{"dv", "--out", (folder / "none/x.dv").string()},
         1,
         "cannot create " + (folder / "none/x.dv").string() + ": No such file or directory"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {STREAMGEN_FILE};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        testsupport::ProcessOptions keepErrors;
        keepErrors.keepErrors = true;
        const auto run = testsupport::runProcess(argv, std::chrono::seconds(60), keepErrors);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.said << "\n" << run.errors;
        EXPECT_NE(run.errors.find(c.said), std::string::npos) << run.errors;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.said;
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace streamgen
