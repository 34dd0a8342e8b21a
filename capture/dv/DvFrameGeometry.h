// Size of a DV frame in the video system the device reports: 10 DIF sequences (525/60) or 12
// (625/50) of 150 blocks. All zero for an unknown system; no frame work is done then.
#pragma once

#include <cstdint>

namespace capture {

constexpr uint32_t kDifBlockBytes = 80;
constexpr uint32_t kDifBlocksPerSequence = 150;
constexpr uint32_t kDifSequenceBytes = kDifBlockBytes * kDifBlocksPerSequence;  // 12,000

struct DvFrameGeometry {
    uint32_t sequences = 0;  // DIF sequences per frame
    uint32_t blocks = 0;     // DIF blocks per frame
    uint32_t bytes = 0;      // bytes per frame

    bool valid() const { return sequences != 0; }

    // Video system as the device object reports it: 0 is 525/60, 1 is 625/50; any other value
    // gives the all-zero geometry.
    static constexpr DvFrameGeometry fromVideoSystem(int32_t system) {
        const uint32_t sequences = system == 0 ? 10 : system == 1 ? 12 : 0;
        return {sequences, sequences * kDifBlocksPerSequence, sequences * kDifSequenceBytes};
    }
};

}  // namespace capture
