// The play speed that keeps a live preview between running dry and falling behind the capture:
// from the amount of live data waiting to be played that the stream kind is timed by.
#pragma once

#include <cstdint>
#include <optional>

namespace decoder {

// System types whose ring the adaptation watches.
constexpr int32_t kSystemTypeMpeg2Ts = 0x1000;
constexpr int32_t kSystemTypeDv = 0x10000000;
constexpr int32_t kSystemTypeMjpeg = 0x20000000;

// The new speed the tables ask for at `speed`, or none (no row matched, or a kind without
// adaptation). For MPEG-2 TS and DV `bufferedPrimary` is the least the stream had waiting (its ring
// and the splitter's queue) over the last second (BacklogFloor); the PCM ring's fill times
// Motion-JPEG with separate sound.
std::optional<double> AdaptedPlaySpeed(int32_t systemType, double speed, uint64_t bufferedPrimary,
                                       uint64_t bufferedSecondary);

}  // namespace decoder
