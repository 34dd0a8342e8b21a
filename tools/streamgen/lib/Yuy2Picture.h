// Uncompressed 4:2:2 pictures (packed YUY2: Y0 Cb Y1 Cr) for synthetic USB capture streams: the
// test picture, width x height x 2 bytes per frame, frames back to back.
#pragma once

#include <cstdint>
#include <vector>

namespace streamgen {

// `count` frames of the test picture; width must be even.
std::vector<uint8_t> MakeYuy2Frames(int width, int height, int count);

}  // namespace streamgen
