// The stream decode-run pushes, cut into portions of 200 ms of stream time, as the capture thread
// hands the program the bytes that came in every 200 ms. A portion holds whole units (DV frames,
// transport packets, pictures); the separate PCM of the YUV and Motion-JPEG kinds is cut by the
// same time slots.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace decoderun {

constexpr double kPortionSeconds = 0.2;
// The separate PCM: 16-bit, 48 kHz, stereo.
constexpr size_t kPcmBytesPerSecond = 48000 * 2 * 2;

// Picture size and frame rate of a YUV or Motion-JPEG stream (the format the program hands over).
struct StreamShape {
    int width = 0;
    int height = 0;
    double rate = 0;
};

struct Portion {
    size_t slot = 0;  // the 200 ms slot of stream time the units start in
    size_t offset = 0;
    size_t length = 0;
    size_t pcmOffset = 0;
    size_t pcmLength = 0;
};

struct PortionPlan {
    std::vector<Portion> portions;  // in order; slots without any unit start have no portion
    double seconds = 0;             // stream time of the whole stream
    int pictureWidth = 0;           // 0 when the bytes do not tell
    int pictureHeight = 0;
};

// Cuts `stream` of a decoder stream kind (DecoderStreamType). Bytes that do not look like the kind
// are cut by the kind's nominal rate, so garbage still reaches the library. Bytes after the last
// whole unit go with the last portion; PCM past the end of the pictures is left out.
PortionPlan planPortions(int kind, std::span<const uint8_t> stream, size_t pcmBytes,
                         const StreamShape& shape);

// The stream time at which each picture's data starts, in stream order, on the same clock as the
// portions' slots: a unit's start for DV, YUV and Motion-JPEG, each video PES packet's place for a
// transport stream (whose rate may change part-way). Empty for a program stream.
std::vector<double> pictureStarts(int kind, std::span<const uint8_t> stream, const StreamShape& shape);

}  // namespace decoderun
