// Size of a DV frame in the video system the device reports, from the table of DV profiles. All
// zero for an unknown system; no frame work is done then.
#pragma once

#include <cstdint>

#include "DvProfile.h"

namespace capture {

constexpr uint32_t kDifSequenceBytes = static_cast<uint32_t>(fmt::kDifSequenceBytes);

struct DvFrameGeometry {
    uint32_t sequences = 0;  // DIF sequences per frame
    uint32_t blocks = 0;     // DIF blocks per frame
    uint32_t bytes = 0;      // bytes per frame

    bool valid() const { return sequences != 0; }

    // Video system as the device object reports it: 0 is 525/60, 1 is 625/50; any other value
    // gives the all-zero geometry.
    static DvFrameGeometry fromVideoSystem(int32_t system) {
        const fmt::DvProfile* profile = fmt::DvProfileOfVideoSystem(system);
        if (!profile) return {};
        return {profile->sequences, profile->blocks(), profile->frameBytes};
    }
};

}  // namespace capture
