// capture-run as a program: a simulator file names the deck, the recording lands where it was asked
// to, bad input is refused with its reason, a signal ends the recording cleanly, and the exit code
// tells a finished run from one that could not start or ended with a fault.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>

#include "CaptureChainTest.h"
#include "Subprocess.h"

namespace integration {
namespace {

namespace fs = std::filesystem;
using testsupport::ProcessOptions;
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

    const ProcessResult run = runProcess(
        {CAPTURE_RUN_FILE, "--sim", ini, "--record", path, "--seconds", "4", "--verbose"}, RUN_BOUND);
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

class CaptureRun : public CaptureChainTest {
protected:
    // A deck that plays a looping tape in real time, for runs that end by a signal or a removal.
    std::string loopingDeck() {
        EXPECT_TRUE(writeFileBytes(folder.file("loop.dv"), dvStream(streamgen::DvSystem::System625_50, 25)));
        const std::string ini = folder.file("loop.ini");
        std::ofstream(ini) << "[DV Deck]\nBus=avc\nKind=dv\nSource=loop.dv\nSpeed=1\nLoop=1\n";
        return ini;
    }
};

ProcessOptions keepErrors() {
    ProcessOptions options;
    options.keepErrors = true;
    return options;
}

TEST_F(CaptureRun, RefusesBadInputWithItsReason) {
    const std::string ini = loopingDeck();
    const std::string nanIni = folder.file("nan.ini");
    std::ofstream(nanIni) << "[Cam]\nBus=usb\nKind=mjpeg\nFrameRate=nan\n";
    const std::string longName = std::string(250, 'n') + ".dv";
    const struct {
        std::vector<std::string> args;
        int exitCode;
        std::string reason;
    } cases[] = {
        {{"--seconds", "abc"}, 2, "--seconds=abc is not a number"},
        {{"--seconds", "nan"}, 2, "--seconds=nan is not a number"},
        {{"--free-space-limit", "-1"}, 2, "--free-space-limit=-1 is not a number"},
        {{"--free-space-limit", "0x10"}, 2, "--free-space-limit=0x10 is not a number"},
        {{"--mask", "0x3"}, 2, "--mask=0x3 is not a number"},
        {{"--record", ""}, 2, "--record needs a path"},
        {{"--auto-split", ""}, 2, "--auto-split needs a path"},
        {{"--mask", "16"}, 2, "--mask=16 is not a number from 1 to 15"},
        {{"--mask", "3x"}, 2, "--mask=3x is not a number"},
        {{"--log", "loud"}, 2, "--log takes error, warning, info or debug"},
        {{"--seconds"}, 2, "--seconds needs a value"},
        {{"--colour", "red"}, 2, "unknown option --colour"},
        {{"--sim", nanIni}, 2, nanIni + " [Cam]: FrameRate=nan is not a number"},
        {{"--sim", folder.path()}, 2, folder.path() + " is a folder"},
        {{"--sim", ini, "--record", "take.dv"}, 1, "cannot record: take.dv is a relative path"},
        {{"--sim", ini, "--record", folder.file("none/take.dv")},
         1,
         "the folder " + folder.file("none") + " does not exist"},
        {{"--sim", ini, "--auto-split", folder.file(longName)}, 1, "the name " + longName + " is too long"},
        {{"--sim", ini, "--record", "/take.dv"}, 1, "/take.dv lies directly in /"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {CAPTURE_RUN_FILE};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ProcessResult run = runProcess(argv, RUN_BOUND, keepErrors());
        EXPECT_EQ(run.exitCode, c.exitCode) << c.reason << "\n" << run.errors;
        EXPECT_NE(run.errors.find(c.reason), std::string::npos) << run.errors;
    }
}

TEST_F(CaptureRun, RefusesAnUnknownDevicePathWithTheListOfDevices) {
    const std::string ini = loopingDeck();
    const ProcessResult list = runProcess({CAPTURE_RUN_FILE, "--sim", ini, "--list"}, RUN_BOUND);
    ASSERT_EQ(list.exitCode, 0) << list.output;
    std::smatch row;
    ASSERT_TRUE(std::regex_search(list.output, row, std::regex("DV Deck +avc +DV +(\\S+)\n"))) << list.output;
    const std::string devicePath = row[1];

    // A friendly name instead of a path, and a typo of the path.
    for (const std::string& wrong : {std::string("DV Deck"), devicePath + "x"}) {
        const std::string take = folder.file("take.dv");
        const ProcessResult run = runProcess(
            {CAPTURE_RUN_FILE, "--sim", ini, "--device-path", wrong, "--record", take, "--seconds", "1"},
            RUN_BOUND, keepErrors());
        EXPECT_EQ(run.exitCode, 2) << run.errors;
        EXPECT_NE(run.errors.find("no video device has the path " + wrong), std::string::npos) << run.errors;
        EXPECT_NE(run.errors.find("\n  " + devicePath + "  (DV Deck)"), std::string::npos) << run.errors;
        EXPECT_FALSE(fs::exists(take));
    }
}

// A camera's sound input is listed only with the kinds that use one, as a sound input rather
// than as a source of the camera's bus and kind.
TEST_F(CaptureRun, ListsSoundInputsOnlyWithTheKindsThatUseThem) {
    const std::string ini = folder.file("cam.ini");
    std::ofstream(ini) << "[DV Deck]\nBus=avc\nKind=dv\nAvc=deck\nFrames=25\nLoop=1\n"
                          "[Cam]\nBus=usb\nKind=mjpeg\nWidth=320\nHeight=240\nFrames=25\nLoop=1\n";
    const ProcessResult dvAndHdv = runProcess({CAPTURE_RUN_FILE, "--sim", ini, "--list"}, RUN_BOUND);
    ASSERT_EQ(dvAndHdv.exitCode, 0) << dvAndHdv.output;
    EXPECT_TRUE(std::regex_search(dvAndHdv.output, std::regex("DV Deck +avc +DV "))) << dvAndHdv.output;
    EXPECT_EQ(dvAndHdv.output.find("Cam"), std::string::npos) << dvAndHdv.output;

    const ProcessResult every =
        runProcess({CAPTURE_RUN_FILE, "--sim", ini, "--list", "--mask", "15"}, RUN_BOUND);
    ASSERT_EQ(every.exitCode, 0) << every.output;
    EXPECT_TRUE(std::regex_search(every.output, std::regex("\nCam +usb +Motion-JPEG "))) << every.output;
    EXPECT_TRUE(std::regex_search(every.output, std::regex("\nCam Audio +- +PCM audio +\\(audio input")))
        << every.output;
}

// The output shows "status 36 N (frames recorded)" with N at least `frames`.
bool framesRecorded(const std::string& output, int frames) {
    static const std::regex recorded("status 36 ([0-9]+) \\(");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), recorded); it != std::sregex_iterator();
         ++it)
        if (std::stoi((*it)[1]) >= frames) return true;
    return false;
}

