// "streamgen ts": writes an MPEG-2 transport stream file (HDV or plain MPEG-2 TS).
#include <cstdio>
#include <string>

#include "CliValues.h"
#include "StreamgenCommand.h"
#include "TsStreamGenerator.h"

namespace {

using namespace streamgen::cli;

constexpr const char* kUsage =
    "usage: streamgen ts --out FILE [options]\n"
    "  --preset NAME             picture size, rate and scan (default 1080i60):\n"
    "                            1080i60 1080i50 1080p30 1080p25 1080p24 720p60 720p50 720p30\n"
    "                            720p25 720p24 1920i60 480i60\n"
    "  --registration tshv|mtrm|none   HDV registration in the PMT (default tshv)\n"
    "  --no-nit                  PAT without the network PID entry\n"
    "  --packet 188|192          packet size; 192 adds the IEEE 1394 source packet header\n"
    "  --gops N                  number of GOPs (default 2)\n"
    "  --gop-length N            pictures per GOP (default 15 / 12 / 6 by rate)\n"
    "  --bitrate BPS             encoder average bit rate (default 2000000)\n"
    "  --no-audio                no MPEG audio stream\n"
    "  --audio-bitrate BPS       Layer II bit rate (default 384000)\n"
    "  --timecode HH:MM:SS:FF    time code of the first picture\n"
    "  --timecode-mode value|ones|absent\n"
    "  --rec YYYY-MM-DDTHH:MM:SS recording date and time of the first picture\n"
    "  --rec-mode value|ones|absent\n"
    "  --jump-timecode G=HH:MM:SS:FF   time code jumps at GOP G\n"
    "  --jump-rec G=YYYY-MM-DDTHH:MM:SS recording date/time jumps at GOP G\n"
    "  --mux-rate BPS            null packets up to this constant rate (default: none)\n"
    "  --pulldown N              TSHV 'D' pack pulldown kind (bits 2..0)\n"
    "  --progressive 0|1         TSHV 'D' pack progressive flag (default: the preset's scan)\n"
    "  --h-pack 0xNN             TSHV 'H' pack byte 8 (6: 24PA, 5: 25P, 3: 30P)\n"
    "  --repeat-first-field      repeat_first_field in every picture (720-line pulldown)\n";

bool parseRegistration(const char* text, streamgen::TsRegistration& r) {
    const std::string v = text;
    if (v == "tshv") r = streamgen::TsRegistration::Tshv;
    else if (v == "mtrm") r = streamgen::TsRegistration::Mtrm;
    else if (v == "none") r = streamgen::TsRegistration::None;
    else return false;
    return true;
}

int runTs(int argc, char** argv) {
    streamgen::TsStreamOptions options;
    std::string out;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "--no-nit" || arg == "--no-audio" || arg == "--repeat-first-field") {
            if (arg == "--no-nit") options.nitEntry = false;
            if (arg == "--no-audio") options.audio = false;
            if (arg == "--repeat-first-field") options.repeatFirstField = true;
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "streamgen ts: %s needs a value\n%s", arg.c_str(), kUsage);
            return 2;
        }
        const char* value = argv[++i];
        long long n = 0;
        bool ok = true;
        if (arg == "--out") out = value;
        else if (arg == "--preset") options.preset = value;
        else if (arg == "--registration") ok = parseRegistration(value, options.registration);
        else if (arg == "--packet") ok = parseNumber(value, n) && (options.packetSize = size_t(n), true);
        else if (arg == "--gops") ok = parseNumber(value, n) && (options.gops = int(n), true);
        else if (arg == "--gop-length") ok = parseNumber(value, n) && (options.gopLength = int(n), true);
        else if (arg == "--bitrate") ok = parseNumber(value, n) && n > 0 && (options.encodeBitRate = n, true);
        else if (arg == "--audio-bitrate") ok = parseNumber(value, n) && n > 0 && (options.audioBitRate = n, true);
        else if (arg == "--timecode") ok = parseTimecode(value, options.timecode);
        else if (arg == "--timecode-mode") ok = parseMode(value, options.timecodeMode);
        else if (arg == "--rec") ok = parseDateTime(value, options.recDateTime);
        else if (arg == "--rec-mode") ok = parseMode(value, options.recDateTimeMode);
        else if (arg == "--mux-rate") ok = parseNumber(value, n) && n >= 0 && (options.muxRate = uint64_t(n), true);
        else if (arg == "--pulldown") ok = parseNumber(value, n) && (options.pulldown = int(n), true);
        else if (arg == "--progressive") ok = parseNumber(value, n) && (options.progressive = n != 0, true);
        else if (arg == "--h-pack") ok = parseNumber(value, n) && n >= 0 && n <= 255 && (options.hPackCode = uint8_t(n), true);
        else if (arg == "--jump-timecode" || arg == "--jump-rec") {
            streamgen::TsJump jump;
            int64_t gop = 0;
            const char* rest = nullptr;
            ok = splitJump(value, gop, rest);
            jump.gop = static_cast<int>(gop);
            if (ok && arg == "--jump-timecode") ok = parseTimecode(rest, jump.timecode.emplace());
            if (ok && arg == "--jump-rec") ok = parseDateTime(rest, jump.recDateTime.emplace());
            if (ok) options.jumps.push_back(jump);
        } else {
            std::fprintf(stderr, "streamgen ts: unknown option %s\n%s", arg.c_str(), kUsage);
            return 2;
        }
        if (!ok) {
            std::fprintf(stderr, "streamgen ts: bad value for %s: %s\n", arg.c_str(), value);
            return 2;
        }
    }
    if (out.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string error;
    if (!streamgen::WriteTsFile(options, out, &error)) {
        std::fprintf(stderr, "streamgen ts: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

const streamgen::RegisterCommand kRegister("ts", &runTs, "MPEG-2 transport stream (HDV TSHV / MTRM or plain)");

}  // namespace
