// Rows are tried in order; the first that matches gives the new speed.
#include "PlaySpeedAdaptation.h"

#include <span>

namespace decoder {
namespace {

enum class Compare { AtLeast, AtMost, Below, Above };
enum class SpeedNow { Any, Faster, Slower };  // than 1.0

struct SpeedRow {
    Compare compare;
    uint64_t bound;
    SpeedNow speedNow;
    double newSpeed;
};

// The bounds hold the stream's backlog at 0.05 to 0.15 s (DV carries 3.6 MB a second, HDV about
// 3.1): a live preview should show what the time code shows. Bounds ten times these kept 0.55 to
// 1.4 s waiting on purpose, and steps of at most 1% every 10 s never took such a lag back.
constexpr SpeedRow kStreamRingRows[] = {
    {Compare::AtLeast, 600'000, SpeedNow::Any, 1.01},    // 0.17 s of DV
    {Compare::AtLeast, 500'000, SpeedNow::Any, 1.005},   // 0.14 s
    {Compare::AtMost, 100'000, SpeedNow::Any, 0.99},     // 0.03 s
    {Compare::AtMost, 200'000, SpeedNow::Any, 0.995},    // 0.06 s
    {Compare::Below, 400'000, SpeedNow::Faster, 0.999},  // 0.11 s
    {Compare::Above, 300'000, SpeedNow::Slower, 1.001},  // 0.08 s
};

constexpr SpeedRow kPcmRingRows[] = {
    {Compare::AtLeast, 110'000, SpeedNow::Any, 1.01}, {Compare::AtLeast, 90'000, SpeedNow::Any, 1.005},
    {Compare::AtLeast, 70'000, SpeedNow::Any, 1.001}, {Compare::AtMost, 10'000, SpeedNow::Any, 0.99},
    {Compare::AtMost, 30'000, SpeedNow::Any, 0.995},  {Compare::AtMost, 50'000, SpeedNow::Any, 0.999},
};

bool Matches(const SpeedRow& row, double speed, uint64_t buffered) {
    if (row.speedNow == SpeedNow::Faster && !(speed > 1.0)) return false;
    if (row.speedNow == SpeedNow::Slower && !(speed < 1.0)) return false;
    switch (row.compare) {
        case Compare::AtLeast:
            return buffered >= row.bound;
        case Compare::AtMost:
            return buffered <= row.bound;
        case Compare::Below:
            return buffered < row.bound;
        case Compare::Above:
            return buffered > row.bound;
    }
    return false;
}

std::optional<double> FirstMatch(std::span<const SpeedRow> rows, double speed, uint64_t buffered) {
    for (const SpeedRow& row : rows)
        if (Matches(row, speed, buffered)) return row.newSpeed;
    return std::nullopt;
}

}  // namespace

std::optional<double> AdaptedPlaySpeed(int32_t systemType, double speed, uint64_t bufferedPrimary,
                                       uint64_t bufferedSecondary) {
    switch (systemType) {
        case kSystemTypeMpeg2Ts:
        case kSystemTypeDv:
            return FirstMatch(kStreamRingRows, speed, bufferedPrimary);
        case kSystemTypeMjpeg:
            return FirstMatch(kPcmRingRows, speed, bufferedSecondary);
        default:
            return std::nullopt;  // packed YUV and the rest are not adapted
    }
}

}  // namespace decoder
