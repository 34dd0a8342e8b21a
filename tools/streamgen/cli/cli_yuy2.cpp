// "streamgen yuy2": writes uncompressed 4:2:2 (YUY2) pictures back to back.
#include <cstdint>
#include <cstdio>
#include <string>

#include "CliValues.h"
#include "StreamgenCommand.h"
#include "Yuy2Picture.h"

namespace {

using namespace streamgen::cli;

constexpr const char* kUsage =
    "usage: streamgen yuy2 --out FILE [--width W] [--height H] [--frames N]\n"
    "  defaults: 720 x 480, 30 frames; W x H x 2 bytes per frame\n";

int runYuy2(int argc, char** argv) {
    int width = 720, height = 480, frames = 30;
    const ValueOptions options = {
        {"--width", numberIn(1, INT32_MAX, [&](long long n) { width = int(n); })},
        {"--height", numberIn(1, INT32_MAX, [&](long long n) { height = int(n); })},
        {"--frames", numberIn(1, INT32_MAX, [&](long long n) { frames = int(n); })},
    };
    std::string out;
    if (const auto exit = parseOptions("yuy2", kUsage, argc, argv, out, {}, options)) return *exit;
    const auto stream = streamgen::MakeYuy2Frames(width, height, frames);
    if (stream.empty()) {
        std::fputs(kUsage, stderr);  // an odd width
        return 2;
    }
    return writeStream("yuy2", out, stream);
}

const streamgen::RegisterCommand kRegister("yuy2", &runYuy2, "uncompressed 4:2:2 (YUY2) pictures");

}  // namespace
