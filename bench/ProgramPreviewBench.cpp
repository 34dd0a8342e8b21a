// The program's preview against the players a person would use, in one run: TavrinCapture on a
// virtual screen (Xvfb) previews a simulated camcorder on the AV/C bus that replays a 60 s tape at
// real time; ffplay and mpv (--vo=x11 --ao=null) play the same tape on the same screen in a window
// of the preview's size (DV 388x292, HDV 411x292); the decode floor is ffmpeg decoding the tape at
// its own pace on one thread and converting every picture to BGRA
// (`ffmpeg -re -threads 1 -i TAPE -pix_fmt bgra -f null -`). Rounds alternate the four, so that a
// change of load touches all alike; each program's CPU time (user + system, from wait4, that
// process alone) is divided by the tape's playing time, and the medians are compared.
//
// The program runs for the tape's time and its start, then is ended (it would go on showing the
// blue back of a source that has ended); the players end at the tape's end.
//
// Each program is also measured the same way from /proc: its start (its first seconds) apart from its
// steady state, and the steady state's CPU by groups of threads, so that the simulated device, which
// stands for the camcorder's own hardware, is apart from the program's own work.
//
// --also PATH measures another build of the program in the same rounds (the build before a change).
//
//   program_preview_bench [--streams dv,hdv] [--rounds N] [--seconds S] [--also PATH]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "CaptureRunTape.h"
#include "MeasuredProcess.h"
#include "ParseNumber.h"
#include "TempFolder.h"

extern char** environ;

namespace {

using bench::MeasuredRun;
using bench::median;
using bench::programFolder;
using bench::splitList;
using bench::Tape;

// From the program's start to its preview's first picture: loading, the device, the pre-roll.
constexpr double kProgramStartSeconds = 4;
constexpr double kPlayerSlackSeconds = 60;

// Each program's steady state is taken from 6 s after its start (the program's start, about 1 s, and
// its first pictures lie before it) to 2 s before the tape's end (the program would go on to show the
// blue back of the ended source, and a player to close): the same window for every program.
constexpr auto kSteadyFrom = std::chrono::seconds(6);
constexpr double kSteadyEndsBeforeTheTapeSeconds = 2;

// The threads the program names, by the work they do. Every process's first thread is "main" (the
// program's UI thread, a player's own main thread); threads not listed (the toolkit's, the sound
// library's, a player's) are "other"; "ended" is what no reading of a thread caught (threads that
// lived between two readings, and the last quarter second of threads that ended before the process).
struct ThreadGroup {
    const char* thread;
    const char* group;
};
constexpr ThreadGroup kThreadGroups[] = {
    {"sim-device", "device"},
    {"capture", "capture"},
    {"status", "capture"},
    {"writer", "capture"},
    {"player-video", "preview"},
    {"player-sync", "preview"},
    {"player-audio", "preview"},
    {"audio render", "preview"},
    {"sound-output", "preview"},
    {"raw-splitter", "preview"},
    {"demuxer", "preview"},
    {"decoder-monitor", "preview"},
    {"main", "main"},
};
constexpr const char* kGroups[] = {"device", "capture", "preview", "main", "other", "ended"};
constexpr const char* kDeviceGroup = "device";

const char* groupOf(const std::string& thread) {
    for (const ThreadGroup& g : kThreadGroups)
        if (thread == g.thread) return g.group;
    return "other";
}

// The steady state's CPU in ms per s by group, and the process's own without the simulated device.
struct SteadyFigures {
    std::map<std::string, double> byGroup;
    double process = 0;
    double own = 0;
    // The start's CPU (ms) beyond what the same time at the steady rate costs.
    double startBeyond = 0;
};

SteadyFigures steadyFigures(const bench::SteadyCpu& cpu) {
    SteadyFigures f;
    if (!cpu.measured()) return f;
    const double perSecond = 1000 / cpu.wallSeconds();
    for (const auto& [thread, seconds] : cpu.byThreadName) f.byGroup[groupOf(thread)] += seconds * perSecond;
    f.byGroup["ended"] = cpu.endedSeconds * perSecond;
    f.process = cpu.processSeconds * perSecond;
    f.own = f.process - f.byGroup[kDeviceGroup];
    f.startBeyond = cpu.startupSeconds * 1000 - f.process * cpu.fromSeconds;
    return f;
}

struct PreviewSize {
    const char* tape;
    int width;
    int height;
};
// The program's preview area holds a 4:3 picture in 388x292 and a 16:9 one in 411x292.
constexpr PreviewSize kPreviewSizes[] = {{"dv", 388, 292}, {"hdv", 411, 292}};

// A virtual screen for the whole run: Xvfb on a display it chooses itself and names through a pipe.
// A screen that went away between runs is started again, and DISPLAY follows it.
class VirtualScreen {
public:
    VirtualScreen() { start(); }
    ~VirtualScreen() { stop(); }
    VirtualScreen(const VirtualScreen&) = delete;
    VirtualScreen& operator=(const VirtualScreen&) = delete;

