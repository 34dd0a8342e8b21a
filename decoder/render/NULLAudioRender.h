// The device-less audio render: plays nothing and keeps a clock from the performance counter,
// paced by the pieces it is given. The player also uses one, never initialised, as its clock when
// a stream has no audio.
#pragma once

#include <mutex>

#include "BasicAudioRender.h"

namespace UMC {

class NULLAudioRenderParams : public AudioRenderParams {
    UMC_CLASS_IDENTITY(NULLAudioRenderParams, AudioRenderParams)
public:
    explicit NULLAudioRenderParams(double startTime = 0.0) : dStartTime(startTime) {}
    double dStartTime;  // seconds
};

// Clock speed by trick word.
struct NullClockSpeed {
    uint32_t trickFlag;
    double factor;
};
constexpr NullClockSpeed kNullClockSpeeds[] = {{3, 2.0}, {5, 4.0}, {33, 0.5}, {65, 0.25}};

class NULLAudioRender : public BasicAudioRender {
    UMC_CLASS_IDENTITY(NULLAudioRender, BasicAudioRender)
public:
    explicit NULLAudioRender(double startTime = 0.0, plat::Clock& clock = plat::systemClock());
    ~NULLAudioRender() override;

    Status Init(MediaReceiverParams* params) override;
    Status Close() override;
    Status Reset() override;
    Status SendFrame(MediaData* in) override;
    Status Pause(bool pause) override;
    float SetVolume(float) override { return -1.0f; }
    float GetVolume() override { return -1.0f; }
    Status SetParams(MediaReceiverParams* params, uint32_t trickFlag = 0) override;
    int32_t GetRenderType() override { return NULL_AUDIO_RENDER; }
    double GetTimeTick() override;
    Status DrainBuffer() override { return UMC_OK; }

private:
    static constexpr uint32_t kPollMs = 500;

    void ResetClock();

    // The clock is used by the thread that owns it and by SetParams callers.
    mutable std::mutex m_ClockLock;
    int64_t m_llResumeCounter = 0;  // guarded by m_ClockLock
    int64_t m_llAccumulated = 0;    // counter ticks played before the last pause; guarded by m_ClockLock
    bool m_bPaused = true;          // guarded by m_ClockLock
    double m_dStartTime;            // guarded by m_ClockLock
    double m_dSpeedFactor = 1.0;    // guarded by m_ClockLock
};

}  // namespace UMC
