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
    "  defaults: 720 x 480, 30 frames; W x H x 2 bytes per frame, W even\n";

int runYuy2(int argc, char** argv) {
    int width = 720, height = 480, frames = 30;
    const ValueOptions options = {
        // Two pixels share one pair of colour samples: the width is even.
        {"--width",
         [&](const char* v) {
             const auto n = plat::parseNumber<int>(v, 2, INT32_MAX - 1);
             if (n && *n % 2 == 0) width = *n;
             return n && *n % 2 == 0;
         }},
        {"--height", numberIn(1, INT32_MAX, [&](long long n) { height = int(n); })},
        {"--frames", numberIn(1, INT32_MAX, [&](long long n) { frames = int(n); })},
    };
    std::string out;
    if (const auto exit = parseOptions("yuy2", kUsage, argc, argv, out, {}, options)) return *exit;
    return writeStream("yuy2", out, streamgen::MakeYuy2Frames(width, height, frames));
}

const streamgen::RegisterCommand kRegister("yuy2", &runYuy2, "uncompressed 4:2:2 (YUY2) pictures");

}  // namespace
