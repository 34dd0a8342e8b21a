// "streamgen pcm": writes 16-bit little-endian PCM of the test tone.
#include <cstdint>
#include <string>

#include "CliValues.h"
#include "PcmGenerator.h"
#include "StreamgenCommand.h"

namespace {

using namespace streamgen::cli;

constexpr const char* kUsage =
    "usage: streamgen pcm --out FILE [--rate HZ] [--channels 1|2] [--frames N]\n"
    "  defaults: 48000 Hz, 2 channels, 48000 sample frames\n";

int runPcm(int argc, char** argv) {
    int rate = 48000, channels = 2;
    int64_t frames = 48000;
    const ValueOptions options = {
        {"--rate", numberIn(1, INT32_MAX, [&](long long n) { rate = int(n); })},
        {"--channels", numberIn(1, 2, [&](long long n) { channels = int(n); })},
        {"--frames", numberIn(1, INT64_MAX, [&](long long n) { frames = n; })},
    };
    std::string out;
    if (const auto exit = parseOptions("pcm", kUsage, argc, argv, out, {}, options)) return *exit;
    streamgen::PcmGenerator generator(rate, channels);
    return writeStream("pcm", out, generator.next(static_cast<size_t>(frames)));
}

const streamgen::RegisterCommand kRegister("pcm", &runPcm, "16-bit PCM test tone");

}  // namespace
