// "streamgen dv": writes a raw DIF stream file.
#include <cstdio>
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

int runDv(int argc, char** argv) {
    streamgen::DvStreamOptions options;
    std::string out;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--wide") {
            options.wide = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "streamgen dv: %s needs a value\n%s", arg.c_str(), kUsage);
            return 2;
        }
        const char* value = argv[++i];
        long long n = 0;
        bool ok = true;
        if (arg == "--out")
            out = value;
        else if (arg == "--system") {
            ok = parseNumber(value, n) && (n == 525 || n == 625);
            options.system = n == 525 ? streamgen::DvSystem::System525_60 : streamgen::DvSystem::System625_50;
        } else if (arg == "--rate")
            ok = parseNumber(value, n) && (options.audioRate = int(n), true);
        else if (arg == "--bits")
            ok = parseNumber(value, n) && (options.audioBits = int(n), true);
        else if (arg == "--frames")
            ok = parseNumber(value, n) && n >= 0 && (options.frames = n, true);
        else if (arg == "--timecode")
            ok = parseTimecode(value, options.timecode);
        else if (arg == "--timecode-mode")
            ok = parseMode(value, options.timecodeMode);
        else if (arg == "--rec")
            ok = parseDateTime(value, options.recDateTime);
        else if (arg == "--rec-mode")
            ok = parseMode(value, options.recDateTimeMode);
        else if (arg == "--speed")
            ok = parseNumber(value, n) && n >= 0 && n <= 255 && (options.speed = uint8_t(n), true);
        else if (arg == "--take-frames")
            ok = parseNumber(value, n) && n >= 0 && (options.takeFrames = n, true);
        else if (arg == "--take-gap")
            ok = parseNumber(value, n) && (options.takeGapSeconds = n, true);
        else if (arg == "--jump-timecode" || arg == "--jump-rec" || arg == "--jump-speed") {
            streamgen::DvJump jump;
            const char* rest = nullptr;
            ok = splitJump(value, jump.frame, rest);
            if (ok && arg == "--jump-timecode") ok = parseTimecode(rest, jump.timecode.emplace());
            if (ok && arg == "--jump-rec") ok = parseDateTime(rest, jump.recDateTime.emplace());
            if (ok && arg == "--jump-speed")
                ok = parseNumber(rest, n) && n >= 0 && n <= 255 && (jump.speed = uint8_t(n), true);
            if (ok) options.jumps.push_back(jump);
        } else {
            std::fprintf(stderr, "streamgen dv: unknown option %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
        if (!ok) {
            std::fprintf(stderr, "streamgen dv: bad value for %s: %s\n", arg.c_str(), value);
            return 2;
        }
    }
    if (out.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string error;
    if (!streamgen::WriteDvFile(options, out, &error)) {
        std::fprintf(stderr, "streamgen dv: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

const streamgen::RegisterCommand kRegister("dv", &runDv, "raw DV (DIF) stream, 525/60 or 625/50");

}  // namespace
