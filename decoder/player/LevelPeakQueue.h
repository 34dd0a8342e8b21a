// The sound level's peaks on their way to the meter: the audio thread queues the peaks of each
// piece it hands the render, with the piece's time, and a peak reaches the statistics when the
// render plays it. Also the sound's delay, as the audio thread measured it last.
//
// Threads: Queue and Release run on the audio thread; Clear and the accessors on any.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

#include "AudioRender.h"
#include "PlayerStatBlock.h"

namespace player {

class LevelPeakQueue {
public:
    // The peaks of `buffer`, just handed to `render`, to be heard at `bufferTime`.
    void Queue(UMC::AudioRender& render, const UMC::AudioData& buffer, double bufferTime, StatBlock& stat);
    // The oldest peak goes to the meter once it is heard; a flush request drops the peaks not yet
    // due at `bufferTime`.
    void Release(double bufferTime, StatBlock& stat);
    void Clear();

    double AudioDelay() const { return m_AudioDelay.load(); }
    double UserOffset() const { return m_UserOffset.load(); }
    void SetUserOffset(double seconds) { m_UserOffset.store(seconds); }
    void RequestFlush() { m_bPeakFlush.store(true); }
    bool FlushRequested() const { return m_bPeakFlush.load(); }

private:
    struct PeakRecord {
        uint16_t left;
        uint16_t right;
        double time;
    };

    std::atomic<double> m_AudioDelay{0.0};
    std::atomic<double> m_UserOffset{0.0};
    std::atomic<bool> m_bPeakFlush{false};
    std::mutex m_PeakLock;           // guards m_Peaks
    std::deque<PeakRecord> m_Peaks;  // oldest first
};

}  // namespace player
