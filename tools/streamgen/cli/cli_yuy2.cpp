// "streamgen yuy2": writes uncompressed 4:2:2 (YUY2) pictures back to back.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CliOutput.h"
#include "StreamgenCommand.h"
#include "Yuy2Picture.h"

namespace {

constexpr const char* kUsage =
    "usage: streamgen yuy2 --out FILE [--width W] [--height H] [--frames N]\n"
    "  defaults: 720 x 480, 30 frames; W x H x 2 bytes per frame\n";

int runYuy2(int argc, char** argv) {
    const char* out = nullptr;
    int width = 720, height = 480, frames = 30;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--out") && hasValue)
            out = argv[++i];
        else if (!std::strcmp(argv[i], "--width") && hasValue)
            width = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--height") && hasValue)
            height = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--frames") && hasValue)
            frames = std::atoi(argv[++i]);
        else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    const auto stream = out ? streamgen::MakeYuy2Frames(width, height, frames) : std::vector<uint8_t>{};
    if (stream.empty()) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    return streamgen::cli::writeOutput(out, stream);
}

const streamgen::RegisterCommand kRegister("yuy2", &runYuy2, "uncompressed 4:2:2 (YUY2) pictures");

}  // namespace
