// The level peaks' queue between the audio thread and the meter.
#include "LevelPeakQueue.h"

#include <algorithm>

#include "PlayerTiming.h"

namespace player {

void LevelPeakQueue::Queue(UMC::AudioRender& render, const UMC::AudioData& buffer, double bufferTime,
                           StatBlock& stat) {
    const player::LevelPeaks peaks = player::PeaksOf(buffer.GetDataPointer(), buffer.GetDataSize());
    const double heard = render.GetTime();
    if (heard > 0.0) {
        m_AudioDelay.store(render.GetDelay() + (bufferTime - heard) + m_UserOffset.load());
        std::lock_guard lock(m_PeakLock);
        if (!m_Peaks.empty() && bufferTime < m_Peaks.back().time) {
            // The sound's time went back (a looping tape, a new recording on the tape): the peaks
            // queued before can no longer be matched with the clock and would hold the queue up
            // for good. They are being played now: they go to the meter at once.
            uint16_t left = 0, right = 0;
            for (const PeakRecord& queued : m_Peaks) {
                left = std::max(left, queued.left);
                right = std::max(right, queued.right);
            }
            m_Peaks.clear();
            stat.Update([&](PlayerStat& s) {
                s.LeftPeak = std::max(s.LeftPeak, left);
                s.RightPeak = std::max(s.RightPeak, right);
            });
        }
        m_Peaks.push_back({peaks.left, peaks.right, bufferTime});
        stat.Update([](PlayerStat& s) { s.LevelUpdated = 1; });
    }
}

void LevelPeakQueue::Release(double bufferTime, StatBlock& stat) {
    std::lock_guard lock(m_PeakLock);
    if (!m_Peaks.empty() && m_Peaks.front().time + m_AudioDelay.load() < bufferTime) {
        // The peak is being heard now: it goes to the meter.
        const PeakRecord head = m_Peaks.front();
        m_Peaks.pop_front();
        stat.Update([&](PlayerStat& s) {
            s.LeftPeak = std::max(s.LeftPeak, head.left);
            s.RightPeak = std::max(s.RightPeak, head.right);
        });
        return;
    }
    if (!m_bPeakFlush.load()) return;
    while (!m_Peaks.empty() && m_Peaks.front().time > bufferTime) m_Peaks.pop_front();
    m_bPeakFlush.store(false);
}

void LevelPeakQueue::Clear() {
    std::lock_guard lock(m_PeakLock);
    m_Peaks.clear();
}

}  // namespace player
