// "streamgen pcm": writes 16-bit little-endian PCM of the test tone.
#include <cstdint>
#include <limits>
#include <string>

#include "CommandLine.h"
#include "PcmGenerator.h"
#include "StreamgenCommand.h"

namespace {

using namespace streamgen::cli;

constexpr const char* kUsage =
    "usage: streamgen pcm --out FILE [--rate HZ] [--channels 1|2] [--frames N] [--log LEVEL]\n"
    "  defaults: 48000 Hz, 2 channels, 48000 sample frames\n"
    "Exit status: 0 written, 1 the stream could not be made or written, 2 a refused command line.\n";

// The stream is made in memory: frames x channels x 2 bytes must not wrap.
constexpr int64_t kMaxFrames = std::numeric_limits<int64_t>::max() / (2 * 2);

// These defaults are the ones the usage text states: 48000 Hz, 2 channels and 48000 sample frames.
struct PcmCommandLine : CommandBasics {
    int rate = 48000;
    int channels = 2;
    int64_t frames = 48000;
};

int runPcm(int argc, char** argv) {
    using runsupport::numberOption;
    PcmCommandLine o;
    std::vector<runsupport::OptionRow<PcmCommandLine>> rows = {
        {"--rate", true, numberOption("--rate", &PcmCommandLine::rate, 1, std::numeric_limits<int>::max())},
        {"--channels", true, numberOption("--channels", &PcmCommandLine::channels, 1, 2)},
        {"--frames", true, numberOption<int64_t>("--frames", &PcmCommandLine::frames, 1, kMaxFrames)},
    };
    // Returns early with 0 for --help, or 2 for a refused option or a missing --out.
    if (const auto exit = readCommandLine("pcm", kUsage, argc, argv, std::move(rows), o)) return *exit;
    streamgen::PcmGenerator generator(o.rate, o.channels);
    // The whole tone is built in memory before it is written. For example, 48000 frames of 2
    // channels at 2 bytes each makes 192000 bytes. The kMaxFrames bound on --frames keeps frames ×
    // 4 within int64_t, so the size_t cast does not wrap.
    return writeStream("pcm", o.out, generator.next(static_cast<size_t>(o.frames)));
}

// Registered during static initialisation under the name main matches against argv[1].
const streamgen::RegisterCommand kRegister("pcm", &runPcm, "16-bit PCM test tone");

}  // namespace
