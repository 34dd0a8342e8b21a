// Units of a simulated stream: the bytes of one sample as a device hands it downstream, with the
// time it is due on the source's own timeline and the frame it ends on (for the time code).
//   DV:     one DIF frame per unit, 29.97 or 25 per second by the header block's DSF bit.
//   HDV:    up to 32 transport packets per unit, paced by their PCRs, each sent as a 192-byte
//           packet (a 4-byte prefix, then the 188 bytes).
//   YUY2:   one frame of width x height x 2 bytes per unit at the frame rate.
//   MJPEG:  one JPEG image (SOI to EOI) per unit at the frame rate.
//   PCM:    10 ms of 16-bit samples per unit.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "SimByteSource.h"
#include "SimConfig.h"

namespace plat::devices::sim {

struct SimUnit {
    std::vector<uint8_t> bytes;
    int64_t mediaNs = 0;         // due time since the start of the source
    int64_t frame = 0;           // frames since the start of the source, counted at the time-code rate
    bool discontinuity = false;  // the timeline jumps here: pacing starts over
};

class SimUnitReader {
public:
    virtual ~SimUnitReader() = default;
    // False at the end of the source.
    virtual bool next(SimUnit& unit) = 0;
    // Back to the source's start.
    virtual bool rewind() = 0;
    // The source belongs to the 25/50 frames-per-second family (as far as it has been read).
    virtual bool is50Hz() const = 0;
};

std::unique_ptr<SimUnitReader> makeDvUnitReader(std::unique_ptr<SimByteSource> source);
std::unique_ptr<SimUnitReader> makeTsUnitReader(std::unique_ptr<SimByteSource> source, bool assume50Hz);
std::unique_ptr<SimUnitReader> makeRawFrameReader(std::unique_ptr<SimByteSource> source, size_t frameBytes,
                                                  double frameRate);
std::unique_ptr<SimUnitReader> makeJpegFrameReader(std::unique_ptr<SimByteSource> source, double frameRate);
std::unique_ptr<SimUnitReader> makePcmReader(std::unique_ptr<SimByteSource> source, int32_t sampleRate,
                                             int32_t channels);

// The reader for a device's kind.
std::unique_ptr<SimUnitReader> makeUnitReader(const SimDeviceConfig& config,
                                              std::unique_ptr<SimByteSource> source);

}  // namespace plat::devices::sim
