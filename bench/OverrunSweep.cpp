// The overrun sweep: capture-run records the looping tape from a simulated camera for a few seconds
// at each pacing, upwards. A pacing past what the ring holds must either still record byte-exactly
// or report the overrun (a stream-error stop, 29 with 2, and the overrun log line); a recording that
// is not an unbroken run of the tape while the stop is reported as the user's is silently corrupt,
// the worst outcome, and is shown as such rather than asserted (the sweep measures, it does not
// test).
#include <cstdio>
#include <filesystem>

#include "CaptureRunTape.h"
#include "ChainModes.h"
#include "TempFolder.h"

namespace bench {
namespace {

enum class Verdict { Lossless, OverrunReported, OverrunKeptCorrupt, OtherStop, SilentlyCorrupt, NoRun };

struct VerdictName {
    Verdict verdict;
    const char* text;
};
constexpr VerdictName VERDICT_NAMES[] = {
    {Verdict::Lossless, "lossless"},
    {Verdict::OverrunReported, "overrun reported"},
    {Verdict::OverrunKeptCorrupt, "overrun reported, KEPT BYTES CORRUPT"},
    {Verdict::OtherStop, "stopped otherwise"},
    {Verdict::SilentlyCorrupt, "SILENTLY CORRUPT"},
    {Verdict::NoRun, "capture-run failed"},
};

const char* verdictName(Verdict v) {
    for (const auto& n : VERDICT_NAMES)
        if (n.verdict == v) return n.text;
    return "?";
}

// What the run reported and what the file holds: a reported overrun must keep only good units (whole
// frames or packets of the tape, in order); a user stop must come with a byte-exact recording.
Verdict judge(const CaptureRunResult& r, const SliceCheck& check, size_t exactBytes) {
    // capture-run exits non-zero after a fault stop too; only a run that ended without any stop
    // line (it could not start, or was killed) has nothing to judge.
    if (r.run.exitCode < 0 || (r.run.exitCode != 0 && !r.has("status 29 "))) return Verdict::NoRun;
    const bool overrun = r.has("status 29 2") || r.has("ring was overrun");
    if (overrun) return exactBytes < check.bytes ? Verdict::OverrunKeptCorrupt : Verdict::OverrunReported;
    if (!check.exact() && check.bytes > 0) return Verdict::SilentlyCorrupt;
    if (!r.has("status 29 1")) return Verdict::OtherStop;
    return check.exact() ? Verdict::Lossless : Verdict::SilentlyCorrupt;
}

}  // namespace

int sweepOverruns(const std::vector<std::string>& tapes, const std::vector<double>& speeds, double seconds) {
    integration::TempFolder folder("capturechainsweep");
    std::printf("overrun sweep: capture-run records the looping 60 s tape for %g s at each pacing\n",
                seconds);
    std::printf("%-10s %7s %10s %12s %12s %9s  %s\n", "stream", "pacing", "rec_MB", "exact_MB", "stop",
                "cpu_s", "verdict");
    bool anyCorrupt = false;
    for (const std::string& id : tapes) {
        Tape tape;
        if (const auto error = makeTape(tape, id, folder.path())) {
            std::fprintf(stderr, "capture_chain_bench: %s\n", error->c_str());
            return 1;
        }
        double highestLossless = 0;
        bool lossless = true;  // every pacing so far
        for (const double speed : speeds) {
            const std::string recording = folder.path() + "/sweep" + tape.extension;
            const CaptureRunResult r = runCaptureRun(tape, speed, true, seconds, recording, folder.path());
            const SliceCheck check = checkLoopedSlice(tape, recording);
            const size_t exactBytes = check.startFound ? check.matched - check.matched % tape.unit : 0;
            const Verdict v = judge(r, check, exactBytes);
            std::string stop = "none";
            if (const size_t at = r.output.rfind("status 29 "); at != std::string::npos)
                stop = r.output.substr(at + 7, r.output.find('\n', at) - at - 7);
            std::string note;
            if (check.startIntoUnit.value_or(0) != 0)
                note = " (the file starts " + std::to_string(*check.startIntoUnit) +
                       " bytes into a unit of the tape)";
            std::printf("%-10s %6gx %10.1f %12.1f %12s %9.2f  %s%s\n", tape.name.c_str(), speed,
                        check.bytes / 1e6, exactBytes / 1e6, stop.c_str(), r.run.cpuSeconds(), verdictName(v),
                        note.c_str());
            std::fflush(stdout);
            lossless = lossless && v == Verdict::Lossless;
            if (lossless) highestLossless = speed;
            anyCorrupt = anyCorrupt || v == Verdict::SilentlyCorrupt || v == Verdict::OverrunKeptCorrupt;
            std::filesystem::remove(recording);
        }
        if (highestLossless > 0)
            std::printf("%-10s highest lossless pacing: %gx real time\n", tape.name.c_str(), highestLossless);
        else
            std::printf("%-10s highest lossless pacing: none of those tried\n", tape.name.c_str());
    }
    std::printf("%s\n",
                anyCorrupt
                    ? "some pacings recorded files that are not whole units of the tape (see above)"
                    : "every pacing recorded byte-exactly or reported the overrun keeping only good units");
    return 0;
}

}  // namespace bench
