// The two-channel level meter's state machine, run from the decoder's level callback about ten
// times a second: each channel's peak becomes a bar of 0 to 98 segments on a scale of 12 bands,
// the highest level is held as a mark for 500 ms, a full-scale level shows a clip mark for 1000 ms,
// and the peaks handed in are halved so that they decay between measurements.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace app {

inline constexpr int METER_TOP_SEGMENT = 98;
inline constexpr uint16_t METER_FULL_SCALE = 32767;

// A 16-bit level as a segment 0..98.
int levelToSegment(uint16_t level);

enum MeterChannel { METER_LEFT = 0, METER_RIGHT = 1 };

// What one call draws, per channel.
struct LevelMeterPicture {
    std::array<int, 2> bar{};             // segments of the bar
    std::array<int, 2> peakMark{-1, -1};  // segment of the held peak; -1 draws no mark
    std::array<bool, 2> clip{};           // the red clip mark
    bool operator==(const LevelMeterPicture&) const = default;
};

// Not thread-safe: one thread (the decoder's monitor thread) runs it.
class LevelMeterState {
public:
    static constexpr uint32_t HOLD_MS = 500;
    static constexpr uint32_t CLIP_MS = 1000;

    // One callback: when *updated is 1, the picture to draw at `nowMs` (a wrapping millisecond
    // count); both peaks are then halved and *updated cleared. Any other flag draws nothing and
    // leaves the three values as they are.
    std::optional<LevelMeterPicture> onLevels(uint16_t* left, uint16_t* right, uint8_t* updated,
                                              uint32_t nowMs);

private:
    std::array<uint16_t, 2> m_PeakHold{};
    std::array<uint32_t, 2> m_HoldStart{};
    // Unset until the channel first reaches full scale, so a clock that starts near 0 (or has
    // just wrapped) shows no clip that never happened.
    std::array<std::optional<uint32_t>, 2> m_ClipTime{};
};

}  // namespace app
