/*
 * Any silencing condition yields zero peaks with updated set to 1; otherwise the statistics' peaks
 * pass through unchanged.
 */
#include "LevelMeterValues.h"

namespace decoder {

LevelMeterValues MeterValues(bool blueBack, float volume, bool playing, const PlayerStat& stat) {
    constexpr LevelMeterValues kSilent{0, 0, 1};
    if (blueBack || volume == 0.0f || !playing) return kSilent;
    return {stat.LeftPeak, stat.RightPeak, stat.LevelUpdated};
}

}  // namespace decoder
