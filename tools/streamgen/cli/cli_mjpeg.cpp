// "streamgen mjpeg": writes a Motion-JPEG stream (pictures back to back).
#include <cstdint>
#include <limits>
#include <string>

#include "CliValues.h"
#include "CommandLine.h"
#include "MjpegEncoder.h"
#include "StreamgenCommand.h"

namespace {

using namespace streamgen::cli;

constexpr const char* kUsage =
    "usage: streamgen mjpeg --out FILE [options]\n"
    "  --width W --height H   picture size, up to 8192 (default 720 x 480)\n"
    "  --frames N             number of pictures (default 30)\n"
    "  --no-app0              leave out the JFIF APP0 segment\n"
    "  --no-dht               leave out the Huffman tables (the standard ones are used)\n"
    "  --qscale Q             quantiser 2..31 (default 4)\n"
    "  --log LEVEL            what the platform log prints to stderr: error, warning, info or debug\n"
    "                         (default warning)\n"
    "Exit status: 0 written, 1 the stream could not be made or written, 2 a refused command line.\n";

// frames is kept outside MjpegOptions because it goes to encodeStream, not to the encoder's
// constructor. The default of 30 matches the usage text.
struct MjpegCommandLine : CommandBasics, streamgen::MjpegOptions {
    int frames = 30;
};

// Builds the setter for a --no-... flag. It ignores the value text and the error string, clears
// the chosen MjpegOptions member, and never fails.
template <bool streamgen::MjpegOptions::*Member>
runsupport::OptionSetter<MjpegCommandLine> leaveOut() {
    return [](MjpegCommandLine& o, const char*, std::string&) {
        o.*Member = false;
        return true;
    };
}

int runMjpeg(int argc, char** argv) {
    using runsupport::numberOption;
    MjpegCommandLine o;
    std::vector<runsupport::OptionRow<MjpegCommandLine>> rows = {
        {"--width", true, numberOption("--width", &MjpegCommandLine::width, 1, kMaxPictureSide)},
        {"--height", true, numberOption("--height", &MjpegCommandLine::height, 1, kMaxPictureSide)},
        {"--frames", true,
         numberOption("--frames", &MjpegCommandLine::frames, 1, std::numeric_limits<int>::max())},
        {"--qscale", true, numberOption("--qscale", &MjpegCommandLine::qscale, 2, 31)},
        {"--no-app0", false, leaveOut<&streamgen::MjpegOptions::app0>()},
        {"--no-dht", false, leaveOut<&streamgen::MjpegOptions::dht>()},
    };
    // rows is not used again, so it is moved into readCommandLine.
    if (const auto exit = readCommandLine("mjpeg", kUsage, argc, argv, std::move(rows), o)) return *exit;
    streamgen::MjpegEncoder encoder(o);
    const auto stream = encoder.encodeStream(o.frames);
    // An empty stream counts as a failure. The reason comes from the encoder, and the command
    // exits 1 without creating the output file.
    if (stream.empty()) return reportWritten("mjpeg", false, encoder.error());
    return writeStream("mjpeg", o.out, stream);
}

// Registered during static initialisation under the name main matches against argv[1].
const streamgen::RegisterCommand kRegister("mjpeg", &runMjpeg,
                                           "Motion-JPEG pictures, with or without APP0 and DHT");

}  // namespace