// Terminated once some pictures are in the movie.
bool fivePicturesRecorded(const std::string& output) { return framesRecorded(output, 5); }

// The Motion-JPEG pictures ffprobe reads in a movie; nothing when it cannot read the movie.
std::optional<int> probedPictures(const std::string& movie) {
    const ProcessResult probe =
        runProcess({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames",
                    "-show_entries", "stream=codec_name,nb_read_frames", "-of", "csv=p=0", movie},
                   RUN_BOUND);
    std::smatch frames;
    if (probe.exitCode != 0 || !std::regex_match(probe.output, frames, std::regex("mjpeg,([0-9]+)\n")))
        return std::nullopt;
    return std::stoi(frames[1]);
}

class MovieRun : public CaptureRun {
protected:
    // A USB camera with sound, playing in real time.
    std::string camera() {
        const std::string ini = folder.file("cam.ini");
        std::ofstream(ini) << "[Cam]\nBus=usb\nKind=mjpeg\nWidth=320\nHeight=240\nFrameRate=25\nFrames=25\n"
                              "Loop=1\nSpeed=1\n";
        return ini;
    }
    ProcessResult recordUntilSignalled(const std::string& movie, ProcessOptions options) {
        options.keepErrors = true;
        options.signalWhen = fivePicturesRecorded;
        return runProcess(
            {CAPTURE_RUN_FILE, "--sim", camera(), "--mask", "8", "--record", movie, "--seconds", "50"},
            RUN_BOUND, options);
    }
};

