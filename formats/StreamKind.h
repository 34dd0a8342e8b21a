// The kinds of video stream a device delivers, as one table: the stream type code, the bit of
// the stream mask that admits it, the kind handed to the decoder, the extensions of its recording
// files, and whether its sound comes as a separate stream (the USB kinds, recorded to movies).
// The numbers mirror the shared codes of the capture interface.
#pragma once

#include <cstdint>

namespace fmt {

struct StreamKind {
    int32_t type;                    // stream type code
    int32_t maskBit;                 // stream mask bit
    int32_t decoderStreamType;       // decoder stream type code
    const char16_t* startExtension;  // of a recording started by name
    const char16_t* splitExtension;  // of a file that follows a split or a deferred opening
    bool separateAudio;              // video and sound arrive apart and are recorded to a movie
};

inline constexpr int32_t kStreamTypeDv = 0;
inline constexpr int32_t kStreamTypeMpeg2Ts = 1;
inline constexpr int32_t kStreamTypeYuv422 = 2;
inline constexpr int32_t kStreamTypeMjpeg = 3;

inline constexpr StreamKind kStreamKinds[] = {
    {kStreamTypeDv, 2, 2, u"dv", u"dv", false},
    {kStreamTypeMpeg2Ts, 1, 1, u"m2t", u"m2t", false},
    {kStreamTypeYuv422, 4, 3, u"yuv", u"mov", true},
    {kStreamTypeMjpeg, 8, 4, u"mov", u"mov", true},
};

// The kind of a stream type code; nothing for an unknown type.
const StreamKind* StreamKindOf(int32_t type);

// The mask bit a stream type needs; 0 (never excluded) for an unknown type.
int32_t StreamMaskBit(int32_t type);
// Whether a stream type's sound arrives separately (false for an unknown type).
bool HasSeparateAudio(int32_t type);

}  // namespace fmt
