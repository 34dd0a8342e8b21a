// Level meter state machine.
#include "LevelMeterState.h"

#include <algorithm>
#include <iterator>

namespace app {
namespace {

// Band boundaries: band i runs from threshold i-1 up to threshold i and covers eight segments.
constexpr uint16_t BAND_THRESHOLDS[] = {131,  262,  524,   1048,  2064,  2916, 4128,
                                        5832, 8224, 11632, 16416, 23199, 32767};
static_assert(std::size(BAND_THRESHOLDS) == 13);
constexpr int SEGMENTS_PER_BAND = 8;

}  // namespace

int levelToSegment(uint16_t level) {
    if (level == 0) return 0;
    if (level < BAND_THRESHOLDS[0]) return 1;
    if (level >= METER_FULL_SCALE) return METER_TOP_SEGMENT;
    for (int band = 1; band < static_cast<int>(std::size(BAND_THRESHOLDS)); ++band) {
        const int low = BAND_THRESHOLDS[band - 1];
        const int high = BAND_THRESHOLDS[band];
        if (level >= high) continue;
        const int step = (high - low) / SEGMENTS_PER_BAND;
        const int k = std::min((level - low) / step, SEGMENTS_PER_BAND - 1);  // the last step takes the rest
        return SEGMENTS_PER_BAND * band - 6 + k;
    }
    return METER_TOP_SEGMENT;
}

std::optional<LevelMeterPicture> LevelMeterState::onLevels(uint16_t* left, uint16_t* right, uint8_t* updated,
                                                           uint32_t nowMs) {
    if (*updated != 1) return std::nullopt;
    uint16_t* const levels[2] = {left, right};
    LevelMeterPicture picture;
    for (int channel : {METER_LEFT, METER_RIGHT}) {
        const uint16_t level = *levels[channel];
        if (level > m_PeakHold[channel]) {
            m_PeakHold[channel] = level;
            m_HoldStart[channel] = nowMs;
        }
        if (level >= METER_FULL_SCALE) m_ClipTime[channel] = nowMs;

        picture.bar[channel] = levelToSegment(level);
        // Unsigned differences, so the 49-day wrap of the millisecond count does no harm.
        if (nowMs - m_HoldStart[channel] < HOLD_MS) {
            picture.peakMark[channel] = levelToSegment(m_PeakHold[channel]);
        } else {
            m_PeakHold[channel] = level;
            m_HoldStart[channel] = nowMs;
        }
        picture.clip[channel] = m_ClipTime[channel] && nowMs - *m_ClipTime[channel] < CLIP_MS;
    }
    *left >>= 1;
    *right >>= 1;
    *updated = 0;
    return picture;
}

}  // namespace app