TEST_F(MovieRun, EndsAMovieCleanlyOnSigterm) {
    const std::string movie = folder.file("take.mov");
    const ProcessResult run = recordUntilSignalled(movie, {});
    EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
    EXPECT_NE(run.output.find("status 29 1 (recording stopped: user)\n"), std::string::npos) << run.output;
    EXPECT_NE(run.errors.find("capture-run: wrote " + movie + " ("), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("the recording ended: interrupted (signal)"), std::string::npos) << run.errors;
    EXPECT_FALSE(fs::exists(movie + ".mbf")) << "the side file was left behind";
    if (!fs::exists("/usr/bin/ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
    EXPECT_GE(probedPictures(movie).value_or(0), 5);
}

// After a crash (kill -9) the movie has no header, and its side file holds the header of what the
// media so far: cut the movie after its mdat atom and append the side file, as README says.
TEST_F(MovieRun, AMovieKilledMidwayIsRebuiltFromItsSideFile) {
    const std::string movie = folder.file("take.mov");
    ProcessOptions kill;
    kill.signal = SIGKILL;
    recordUntilSignalled(movie, kill);
    ASSERT_TRUE(fs::exists(movie + ".mbf"));
    std::vector<uint8_t> bytes = fileBytes(movie);
    ASSERT_GE(bytes.size(), 48u);
    auto be = [&](size_t at, int n) {
        uint64_t v = 0;
        for (int i = 0; i < n; ++i) v = v << 8 | bytes[at + i];
        return v;
    };
    // The mdat atom: its 32-bit size at offset 40, or a size of 1 at offset 32 and its 64-bit size at 40.
    const uint64_t mediaEnd = be(32, 4) == 1 ? 32 + be(40, 8) : 40 + be(40, 4);
    ASSERT_LE(mediaEnd, bytes.size());
    bytes.resize(mediaEnd);
    const std::vector<uint8_t> side = fileBytes(movie + ".mbf");
    bytes.insert(bytes.end(), side.begin(), side.end());
    const std::string rebuilt = folder.file("rebuilt.mov");
    ASSERT_TRUE(writeFileBytes(rebuilt, bytes));
    if (!fs::exists("/usr/bin/ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
    EXPECT_GE(probedPictures(rebuilt).value_or(0), 5);
}

// Ctrl-C pressed twice, or a signal to the whole process group, while the movie closes: the
// second signal only says that the close is still under way (two signals close together may also
// arrive as one).
TEST_F(MovieRun, ASecondSignalDoesNotCutTheCloseShort) {
    const struct {
        int signal;
        std::chrono::microseconds gap;
    } cases[] = {{SIGINT, std::chrono::microseconds(1000)},
                 {SIGTERM, std::chrono::microseconds(3000)},
                 {SIGINT, std::chrono::microseconds(6000)}};
    for (const auto& c : cases) {
        const std::string movie = folder.file("take" + std::to_string(c.gap.count()) + ".mov");
        ProcessOptions options;
        options.signal = c.signal;
        options.repeatAfter = c.gap;
        const ProcessResult run = recordUntilSignalled(movie, options);
        EXPECT_EQ(run.exitCode, 0) << run.output << run.errors;
        EXPECT_NE(run.errors.find("the recording ended: interrupted (signal)"), std::string::npos)
            << run.errors;
        EXPECT_FALSE(fs::exists(movie + ".mbf")) << "the side file was left behind";
        if (fs::exists("/usr/bin/ffprobe")) {
            EXPECT_GE(probedPictures(movie).value_or(0), 5) << movie;
        }
    }
}

// The reader of the output goes away (capture-run ... | head -3): the recording goes on to its
// end, the movie closes whole, and the run ends as it would have.
TEST_F(MovieRun, AClosedOutputPipeEndsNothing) {
    const std::string movie = folder.file("piped.mov");
    ProcessOptions options;
    options.keepErrors = true;
    options.closeOutputWhen = [](const std::string& output) {
        return std::count(output.begin(), output.end(), '\n') >= 3;
    };
    const ProcessResult run =
        runProcess({CAPTURE_RUN_FILE, "--sim", camera(), "--mask", "8", "--record", movie, "--seconds", "2"},
                   RUN_BOUND, options);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_NE(run.errors.find("the recording ended: the time limit (--seconds) was reached"),
              std::string::npos)
        << run.errors;
    EXPECT_FALSE(fs::exists(movie + ".mbf")) << "the side file was left behind";
    if (!fs::exists("/usr/bin/ffprobe")) GTEST_SKIP() << "ffprobe is not installed";
    EXPECT_GE(probedPictures(movie).value_or(0), 5);
}

// The recording's folder deleted while it records (and made again at once, or not): the file is
// gone though the writes to it went on. The run names the fault, claims no bytes or frames for the
// file, starts no file after the gap, and exits 1.
TEST_F(CaptureRun, ADeletedFolderEndsTheRecordingWithAFault) {
    const std::string deck = loopingDeck();
    for (bool autoSplit : {false, true}) {
        SCOPED_TRACE(autoSplit);
        const std::string sub = folder.file(autoSplit ? "split" : "single");
        ASSERT_TRUE(fs::create_directory(sub));
        ProcessOptions options = keepErrors();
        options.signalWhen = [](const std::string& output) { return framesRecorded(output, 25); };
        options.signal = 0;
        options.atSignal = [&] {
            fs::remove_all(sub);
            if (autoSplit) fs::create_directory(sub);
        };
        const std::string target = sub + (autoSplit ? "/t" : "/take.dv");
        const ProcessResult run =
            runProcess({CAPTURE_RUN_FILE, "--sim", deck, autoSplit ? "--auto-split" : "--record", target,
                        "--seconds", "4"},
                       RUN_BOUND, options);
        EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
        EXPECT_NE(run.output.find("status 29 2 (recording stopped: stream error)\n"), std::string::npos)
            << run.output;
        const std::string file = autoSplit ? sub + "/t0000.dv" : target;
        EXPECT_NE(run.errors.find("the recording ended: recording failed: the recording file " + file +
                                  " was deleted"),
                  std::string::npos)
            << run.errors;
        EXPECT_NE(run.errors.find(file + " (gone: deleted or moved away while recording)"), std::string::npos)
            << run.errors;
        EXPECT_EQ(run.errors.find(" bytes, "), std::string::npos) << run.errors;
        // The running count ends with what the files hold: nothing.
        const size_t lastCount = run.output.rfind("status 36 ");
        ASSERT_NE(lastCount, std::string::npos) << run.output;
        EXPECT_EQ(run.output.compare(lastCount, 12, "status 36 0 "), 0) << run.output.substr(lastCount);
        if (autoSplit) {
            EXPECT_TRUE(fs::is_empty(sub)) << "a file was started after the gap";
        }
    }
}

// A renamed folder cannot be queried for its free space; the warning says the recording goes on,
// so it is not why the recording ended: here the camera's tape ends, and its file was moved away.
TEST_F(CaptureRun, AWarningThatTheRecordingGoesOnIsNoReasonToEnd) {
    const std::string ini = folder.file("camera.ini");
    std::ofstream(ini)
        << "[HDV Camcorder]\nBus=avc\nKind=hdv\nAvc=camera\nPreset=1080i60\nFrames=120\nLoop=0\n";
    const std::string sub = folder.file("tapes");
    ASSERT_TRUE(fs::create_directory(sub));
    ProcessOptions options = keepErrors();
    options.signalWhen = [](const std::string& output) {
        return output.find("status 36 ") != std::string::npos;
    };
    options.signal = 0;
    options.atSignal = [&] { fs::rename(sub, folder.file("renamed")); };
    const ProcessResult run =
        runProcess({CAPTURE_RUN_FILE, "--sim", ini, "--record", sub + "/take.m2t", "--seconds", "9"},
                   RUN_BOUND, options);
    EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
    EXPECT_NE(run.errors.find("cannot be queried; recording goes on"), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("the recording ended: the device stopped sending"), std::string::npos)
        << run.errors;
    EXPECT_NE(run.errors.find(sub + "/take.m2t (gone: deleted or moved away while recording)"),
              std::string::npos)
        << run.errors;
    EXPECT_GT(fs::file_size(folder.file("renamed") + "/take.m2t"), 0u);
}

TEST_F(CaptureRun, ExitsNonZeroWhenTheDeviceIsRemovedWhileRecording) {
    const std::string ini = loopingDeck();
    const std::string take = folder.file("take.dv");
    const ProcessResult run =
        runProcess({CAPTURE_RUN_FILE, "--sim", ini, "--record", take, "--remove-at", "1", "--seconds", "3"},
                   RUN_BOUND, keepErrors());
    EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
    EXPECT_NE(run.output.find(" (removal)\n"), std::string::npos) << run.output;
    // The library stops a recording for a removal with the deck's reason; its line names both.
    EXPECT_NE(
        run.output.find("status 29 0 (recording stopped: the deck left play or the device was removed)"),
        std::string::npos)
        << run.output;
    EXPECT_NE(run.errors.find("the recording ended: the device was removed"), std::string::npos)
        << run.errors;
}

// Each file of a split recording is summed up with the frames it holds, not the running total.
TEST_F(CaptureRun, SummaryCountsEachSplitFileOnItsOwn) {
    const std::string take = folder.file("take.dv");
    const ProcessResult run = runProcess({CAPTURE_RUN_FILE, "--sim", loopingDeck(), "--record", take,
                                          "--manual-split-at", "1", "--seconds", "3"},
                                         RUN_BOUND, keepErrors());
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    static const std::regex file("(/[^ ,]+\\.dv) \\(([0-9]+) bytes, ([0-9]+) frames\\)");
    int files = 0;
    for (auto it = std::sregex_iterator(run.errors.begin(), run.errors.end(), file);
         it != std::sregex_iterator(); ++it, ++files) {
        const uint64_t bytes = std::stoull((*it)[2]);
        EXPECT_EQ(bytes, fs::file_size((*it)[1].str())) << (*it)[0];
        EXPECT_EQ(bytes, std::stoull((*it)[3]) * dvFrameSize(streamgen::DvSystem::System625_50)) << (*it)[0];
    }
    EXPECT_EQ(files, 2) << run.errors;
}

// A source that never yields a frame leaves no file: the recording was not made.
TEST_F(CaptureRun, ARecordingThatWroteNoFileExitsOne) {
    ASSERT_TRUE(writeFileBytes(folder.file("noise.dv"), std::vector<uint8_t>(4096, 0x5A)));
    const std::string ini = folder.file("noise.ini");
    std::ofstream(ini) << "[DV Deck]\nBus=avc\nKind=dv\nSource=noise.dv\nSpeed=1\nLoop=1\n";
    const ProcessResult run =
        runProcess({CAPTURE_RUN_FILE, "--sim", ini, "--record", folder.file("take.dv"), "--seconds", "1"},
                   RUN_BOUND, keepErrors());
    EXPECT_EQ(run.exitCode, 1) << run.errors;
    EXPECT_NE(run.errors.find("capture-run: no file was written in "), std::string::npos) << run.errors;
    EXPECT_FALSE(fs::exists(folder.file("take.dv")));

    // A camera of a kind the mask leaves out: no video device, and the summary says so.
    const std::string cameraIni = folder.file("camera.ini");
    std::ofstream(cameraIni) << "[Cam]\nBus=usb\nKind=mjpeg\n";
    const ProcessResult none = runProcess(
        {CAPTURE_RUN_FILE, "--sim", cameraIni, "--record", folder.file("take.dv"), "--seconds", "1"},
        RUN_BOUND, keepErrors());
    EXPECT_EQ(none.exitCode, 1) << none.errors;
    EXPECT_NE(none.errors.find("the recording ended: there was no video device, so no file was opened"),
              std::string::npos)
        << none.errors;
}

// A deck far faster than the capture overruns the ring at once: the recording stops for the lost
// data, and a removal that comes later changes neither the reason nor what the summary says.
TEST_F(CaptureRun, NamesTheFirstReasonToEndThoughTheDeviceIsRemovedLater) {
    const std::string ini = folder.file("fast.ini");
    std::ofstream(ini)
        << "[DV Deck]\nBus=avc\nKind=dv\nAvc=deck\nFrameRate=25\nFrames=300\nLoop=1\nSpeed=80\n";
    const std::string take = folder.file("take.dv");
    const ProcessResult run =
        runProcess({CAPTURE_RUN_FILE, "--sim", ini, "--record", take, "--remove-at", "2", "--seconds", "3"},
                   RUN_BOUND, keepErrors());
    // Whichever came first ended the recording: an overrun, the deck leaving its speed, or (on a
    // machine too slow for either within two seconds) the removal itself.
    const struct {
        const char* line;
        int exitCode;
        const char* ending;
    } reasons[] = {
        {"status 29 2 (recording stopped: stream error)\n", 1,
         "the recording ended: the video ring was overrun"},
        {"status 29 0 (recording stopped: the deck left play or the device was removed)\n", 0,
         "the recording ended: the deck stopped or the stream ended"},
        {" (removal)\n", 1, "the recording ended: the device was removed"},
    };
    const auto* first = std::min_element(
        std::begin(reasons), std::end(reasons),
        [&](const auto& a, const auto& b) { return run.output.find(a.line) < run.output.find(b.line); });
    ASSERT_NE(run.output.find(first->line), std::string::npos) << run.output;
    EXPECT_EQ(run.exitCode, first->exitCode) << run.output << run.errors;
    EXPECT_NE(run.errors.find(first->ending), std::string::npos) << run.errors;
    for (const auto& other : reasons) {
        if (&other == first) continue;
        EXPECT_EQ(run.errors.find(other.ending), std::string::npos) << run.errors;
    }
}

// An HDV camera at the end of its tape simply stops sending: the stop keeps its code (a stream
// error after three silent seconds), and the log and the summary say what happened.
TEST_F(CaptureRun, SaysThatACameraStoppedSending) {
    const std::string ini = folder.file("camera.ini");
    std::ofstream(ini)
        << "[HDV Camcorder]\nBus=avc\nKind=hdv\nAvc=camera\nPreset=1080i60\nFrames=30\nLoop=0\n";
    const std::string take = folder.file("take.m2t");
    const ProcessResult run = runProcess({CAPTURE_RUN_FILE, "--sim", ini, "--record", take, "--seconds", "6"},
                                         RUN_BOUND, keepErrors());
    EXPECT_EQ(run.exitCode, 1) << run.output << run.errors;
    EXPECT_NE(run.output.find("status 29 2 (recording stopped: stream error)\n"), std::string::npos)
        << run.output;
    EXPECT_NE(run.errors.find("[capture] warn: [engine "), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("frames) in "), std::string::npos) << run.errors;
    EXPECT_NE(run.errors.find("the recording ended: the device stopped sending: no data for 3 s"),
              std::string::npos)
        << run.errors;
}

}  // namespace
}  // namespace integration
