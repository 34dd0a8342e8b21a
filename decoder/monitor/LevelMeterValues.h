// What the level meter is shown each round: silence under blue back, when the sound is muted or
// the stream is not playing; else the peaks the audio thread released.
#pragma once

#include <cstdint>

#include "PlayerStat.h"

namespace decoder {

struct LevelMeterValues {
    uint16_t left = 0;
    uint16_t right = 0;
    uint8_t updated = 0;
    bool operator==(const LevelMeterValues&) const = default;
};

// `volume` is the audio render's volume (0 without audio render).
LevelMeterValues MeterValues(bool blueBack, float volume, bool playing, const PlayerStat& stat);

}  // namespace decoder
