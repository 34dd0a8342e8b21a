// "streamgen dv": writes a raw DIF stream file.
#include <cstdint>
#include <optional>
#include <string>

#include "CliValues.h"
#include "DvStreamGenerator.h"
#include "StreamgenCommand.h"

namespace {

using namespace streamgen::cli;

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
    "  --take-frames N           a new take every N frames\n"
    "  --take-gap SECONDS        gap between takes (default 3600)\n"
    "  --jump-timecode F=HH:MM:SS:FF   time code jumps at frame F\n"
    "  --jump-rec F=YYYY-MM-DDTHH:MM:SS recording date/time jumps at frame F\n"
    "  --jump-speed F=0xNN       speed byte changes at frame F\n";

// AAUX source-control PC3: 0..255.
bool parseSpeed(const char* text, std::optional<uint8_t>& speed) {
    long long n = 0;
    if (!parseNumber(text, n) || n < 0 || n > 255) return false;
    speed = static_cast<uint8_t>(n);
    return true;
}

int runDv(int argc, char** argv) {
    using streamgen::DvJump;
    streamgen::DvStreamOptions o;
    ValueOptions options = {
        {"--system",
         [&](const char* v) {
             long long n = 0;
             if (!parseNumber(v, n) || (n != 525 && n != 625)) return false;
             o.system = n == 525 ? streamgen::DvSystem::System525_60 : streamgen::DvSystem::System625_50;
             return true;
         }},
        {"--rate", numberIn(INT32_MIN, INT32_MAX, [&](long long n) { o.audioRate = int(n); })},
        {"--bits", numberIn(INT32_MIN, INT32_MAX, [&](long long n) { o.audioBits = int(n); })},
        {"--frames", numberIn(1, INT64_MAX, [&](long long n) { o.frames = n; })},
        {"--speed", [&](const char* v) { return parseSpeed(v, o.speed); }},
        {"--take-frames", numberIn(0, INT64_MAX, [&](long long n) { o.takeFrames = n; })},
        {"--take-gap", numberIn(INT64_MIN, INT64_MAX, [&](long long n) { o.takeGapSeconds = n; })},
        {"--jump-speed", jumpAt(o.jumps, &DvJump::frame,
                                [](const char* rest, DvJump& j) { return parseSpeed(rest, j.speed); })},
    };
    addTimeOptions(options, o, &DvJump::frame);
    const Flags flags = {{"--wide", [&] { o.wide = true; }}};
    std::string out;
    if (const auto exit = parseOptions("dv", kUsage, argc, argv, out, flags, options)) return *exit;
    std::string error;
    return reportWritten("dv", streamgen::WriteDvFile(o, out, &error), error);
}

const streamgen::RegisterCommand kRegister("dv", &runDv, "raw DV (DIF) stream, 525/60 or 625/50");

}  // namespace
