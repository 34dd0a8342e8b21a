// "streamgen dv": writes a raw DIF stream file.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "CliValues.h"
#include "CommandLine.h"
#include "DvStreamGenerator.h"
#include "StreamgenCommand.h"

namespace {

using namespace streamgen::cli;
using streamgen::DvJump;
using streamgen::DvSystem;

// readCommandLine prints this text to stdout when --help or -h is read, and then returns 0 without
// writing any stream.
constexpr const char* kUsage =
    "usage: streamgen dv --out FILE [options]\n"
    "  --system 525|625          video system (default 625)\n"
    "  --wide                    16:9 instead of 4:3\n"
    "  --rate 48000|44100|32000  audio sample rate (default 48000)\n"
    "  --bits 16|12              audio quantisation (12 needs --rate 32000)\n"
    "  --frames N                number of frames (default 25)\n"
    "  --timecode HH:MM:SS:FF    time code of the first frame\n"
    "  --timecode-mode value|ones|absent\n"
    "  --rec YYYY-MM-DDTHH:MM:SS recording date and time of the first frame\n"
    "  --rec-mode value|ones|absent   (ones: \"no date\", every field all ones)\n"
    "  --speed 0xNN              AAUX source-control PC3 (default: normal play)\n"
    "  --take-frames N           a new take every N frames (default: one take)\n"
    "  --take-gap SECONDS        gap between takes (default 3600)\n"
    "  --jump-timecode F=HH:MM:SS:FF   time code jumps at frame F\n"
    "  --jump-rec F=YYYY-MM-DDTHH:MM:SS recording date/time jumps at frame F\n"
    "  --jump-speed F=0xNN       speed byte changes at frame F\n"
    "  --log LEVEL               what the platform log prints to stderr: error, warning, info\n"
    "                            or debug (default warning)\n"
    "Exit status: 0 written, 1 the stream could not be made or written, 2 a refused command line.\n";

// The option rows write straight into the inherited DvStreamOptions fields, so an option left out
// keeps that struct's default. CommandBasics adds --out, --log and --help.
struct DvCommandLine : CommandBasics, streamgen::DvStreamOptions {
    // dvProblem checks these against frames only after every option is read, so --frames may come
    // before or after the jump options on the command line.
    std::vector<JumpAsked> jumpsAsked;
};

// Recording dates run from 2000 to 2099: a longer gap between takes never fits.
constexpr int64_t kMaxTakeGapSeconds = int64_t{100} * 366 * 24 * 3600;
// Used as the upper bound for --frames and --take-frames, so the only limit on those counts is
// what an int64_t can hold.
constexpr int64_t kMaxCount = std::numeric_limits<int64_t>::max();

constexpr std::array<Choice<DvSystem>, 2> kSystems{
    {{"525", DvSystem::System525_60}, {"625", DvSystem::System625_50}}};
// These tables accept any rate with any quantisation. The pairing of 12 bits with 32000 Hz is not
// refused here.
constexpr std::array<Choice<int>, 3> kRates{{{"48000", 48000}, {"44100", 44100}, {"32000", 32000}}};
constexpr std::array<Choice<int>, 2> kBits{{{"16", 16}, {"12", 12}}};

// Only dv's own rows are listed here. readCommandLine appends --help, -h, --out and --log before
// parsing.
std::vector<runsupport::OptionRow<DvCommandLine>> dvOptions() {
    using runsupport::numberOption;
    std::vector<runsupport::OptionRow<DvCommandLine>> rows = {
        {"--system", true, choiceOption("--system", "525 or 625", &DvCommandLine::system, kSystems)},
        {"--wide", false, runsupport::flagOption(&DvCommandLine::wide)},
        {"--rate", true, choiceOption("--rate", "48000, 44100 or 32000", &DvCommandLine::audioRate, kRates)},
        {"--bits", true, choiceOption("--bits", "16 or 12", &DvCommandLine::audioBits, kBits)},
        {"--frames", true, numberOption<int64_t>("--frames", &DvCommandLine::frames, 1, kMaxCount)},
        {"--speed", true,
         notationOption("--speed", "a byte, 0x00 to 0xFF", &DvCommandLine::speed, parseByte)},
        {"--take-frames", true,
         numberOption<int64_t>("--take-frames", &DvCommandLine::takeFrames, 1, kMaxCount)},
        {"--take-gap", true,
         numberOption<int64_t>("--take-gap", &DvCommandLine::takeGapSeconds, 0, kMaxTakeGapSeconds)},
        {"--jump-speed", true,
         jumpOption<DvCommandLine>("--jump-speed", "F=0xNN", &DvJump::frame,
                                   [](const char* rest, DvJump& j) { return parseByte(rest, j.speed); })},
    };
    // Adds the time-code and recording-date rows that ts shares. Their jumps are keyed by
    // DvJump::frame, and "F" is the label used in their notation.
    const auto time = timeOptions<DvCommandLine>(&DvJump::frame, "F");
    rows.insert(rows.end(), time.begin(), time.end());
    return rows;
}

// Runs only after the whole command line has parsed and --out is set. The reason from
// DvOptionsProblem comes first, then any jump past the last frame. Any reason returned makes the
// command exit with status 2.
std::optional<std::string> dvProblem(const DvCommandLine& o) {
    if (const char* why = streamgen::DvOptionsProblem(o)) return why;
    return jumpPastTheEnd(o.jumpsAsked, o.frames, "frames", "--frames");
}

int runDv(int argc, char** argv) {
    DvCommandLine o;
    // A value here is an exit status: 0 after --help, or 2 for a refused command line. No value
    // means the options are complete and the stream is to be written.
    if (const auto exit = readCommandLine("dv", kUsage, argc, argv, dvOptions(), o, {dvProblem}))
        return *exit;
    std::string error;
    // Exits 0 when WriteDvFile succeeds; otherwise prints the reason it left in error and exits 1.
    return reportWritten("dv", streamgen::WriteDvFile(o, o.out, &error), error);
}

// Runs during static initialisation, so "dv" is already in commands() when main looks up argv[1].
const streamgen::RegisterCommand kRegister("dv", &runDv, "raw DV (DIF) stream, 525/60 or 625/50");

}  // namespace
