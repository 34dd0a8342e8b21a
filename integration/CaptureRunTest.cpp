// capture-run as a program: a simulator file names the deck, the recording lands where it was asked
// to, and the exit code tells a finished run from a library that could not be loaded.
#include <filesystem>
#include <fstream>

#include "CaptureChainTest.h"
#include "Subprocess.h"

namespace integration {
namespace {

namespace fs = std::filesystem;
using testsupport::ProcessResult;
using testsupport::runProcess;

constexpr auto RUN_BOUND = std::chrono::seconds(60);

TEST_F(CaptureChainTest, CaptureRunRecordsAPlayingDeckAndExitsZero) {
    // One second of tape played in real time; the deck stops at its end, which ends the recording.
    const auto source = dvStream(streamgen::DvSystem::System625_50, 25);
    ASSERT_TRUE(writeFileBytes(folder.file("tape.dv"), source));
    const std::string ini = folder.file("deck.ini");
    std::ofstream(ini) << "[DV Deck]\nBus=avc\nKind=dv\nAvc=deck\nSource=tape.dv\nSpeed=1\nLoop=0\n";
    const std::string path = folder.file("run.dv");

    const ProcessResult run =
        runProcess({CAPTURE_RUN_FILE, "--sim", ini, "--record", path, "--seconds", "4"}, RUN_BOUND);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("text 32 " + path + "\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("status 29 0\n"), std::string::npos) << run.output;
    const auto recorded = fileBytes(path);
    // The deck plays from the start of the capture on, so the recording may begin a little later.
    EXPECT_TRUE(findSlice(source, recorded, dvFrameSize(streamgen::DvSystem::System625_50)))
        << recorded.size() << " bytes recorded that are not a slice of the tape";
}

TEST_F(CaptureChainTest, CaptureRunWithoutTheLibraryExitsOne) {
    // A copy of the program whose folder holds every library but the capture library.
    const fs::path bin = fs::path(folder.path()) / "bin";
    fs::create_directory(bin);
    const fs::path program = CAPTURE_RUN_FILE;
    fs::copy_file(program, bin / program.filename());
    for (const auto& entry : fs::directory_iterator(program.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("lib", 0) == 0 && name.find(".so") != std::string::npos && name != "libcapture.so")
            fs::create_symlink(entry.path(), bin / name);
    }
    const ProcessResult run = runProcess({(bin / program.filename()).string(), "--seconds", "0"}, RUN_BOUND);
    EXPECT_EQ(run.exitCode, 1) << run.output;
}

}  // namespace
}  // namespace integration
