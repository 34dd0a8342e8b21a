// "streamgen mjpeg": writes a Motion-JPEG stream (pictures back to back).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CliOutput.h"
#include "MjpegEncoder.h"
#include "StreamgenCommand.h"

namespace {

constexpr const char* kUsage =
    "usage: streamgen mjpeg --out FILE [options]\n"
    "  --width W --height H   picture size (default 720 x 480)\n"
    "  --frames N             number of pictures (default 30)\n"
    "  --no-app0              leave out the JFIF APP0 segment\n"
    "  --no-dht               leave out the Huffman tables (the standard ones are used)\n"
    "  --qscale Q             quantiser 2..31 (default 4)\n";

int runMjpeg(int argc, char** argv) {
    streamgen::MjpegOptions options;
    const char* out = nullptr;
    int frames = 30;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--out") && hasValue)
            out = argv[++i];
        else if (!std::strcmp(argv[i], "--width") && hasValue)
            options.width = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--height") && hasValue)
            options.height = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--frames") && hasValue)
            frames = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--qscale") && hasValue)
            options.qscale = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--no-app0"))
            options.app0 = false;
        else if (!std::strcmp(argv[i], "--no-dht"))
            options.dht = false;
        else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (!out || frames <= 0 || options.width <= 0 || options.height <= 0) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    streamgen::MjpegEncoder encoder(options);
    const auto stream = encoder.encodeStream(frames);
    if (stream.empty()) {
        std::fprintf(stderr, "streamgen mjpeg: %s\n", encoder.error().c_str());
        return 1;
    }
    return streamgen::cli::writeOutput(out, stream);
}

const streamgen::RegisterCommand kRegister("mjpeg", &runMjpeg,
                                           "Motion-JPEG pictures, with or without APP0 and DHT");

}  // namespace
