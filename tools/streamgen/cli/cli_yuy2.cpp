// "streamgen yuy2": writes uncompressed 4:2:2 (YUY2) pictures back to back.
#include <cstdint>
#include <limits>
#include <string>

#include "CliValues.h"
#include "CommandLine.h"
#include "StreamgenCommand.h"
#include "Yuy2Picture.h"

namespace {

using namespace streamgen::cli;

constexpr const char* kUsage =
    "usage: streamgen yuy2 --out FILE [--width W] [--height H] [--frames N] [--log LEVEL]\n"
    "  defaults: 720 x 480, 30 frames; W x H x 2 bytes per frame, W even, W and H up to 8192\n"
    "Exit status: 0 written, 1 the stream could not be made or written, 2 a refused command line.\n";

// These defaults are the ones the usage text states: 720 × 480 and 30 frames.
struct Yuy2CommandLine : CommandBasics {
    int width = 720;
    int height = 480;
    int frames = 30;
};

// Two pixels share one pair of colour samples: the width is even.
bool parseWidth(const char* text, int& width) {
    // decimal gives no value when the text cannot be read as a number up to kMaxPictureSide, and
    // the option is then refused.
    const auto n = decimal(text, kMaxPictureSide);
    // An odd or zero width is still stored, but the false return refuses the command line, so it
    // is never used. For example, 721 is refused and 720 is accepted.
    if (n) width = static_cast<int>(*n);
    return n && *n > 0 && *n % 2 == 0;
}

int runYuy2(int argc, char** argv) {
    using runsupport::numberOption;
    Yuy2CommandLine o;
    std::vector<runsupport::OptionRow<Yuy2CommandLine>> rows = {
        {"--width", true,
         notationOption("--width", "an even number from 2 to 8192", &Yuy2CommandLine::width, parseWidth)},
        {"--height", true, numberOption("--height", &Yuy2CommandLine::height, 1, kMaxPictureSide)},
        {"--frames", true,
         numberOption("--frames", &Yuy2CommandLine::frames, 1, std::numeric_limits<int>::max())},
    };
    // Returns early with 0 for --help, or 2 for a refused option or a missing --out.
    if (const auto exit = readCommandLine("yuy2", kUsage, argc, argv, std::move(rows), o)) return *exit;
    // All frames are built in memory before writing. For example, 720 × 480 × 2 is 691200 bytes
    // per frame, so 30 frames come to 20736000 bytes.
    return writeStream("yuy2", o.out, streamgen::MakeYuy2Frames(o.width, o.height, o.frames));
}

// Registered during static initialisation under the name main matches against argv[1].
const streamgen::RegisterCommand kRegister("yuy2", &runYuy2, "uncompressed 4:2:2 (YUY2) pictures");

}  // namespace
