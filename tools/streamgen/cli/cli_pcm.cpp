// "streamgen pcm": writes 16-bit little-endian PCM of the test tone.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CliOutput.h"
#include "PcmGenerator.h"
#include "StreamgenCommand.h"

namespace {

constexpr const char* kUsage =
    "usage: streamgen pcm --out FILE [--rate HZ] [--channels 1|2] [--frames N]\n"
    "  defaults: 48000 Hz, 2 channels, 48000 sample frames\n";

int runPcm(int argc, char** argv) {
    const char* out = nullptr;
    int rate = 48000, channels = 2;
    long frames = 48000;
    for (int i = 1; i < argc; ++i) {
        const bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--out") && hasValue)
            out = argv[++i];
        else if (!std::strcmp(argv[i], "--rate") && hasValue)
            rate = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--channels") && hasValue)
            channels = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--frames") && hasValue)
            frames = std::atol(argv[++i]);
        else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    if (!out || rate <= 0 || frames <= 0 || (channels != 1 && channels != 2)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    streamgen::PcmGenerator generator(rate, channels);
    const auto pcm = generator.next(static_cast<size_t>(frames));
    return streamgen::cli::writeOutput(out, pcm);
}

const streamgen::RegisterCommand kRegister("pcm", &runPcm, "16-bit PCM test tone");

}  // namespace
