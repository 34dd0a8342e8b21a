// What the DV analysis keeps between polls, beside the shared format record
// (StreamFormatState). Owned by the engine next to that record and guarded like it; reset with
// it by a detection reset.
#pragma once

#include <cstdint>

namespace capture {

// Bits of DvPackBits.
constexpr uint16_t kDvPackVaux = 0x1;  // a VAUX block gave both VAUX packs
constexpr uint16_t kDvPackAaux = 0x2;  // an AAUX source pack was read
constexpr uint16_t kDvPacksComplete = 0x3;

struct DvAnalysisState {
    int32_t complete = 0;   // 1 once DetectDvFormat has seen both pack kinds
    uint16_t packBits = 0;  // DvPackBits
    // Values last posted as CAPN_VIDEO_BITRATE and CAPN_AUDIO_BITRATE (0: none yet), so that each
    // is posted only when it changes.
    int32_t videoBitrate = 0;
    int32_t audioBitrate = 0;

    void reset() { *this = DvAnalysisState{}; }
};

}  // namespace capture
