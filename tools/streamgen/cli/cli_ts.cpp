// "streamgen ts": writes an MPEG-2 transport stream file (HDV or plain MPEG-2 TS).
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "CliValues.h"
#include "CommandLine.h"
#include "StreamgenCommand.h"
#include "TsStreamGenerator.h"
#include "TsVideoEncoder.h"

namespace {

using namespace streamgen::cli;

// Printed to stdout on --help or -h. The preset names and audio rates listed here must stay in
// step with FindTsVideoPreset and kAudioBitRates, or the help will offer values that get refused.
constexpr const char* kUsage =
    "usage: streamgen ts --out FILE [options]\n"
    "  --preset NAME             picture size, rate and scan (default 1080i60):\n"
    "                            1080i60 1080i50 1080p30 1080p25 1080p24 720p60 720p50 720p30\n"
    "                            720p25 720p24 1920i60 480i60\n"
    "  --registration tshv|mtrm|none   HDV registration in the PMT (default tshv)\n"
    "  --no-nit                  PAT without the network PID entry\n"
    "  --packet 188|192          packet size; 192 adds the IEEE 1394 source packet header\n"
    "  --gops N                  number of GOPs, up to 100000 (default 2)\n"
    "  --gop-length N            pictures per GOP, up to 60 (default 15 / 12 / 6 by rate)\n"
    "  --bitrate BPS             encoder average bit rate (default 2000000)\n"
    "  --no-audio                no MPEG audio stream\n"
    "  --audio-bitrate BPS       Layer II bit rate: 32000 48000 56000 64000 80000 96000 112000\n"
    "                            128000 160000 192000 224000 256000 320000 384000 (the default)\n"
    "  --timecode HH:MM:SS:FF    time code of the first picture\n"
    "  --timecode-mode value|ones|absent\n"
    "  --rec YYYY-MM-DDTHH:MM:SS recording date and time of the first picture\n"
    "  --rec-mode value|ones|absent\n"
    "  --jump-timecode G=HH:MM:SS:FF   time code jumps at GOP G\n"
    "  --jump-rec G=YYYY-MM-DDTHH:MM:SS recording date/time jumps at GOP G\n"
    "  --mux-rate BPS            null packets up to this constant rate, at most 400000000\n"
    "                            (default: none)\n"
    "  --pulldown N              TSHV 'D' pack pulldown kind (bits 2..0)\n"
    "  --progressive 0|1         TSHV 'D' pack progressive flag (default: the preset's scan)\n"
    "  --h-pack 0xNN             TSHV 'H' pack byte 8 (6: 24PA, 5: 25P, 3: 30P)\n"
    "  --repeat-first-field      repeat_first_field in every picture (720-line pulldown)\n"
    "  --log LEVEL               what the platform log prints to stderr: error, warning, info\n"
    "                            or debug (default warning)\n"
    "Exit status: 0 written, 1 the stream could not be made or written, 2 a refused command line.\n";

// Options are written straight into the inherited TsStreamOptions fields, so an option left out
// keeps that struct's default.
struct TsCommandLine : CommandBasics, streamgen::TsStreamOptions {
    // Jump requests are collected while parsing. tsProblem checks them against gops only once
    // every option is read, so the order on the command line does not matter.
    std::vector<JumpAsked> jumpsAsked;
};

constexpr std::array<Choice<streamgen::TsRegistration>, 3> kRegistrations{
    {{"tshv", streamgen::TsRegistration::Tshv},
     {"mtrm", streamgen::TsRegistration::Mtrm},
     {"none", streamgen::TsRegistration::None}}};
// Stored as size_t because the choice sets TsStreamOptions::packetSize directly. 192 is the only
// other size allowed besides 188.
constexpr std::array<Choice<size_t>, 2> kPacketSizes{{{"188", 188}, {"192", 192}}};
// The choices are std::optional<bool>, so choosing 0 stores a present false. That differs from
// leaving --progressive out, which keeps the field's own value.
constexpr std::array<Choice<std::optional<bool>>, 2> kProgressive{{{"0", false}, {"1", true}}};
// The bit rates of MPEG-1 Layer II at 48 kHz.
constexpr std::array<Choice<int64_t>, 14> kAudioBitRates{{{"32000", 32000},
                                                          {"48000", 48000},
                                                          {"56000", 56000},
                                                          {"64000", 64000},
                                                          {"80000", 80000},
                                                          {"96000", 96000},
                                                          {"112000", 112000},
                                                          {"128000", 128000},
                                                          {"160000", 160000},
                                                          {"192000", 192000},
                                                          {"224000", 224000},
                                                          {"256000", 256000},
                                                          {"320000", 320000},
                                                          {"384000", 384000}}};
// The upper bounds for --gops and --gop-length, matching the limits the usage text states.
constexpr int kMaxGops = 100000;
constexpr int kMaxGopLength = 60;
// An IEEE 1394 bus at its fastest (S400); the null packets up to the rate are made in memory.
constexpr uint64_t kMaxMuxRate = 400000000;

// Stores the text even when no preset has that name. The false return then refuses the command
// line with exit 2, so the stored name is never used.
bool parsePreset(const char* text, std::string& preset) {
    preset = text;
    return streamgen::FindTsVideoPreset(text) != nullptr;
}

// Builds the setter for a flag option. It ignores the value text and the error string, sets the
// chosen TsStreamOptions member to value, and never fails.
template <bool streamgen::TsStreamOptions::*Member>
runsupport::OptionSetter<TsCommandLine> setTo(bool value) {
    return [value](TsCommandLine& o, const char*, std::string&) {
        o.*Member = value;
        return true;
    };
}

// Only ts's own rows are listed here. readCommandLine appends --help, -h, --out and --log.
std::vector<runsupport::OptionRow<TsCommandLine>> tsOptions() {
    using runsupport::numberOption;
    using streamgen::TsStreamOptions;
    // The field is int64_t, but --bitrate is capped at the int32_t maximum, 2147483647.
    constexpr int64_t kMaxBitRate = std::numeric_limits<int32_t>::max();
    std::vector<runsupport::OptionRow<TsCommandLine>> rows = {
        {"--preset", true,
         notationOption("--preset", "a preset the help lists, such as 1080i60", &TsCommandLine::preset,
                        parsePreset)},
        {"--registration", true,
         choiceOption("--registration", "tshv, mtrm or none", &TsCommandLine::registration, kRegistrations)},
        {"--no-nit", false, setTo<&TsStreamOptions::nitEntry>(false)},
        {"--packet", true, choiceOption("--packet", "188 or 192", &TsCommandLine::packetSize, kPacketSizes)},
        {"--gops", true, numberOption("--gops", &TsCommandLine::gops, 1, kMaxGops)},
        {"--gop-length", true, numberOption("--gop-length", &TsCommandLine::gopLength, 1, kMaxGopLength)},
        {"--bitrate", true,
         numberOption<int64_t>("--bitrate", &TsCommandLine::encodeBitRate, 1, kMaxBitRate)},
        {"--no-audio", false, setTo<&TsStreamOptions::audio>(false)},
        {"--audio-bitrate", true,
         choiceOption("--audio-bitrate", "a Layer II bit rate from 32000 to 384000 (see --help)",
                      &TsCommandLine::audioBitRate, kAudioBitRates)},
        {"--mux-rate", true, numberOption<uint64_t>("--mux-rate", &TsCommandLine::muxRate, 0, kMaxMuxRate)},
        {"--pulldown", true, numberOption("--pulldown", &TsCommandLine::pulldown, 0, 7)},
        {"--progressive", true,
         choiceOption("--progressive", "0 or 1", &TsCommandLine::progressive, kProgressive)},
        {"--h-pack", true,
         notationOption("--h-pack", "a byte, 0x00 to 0xFF", &TsCommandLine::hPackCode, parseByte)},
        {"--repeat-first-field", false, setTo<&TsStreamOptions::repeatFirstField>(true)},
    };
    // Adds the time-code and recording-date rows shared with dv. Jumps are keyed by TsJump::gop,
    // with "G" as the label in the notation.
    const auto time = timeOptions<TsCommandLine>(&streamgen::TsJump::gop, "G");
    rows.insert(rows.end(), time.begin(), time.end());
    return rows;
}

// Runs only after parsing succeeds and --out is set. The reason from TsOptionsProblem comes first,
// then any jump at or past the GOP count. A reason makes the command exit 2.
std::optional<std::string> tsProblem(const TsCommandLine& o) {
    if (const char* why = streamgen::TsOptionsProblem(o)) return why;
    return jumpPastTheEnd(o.jumpsAsked, o.gops, "GOPs", "--gops");
}

int runTs(int argc, char** argv) {
    TsCommandLine o;
    // A value here is an exit status, 0 after --help or 2 for a refused command line. No value
    // means the stream is to be written.
    if (const auto exit = readCommandLine("ts", kUsage, argc, argv, tsOptions(), o, {tsProblem}))
        return *exit;
    std::string error;
    // Exits 0 when WriteTsFile succeeds; otherwise prints the reason it left in error and exits 1.
    return reportWritten("ts", streamgen::WriteTsFile(o, o.out, &error), error);
}

// Registered during static initialisation under the name main matches against argv[1].
const streamgen::RegisterCommand kRegister("ts", &runTs,
                                           "MPEG-2 transport stream (HDV TSHV / MTRM or plain)");

}  // namespace