    // False when no screen could be had.
    bool ensureRunning() {
        if (m_Pid > 0 && waitpid(m_Pid, nullptr, WNOHANG) == 0) return true;
        m_Pid = -1;
        std::fprintf(stderr, "program_preview_bench: the virtual screen went away; starting another\n");
        return start();
    }

private:
    bool start() {
        m_Display.clear();
        int fds[2];
        if (pipe(fds) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The read end first: it may well be descriptor 3 itself.
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const char* argv[] = {"Xvfb",         "-displayfd", "3",   "-screen", "0",
                              "1280x1024x24", "-nolisten",  "tcp", nullptr};
        if (posix_spawnp(&m_Pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
            m_Pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        char number[16] = {};
        // Xvfb writes the display's number once it accepts clients.
        const ssize_t n = m_Pid > 0 ? read(fds[0], number, sizeof number - 1) : -1;
        close(fds[0]);
        if (n <= 0) return false;
        m_Display = ":" + std::string(number, strcspn(number, "\n"));
        setenv("DISPLAY", m_Display.c_str(), 1);
        return true;
    }
    void stop() {
        if (m_Pid <= 0) return;
        kill(m_Pid, SIGTERM);
        waitpid(m_Pid, nullptr, 0);
        m_Pid = -1;
    }

    pid_t m_Pid = -1;
    std::string m_Display;
};

struct Contender {
    const char* name;
    std::vector<std::string> (*command)(const Tape& tape, const PreviewSize& size);
    bool runsForTheTapesTime;  // ended by the bench rather than by itself
};

std::string g_OtherProgram;  // --also

std::vector<std::string> programCommand(const Tape&, const PreviewSize&) {
    return {programFolder() + "/TavrinCapture"};
}

std::vector<std::string> otherProgramCommand(const Tape&, const PreviewSize&) { return {g_OtherProgram}; }

std::vector<std::string> ffplayCommand(const Tape& tape, const PreviewSize& size) {
    return {"ffplay", "-loglevel",
            "error",  "-autoexit",
            "-x",     std::to_string(size.width),
            "-y",     std::to_string(size.height),
            tape.path};
}

std::vector<std::string> mpvCommand(const Tape& tape, const PreviewSize& size) {
    return {"mpv",
            "--no-config",
            "--really-quiet",
            "--vo=x11",
            "--ao=null",
            "--geometry=" + std::to_string(size.width) + "x" + std::to_string(size.height),
            "--keep-open=no",
            tape.path};
}

std::vector<std::string> floorCommand(const Tape& tape, const PreviewSize&) {
    return {"ffmpeg", "-nostdin", "-loglevel", "error", "-re", "-threads", "1",
            "-i",     tape.path,  "-pix_fmt",  "bgra",  "-f",  "null",     "-"};
}

// The program first, the floor last; --also adds the other build after the program.
std::vector<Contender> contenders() {
    std::vector<Contender> all = {{"TavrinCapture", programCommand, true},
                                  {"ffplay", ffplayCommand, false},
                                  {"mpv", mpvCommand, false},
                                  {"ffmpeg -re", floorCommand, false}};
    if (!g_OtherProgram.empty()) all.insert(all.begin() + 1, {"other build", otherProgramCommand, true});
    return all;
}

// The simulated camcorder replaying the tape once at real time.
std::string writeDevices(const Tape& tape, const std::string& folder) {
    const std::string ini = folder + "/devices-" + tape.id + ".ini";
    std::ofstream(ini) << "[Camcorder]\nBus=avc\nKind=" << tape.kind << "\nAvc=camera\nSource=" << tape.path
                       << "\nSpeed=1\nLoop=0\n";
    return ini;
}

MeasuredRun runContender(const Contender& c, const Tape& tape, const PreviewSize& size,
                         const std::string& ini, const std::string& folder) {
    setenv("PIVREX_SIM", ini.c_str(), 1);
    const std::string log = folder + "/" + tape.id + "-" + std::string(c.name).substr(0, 6) + ".log";
    // Each run of the program starts from no settings, as the first run on a machine does.
    std::filesystem::remove_all(std::string(getenv("XDG_CONFIG_HOME")));
    const double bound =
        c.runsForTheTapesTime ? tape.seconds + kProgramStartSeconds : tape.seconds + kPlayerSlackSeconds;
    return bench::runMeasured(c.command(tape, size), log, {},
                              std::chrono::milliseconds(static_cast<int64_t>(bound * 1000)), kSteadyFrom,
                              std::chrono::milliseconds(static_cast<int64_t>(
                                  (tape.seconds - kSteadyEndsBeforeTheTapeSeconds) * 1000)));
}

// A run that ended before the tape did (the program refused to start, a player failed) says nothing
// of the preview's cost: it is shown, and left out of the medians.
bool playedTheTape(const Tape& tape, const Contender& c, const MeasuredRun& run) {
    return c.runsForTheTapesTime ? run.wallSeconds >= tape.seconds : run.exitCode == 0;
}

void printRow(const Tape& tape, const Contender& c, const MeasuredRun& run) {
    bench::printCostRow(
        tape.name, c.name, run, tape.seconds,
        playedTheTape(tape, c, run) ? "" : "ended early or failed (see its log); not counted");
    const bench::SteadyCpu& cpu = run.steady;
    if (!cpu.measured()) return;
    const SteadyFigures f = steadyFigures(cpu);
    std::printf(
        "    start (first %.1f s) %.2f CPU s, %.2f beyond the steady rate; steady %.1f to %.1f s: %.1f ms/s, "
        "%.1f without the simulated device; by group (ms/s):",
        cpu.fromSeconds, cpu.startupSeconds, f.startBeyond / 1000, cpu.fromSeconds, cpu.toSeconds, f.process,
        f.own);
    for (const char* group : kGroups)
        if (const auto g = f.byGroup.find(group); g != f.byGroup.end())
            std::printf(" %s %.1f", group, g->second);
    std::printf("\n    by thread (ms/s):");
    std::vector<std::pair<double, std::string>> threads;
    for (const auto& [thread, seconds] : cpu.byThreadName) threads.push_back({seconds, thread});
    std::sort(threads.rbegin(), threads.rend());
    for (const auto& [seconds, thread] : threads)
        if (seconds > 0) std::printf(" %s %.1f,", thread.c_str(), seconds * 1000 / cpu.wallSeconds());
    std::printf("\n");
    std::fflush(stdout);
}

// Medians of one figure per contender: "name median;" each.
void printMedians(const char* what, const std::vector<Contender>& all,
                  const std::vector<std::vector<double>>& figures) {
    std::printf("    %s:", what);
    for (size_t c = 0; c < all.size(); ++c) std::printf(" %s %.1f;", all[c].name, median(figures[c]));
    const double program = median(figures.front()), mpv = median(figures[all.size() - 2]),
                 floor = median(figures.back());
    std::printf(" TavrinCapture / mpv %.2fx, / floor %.2fx\n", mpv > 0 ? program / mpv : 0.0,
                floor > 0 ? program / floor : 0.0);
}

int usage(const std::string& why) {
    std::fprintf(stderr,
                 "program_preview_bench: %s\nusage: program_preview_bench [--streams dv,hdv] [--rounds N] "
                 "[--seconds S] [--also PATH]\n",
                 why.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> streams = {"dv", "hdv"};
    int rounds = 3;
    int tapeSeconds = bench::kTapeSeconds;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return usage(arg + " needs a value");
        const std::string value = argv[++i];
        if (arg == "--streams") {
            streams = splitList(value);
        } else if (arg == "--rounds") {
            const auto n = plat::parseNumber<int>(value, 1, 100);
            if (!n) return usage(plat::numberRefusal("", arg, value, 1, 100));
            rounds = *n;
        } else if (arg == "--also") {
            g_OtherProgram = std::filesystem::absolute(value).string();
        } else if (arg == "--seconds") {
            const auto n = plat::parseNumber<int>(value, 10, 1200);
            if (!n) return usage(plat::numberRefusal("", arg, value, 10, 1200));
            tapeSeconds = *n;
        } else {
            return usage("unknown option " + arg);
        }
    }

    integration::TempFolder folder("programpreview");
    VirtualScreen screen;
    if (!screen.ensureRunning()) {
        std::fprintf(stderr, "program_preview_bench: Xvfb did not start (scripts/setup installs it)\n");
        return 1;
    }
    // Every program on the virtual screen (DISPLAY), its sound to a silent output paced at real time, its
    // settings and recordings folder in the temporary folder.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const std::string home = folder.path() + "/home";
    std::filesystem::create_directories(home + "/Videos");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    // A runtime folder of its own: the program runs once per user and runtime folder, and another
    // instance elsewhere on the machine (a test, a person) must not stop it from starting.
    const std::string runtime = folder.path() + "/runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    std::printf(
        "TavrinCapture previewing a simulated camcorder at 1x vs ffplay and mpv in a window of the preview's "
        "size, and ffmpeg -re -threads 1 -pix_fmt bgra -f null (the floor); the same %d s tape, %d rounds; "
        "CPU of each program's process alone\n",
        tapeSeconds, rounds);
    bench::printCostHeader();
    for (const std::string& id : streams) {
        const auto size = std::find_if(std::begin(kPreviewSizes), std::end(kPreviewSizes),
                                       [&](const PreviewSize& s) { return id == s.tape; });
        Tape tape;
        if (size == std::end(kPreviewSizes)) return usage("no tape named " + id);
        if (const auto error = bench::makeTape(tape, id, folder.path(), tapeSeconds)) {
            std::fprintf(stderr, "program_preview_bench: %s\n", error->c_str());
            return 1;
        }
        tape.bytes.clear();  // the programs read the file
        const std::string ini = writeDevices(tape, folder.path());
        const std::vector<Contender> all = contenders();
        // Per contender: the whole process over the tape, its steady state, the steady state without
        // the simulated device, the start beyond the steady rate.
        std::vector<std::vector<double>> cpu(all.size()), steady(all.size()), own(all.size()),
            startBeyond(all.size());
        for (int round = 0; round < rounds; ++round)
            for (size_t c = 0; c < all.size(); ++c) {
                if (!screen.ensureRunning()) {
                    std::fprintf(stderr, "program_preview_bench: Xvfb does not start again\n");
                    return 1;
                }
                const MeasuredRun run = runContender(all[c], tape, *size, ini, folder.path());
                printRow(tape, all[c], run);
                if (!playedTheTape(tape, all[c], run)) continue;
                cpu[c].push_back(run.cpuSeconds() / tape.seconds * 1000);
                const SteadyFigures f = steadyFigures(run.steady);
                steady[c].push_back(f.process);
                own[c].push_back(f.own);
                startBeyond[c].push_back(f.startBeyond);
            }
        std::printf("%-10s medians, CPU ms per s of stream\n", tape.name.c_str());
        printMedians("whole process, start included", all, cpu);
        printMedians("steady state", all, steady);
        printMedians("steady state without the simulated device", all, own);
        printMedians("the start's CPU ms beyond the steady rate", all, startBeyond);
        std::fflush(stdout);
    }
    return 0;
}
