// "streamgen ts": writes an MPEG-2 transport stream file (HDV or plain MPEG-2 TS).
#include <cstdint>
#include <string>

#include "CliValues.h"
#include "StreamgenCommand.h"
#include "TsStreamGenerator.h"
#include "TsVideoEncoder.h"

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
    if (v == "tshv")
        r = streamgen::TsRegistration::Tshv;
    else if (v == "mtrm")
        r = streamgen::TsRegistration::Mtrm;
    else if (v == "none")
        r = streamgen::TsRegistration::None;
    else
        return false;
    return true;
}

int runTs(int argc, char** argv) {
    streamgen::TsStreamOptions o;
    ValueOptions options = {
        {"--preset",
         [&](const char* v) {
             o.preset = v;
             return streamgen::FindTsVideoPreset(v) != nullptr;
         }},
        {"--registration", [&](const char* v) { return parseRegistration(v, o.registration); }},
        {"--packet", numberIn(188, 192, [&](long long n) { o.packetSize = size_t(n); })},
        {"--gops", numberIn(1, 100000, [&](long long n) { o.gops = int(n); })},
        {"--gop-length", numberIn(0, 60, [&](long long n) { o.gopLength = int(n); })},
        {"--bitrate", numberIn(1, INT32_MAX, [&](long long n) { o.encodeBitRate = n; })},
        {"--audio-bitrate", numberIn(1, INT32_MAX, [&](long long n) { o.audioBitRate = n; })},
        {"--mux-rate", numberIn(0, INT64_MAX, [&](long long n) { o.muxRate = uint64_t(n); })},
        {"--pulldown", numberIn(0, 7, [&](long long n) { o.pulldown = int(n); })},
        {"--progressive", numberIn(0, 1, [&](long long n) { o.progressive = n != 0; })},
        {"--h-pack", numberIn(0, 255, [&](long long n) { o.hPackCode = uint8_t(n); })},
    };
    addTimeOptions(options, o, &streamgen::TsJump::gop);
    const Flags flags = {
        {"--no-nit", [&] { o.nitEntry = false; }},
        {"--no-audio", [&] { o.audio = false; }},
        {"--repeat-first-field", [&] { o.repeatFirstField = true; }},
    };
    std::string out;
    if (const auto exit = parseOptions("ts", kUsage, argc, argv, out, flags, options)) return *exit;
    std::string error;
    return reportWritten("ts", streamgen::WriteTsFile(o, out, &error), error);
}

const streamgen::RegisterCommand kRegister("ts", &runTs,
                                           "MPEG-2 transport stream (HDV TSHV / MTRM or plain)");

}  // namespace
