// Video DIF blocks for synthetic DV: the test picture compressed by libavcodec's DV encoder
// (4:1:1 for 525/60, 4:2:0 for 625/50, as IEC 61834 consumer DV).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DvAudioShuffle.h"

namespace streamgen {

class DvVideoEncoder {
public:
    // One whole DIF frame as the encoder wrote it, of which the caller keeps the video blocks.
    // Empty, with *error set, when the encoder is missing or fails.
    static std::vector<uint8_t> encodeTestPicture(DvSystem system, std::string* error);
};

}  // namespace streamgen
