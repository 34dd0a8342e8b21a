// The command-line program: help on standard output, what a refused command line says (the
// command, option or word, and the value), and its exit status (2 for every refused command line,
// 1 for a stream that cannot be written).
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "Subprocess.h"

namespace streamgen {
namespace {

// Each test gets a folder named with the process id under the temporary directory; TearDown
// removes it with everything in it.
class StreamgenCli : public ::testing::Test {
protected:
    void SetUp() override {
        m_Folder = std::filesystem::temp_directory_path() / ("streamgen_cli_" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_Folder);
    }
    void TearDown() override { std::filesystem::remove_all(m_Folder); }

    // The program under test is STREAMGEN_FILE, run with args after it. keepErrors captures
    // standard error into errors, and each run is limited to 60 seconds.
    static testsupport::ProcessResult run(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {STREAMGEN_FILE};
        argv.insert(argv.end(), args.begin(), args.end());
        testsupport::ProcessOptions keepErrors;
        keepErrors.keepErrors = true;
        return testsupport::runProcess(argv, std::chrono::seconds(60), keepErrors);
    }

    std::filesystem::path m_Folder;
};

TEST_F(StreamgenCli, HelpGoesToStandardOutputInEveryForm) {
    const std::vector<std::string> forms[] = {
        {"--help"},
        {"-h"},
        {"dv", "--help"},
        {"ts", "-h"},
        // --help wins over a missing --out and writes nothing.
        {"dv", "--frames", "3", "--help"},
    };
    // Every form must exit 0, print the usage line on standard output and write nothing to
    // standard error. args[0] labels failures, which relies on every form being non-empty.
    for (const auto& args : forms) {
        const auto run = this->run(args);
        EXPECT_EQ(run.exitCode, 0) << args[0] << "\n" << run.errors;
        EXPECT_NE(run.output.find("usage: streamgen"), std::string::npos) << args[0] << ": " << run.output;
        EXPECT_EQ(run.errors, "") << args[0];
    }
}

TEST_F(StreamgenCli, RefusalsNameWhatWasRefusedAndExitTwo) {
    const std::string out = (m_Folder / "out").string();
    // The message is matched as a substring of standard error, so said may be only the telling
    // part of a longer line.
    const struct {
        std::vector<std::string> args;
        std::string said;
    } cases[] = {
        {{}, "streamgen: no command given"},
        {{"bogus"}, "streamgen: unknown command bogus"},
        {{"dv"}, "streamgen dv: --out FILE is needed"},
        {{"dv", "--out", out, "--bogus"}, "streamgen dv: unknown option --bogus"},
        {{"dv", "--out", out, "--wide", "1"}, "streamgen dv: unexpected word 1: --wide takes no value"},
        {{"dv", "--out", out, "--frames", "1", "extra"}, "streamgen dv: unexpected word extra"},
        {{"dv", "--out", out, "--frames"}, "streamgen dv: --frames needs a value"},
        {{"dv", "--out", out, "--take-frames", "0"}, "--take-frames=0 is not a number from 1"},
        {{"dv", "--out", out, "--take-gap", "-5"}, "--take-gap=-5 is not a number from 0"},
        {{"dv", "--out", out, "--jump-timecode", "25=00:00:10:00"},
         "--jump-timecode 25=00:00:10:00 is past the end: frames run 0 to 24 (--frames 25)"},
        {{"dv", "--out", out, "--jump-rec", "3=2024-01-01T00:00:00", "--frames", "3"},
         "--jump-rec 3=2024-01-01T00:00:00 is past the end: frames run 0 to 2 (--frames 3)"},
        {{"dv", "--out", out, "--jump-speed", "x=0x20"}, "--jump-speed takes F=0xNN, not x=0x20"},
        {{"dv", "--out", out, "--timecode", "1:2:3"}, "--timecode takes HH:MM:SS:FF, not 1:2:3"},
        {{"dv", "--out", out, "--timecode", "00:00:00:27"}, "time code out of range"},
        {{"dv", "--out", out, "--rate", "12345"}, "--rate takes 48000, 44100 or 32000, not 12345"},
        {{"dv", "--out", out, "--bits", "12"}, "audio must be 16-bit, or 12-bit at 32000 Hz"},
        {{"dv", "--out", out, "--log", "loud"}, "--log takes error, warning, info or debug, not loud"},
        {{"ts", "--out", out, "--preset", "1080x"}, "--preset takes a preset the help lists"},
        {{"ts", "--out", out, "--packet", "190"}, "--packet takes 188 or 192, not 190"},
        {{"ts", "--out", out, "--audio-bitrate", "100001"}, "--audio-bitrate takes a Layer II bit rate"},
        {{"ts", "--out", out, "--jump-timecode", "2=00:00:00:00"},
         "--jump-timecode 2=00:00:00:00 is past the end: GOPs run 0 to 1 (--gops 2)"},
        {{"mjpeg", "--out", out, "--qscale", "99"}, "--qscale=99 is not a number from 2 to 31"},
        {{"yuy2", "--out", out, "--width", "7"}, "--width takes an even number from 2 to 8192, not 7"},
        // Its bytes would not fit a 64-bit size.
        {{"pcm", "--out", out, "--frames", "4611686018427387904"},
         "--frames=4611686018427387904 is not a number from 1 to 2305843009213693951"},
        {{"pcm", "--out", out, "--frames", "9223372036854775807"},
         "--frames=9223372036854775807 is not a number"},
    };
    // Each refusal must exit 2, print nothing on standard output and leave no output file. The
    // cases include those refused only after value checks, so nothing may be created before the
    // whole command line is accepted.
    for (const auto& c : cases) {
        const auto run = this->run(c.args);
        EXPECT_EQ(run.exitCode, 2) << c.said << "\n" << run.errors;
        EXPECT_NE(run.errors.find(c.said), std::string::npos) << run.errors;
        EXPECT_EQ(run.output, "") << c.said;
        EXPECT_FALSE(std::filesystem::exists(out)) << c.said;
    }
}

// A command line that uses take, jump, speed and wide options together must still succeed. The
// file size depends only on --frames: 3 frames of 144000 bytes, the size of a 625/50 DV frame,
// make 432000 bytes.
TEST_F(StreamgenCli, GoodCommandLinesWriteAndAFileThatCannotBeWrittenExitsOne) {
    const std::string dv = (m_Folder / "takes.dv").string();
    const auto written = run({"dv", "--out", dv, "--frames", "3", "--take-frames", "1", "--take-gap", "0",
                              "--jump-timecode", "2=10:00:00:00", "--speed", "0x20", "--wide"});
    EXPECT_EQ(written.exitCode, 0) << written.errors;
    EXPECT_EQ(std::filesystem::file_size(dv), 3u * 144000);

    // The parent folder "none" does not exist. The command line itself is valid, so the failure is
    // a stream that cannot be written, which exits 1 rather than 2.
    const std::string missing = (m_Folder / "none/x.dv").string();
    const auto refused = run({"dv", "--out", missing});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.errors.find("cannot create " + missing + ": No such file or directory"),
              std::string::npos)
        << refused.errors;
}

}  // namespace
}  // namespace streamgen
