// The null audio render: a clock paced by the pieces it is given.
#include "NULLAudioRender.h"

namespace UMC {

NULLAudioRender::NULLAudioRender(double startTime, plat::Clock& clock)
    : BasicAudioRender(clock), m_dStartTime(startTime) {}

NULLAudioRender::~NULLAudioRender() { NULLAudioRender::Close(); }

void NULLAudioRender::ResetClock() {
    std::lock_guard lock(m_ClockLock);
    m_llResumeCounter = 0;
    m_llAccumulated = 0;
    m_bPaused = true;
}

Status NULLAudioRender::Init(MediaReceiverParams* params) {
    const Status status = BasicAudioRender::Init(params);
    // The input buffer is fresh and the thread just started: only the clock needs resetting.
    ResetClock();
    return status;
}

Status NULLAudioRender::Reset() {
    ResetClock();
    return BasicAudioRender::Reset();
}

Status NULLAudioRender::Close() {
    ResetClock();
    return BasicAudioRender::Close();
}

double NULLAudioRender::GetTimeTick() {
    std::lock_guard lock(m_ClockLock);
    const int64_t ticks = m_bPaused ? m_llAccumulated : m_llAccumulated + (Counter() - m_llResumeCounter);
    return (static_cast<double>(ticks) / kCounterFrequency + m_dStartTime) * m_dSpeedFactor;
}

Status NULLAudioRender::Pause(bool pause) {
    std::lock_guard lock(m_ClockLock);
    if (pause && !m_bPaused) {
        m_llAccumulated += Counter() - m_llResumeCounter;
        m_bPaused = true;
    } else if (!pause && m_bPaused) {
        m_llResumeCounter = Counter();
        m_bPaused = false;
    }
    return UMC_OK;
}

Status NULLAudioRender::SendFrame(MediaData* in) {
    if (!in) return UMC_ERR_NULL_PTR;
    double start = 0, end = 0;
    in->GetTime(start, end);
    {
        // One step, so that nobody sees the clock moved but not yet running.
        std::lock_guard lock(m_ClockLock);
        // A clock that never ran starts at the first piece's time.
        if (m_llResumeCounter == 0 && m_llAccumulated == 0 && start != 0)
            m_llAccumulated = static_cast<int64_t>(static_cast<double>(kCounterFrequency) * start);
        if (m_bPaused) {
            m_llResumeCounter = Counter();
            m_bPaused = false;
        }
    }
    for (;;) {
        {
            std::lock_guard lock(m_ClockLock);
            if (m_bPaused) break;
        }
        if (GetTimeTick() >= end - 0.1) break;
        if (WaitForStop(kPollMs)) break;
    }
    return UMC_OK;
}

Status NULLAudioRender::SetParams(MediaReceiverParams* params, uint32_t trickFlag) {
    std::lock_guard lock(m_ClockLock);
    if (auto* p = KitCast<NULLAudioRenderParams>(params); p && p->dStartTime > 0)
        m_dStartTime = p->dStartTime;
    m_dSpeedFactor = 1.0;
    for (const auto& row : kNullClockSpeeds)
        if (row.trickFlag == trickFlag) m_dSpeedFactor = row.factor;
    return UMC_OK;
}

}  // namespace UMC
