// "streamgen mjpeg": writes a Motion-JPEG stream (pictures back to back).
#include <cstdint>
#include <string>

#include "CliValues.h"
#include "MjpegEncoder.h"
#include "StreamgenCommand.h"

namespace {

using namespace streamgen::cli;

constexpr const char* kUsage =
    "usage: streamgen mjpeg --out FILE [options]\n"
    "  --width W --height H   picture size (default 720 x 480)\n"
    "  --frames N             number of pictures (default 30)\n"
    "  --no-app0              leave out the JFIF APP0 segment\n"
    "  --no-dht               leave out the Huffman tables (the standard ones are used)\n"
    "  --qscale Q             quantiser 2..31 (default 4)\n";

int runMjpeg(int argc, char** argv) {
    streamgen::MjpegOptions o;
    int frames = 30;
    const ValueOptions options = {
        {"--width", numberIn(1, INT32_MAX, [&](long long n) { o.width = int(n); })},
        {"--height", numberIn(1, INT32_MAX, [&](long long n) { o.height = int(n); })},
        {"--frames", numberIn(1, INT32_MAX, [&](long long n) { frames = int(n); })},
        {"--qscale", numberIn(INT32_MIN, INT32_MAX, [&](long long n) { o.qscale = int(n); })},
    };
    const Flags flags = {
        {"--no-app0", [&] { o.app0 = false; }},
        {"--no-dht", [&] { o.dht = false; }},
    };
    std::string out;
    if (const auto exit = parseOptions("mjpeg", kUsage, argc, argv, out, flags, options)) return *exit;
    streamgen::MjpegEncoder encoder(o);
    const auto stream = encoder.encodeStream(frames);
    if (stream.empty()) return reportWritten("mjpeg", false, encoder.error());
    return writeStream("mjpeg", out, stream);
}

const streamgen::RegisterCommand kRegister("mjpeg", &runMjpeg,
                                           "Motion-JPEG pictures, with or without APP0 and DHT");

}  // namespace
