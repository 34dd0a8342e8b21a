// Which track type and stream type a container's stream is: one row per libavcodec codec the
// decoder table serves, and rows by sample-entry tag for what libavformat does not map itself.
#pragma once

#include <cstdint>
#include <span>

extern "C" {
#include <libavcodec/codec_id.h>
}

#include "Splitter.h"

namespace UMC {

struct ContainerTrackKind {
    AVCodecID codec;
    uint32_t trackType;
    int32_t codingType;   // a VideoStreamType or AudioStreamType value
    int32_t colorFormat;  // video only
};

// A sample entry libavformat leaves without a codec or a pixel layout, by its four-character code.
struct ContainerTagKind {
    uint32_t tag;  // as libavformat stores it (first character in the low byte)
    ContainerTrackKind kind;
};

constexpr uint32_t FourCC(char a, char b, char c, char d) {
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 |
           uint32_t(uint8_t(d)) << 24;
}

// The row of a codec; null for a codec nothing decodes here.
const ContainerTrackKind* FindContainerTrackKind(AVCodecID codec);

}  // namespace UMC

namespace UMC {

// Uncompressed packed 4:2:2 video (YUY2).
const ContainerTrackKind& PackedYuy2Kind();

}  // namespace UMC
