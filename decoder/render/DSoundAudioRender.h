// The sound render: plays PCM through the sound output into a looping ring of ten audio frames.
// Its render thread wakes when the output has taken a block, every half frame at the most (by the
// clock while the output takes none), and writes only where the play cursor has passed; a
// table of ring positions and presentation times turns the play cursor into the clock. Blue back
// writes silence in place of the data; a play-speed change re-tunes the ring's frequency.
//
// Threads: the render thread runs SendFrame and DrainBuffer; the sync and audio threads call
// GetTime (GetTimeTick, ApplyPendingFormat); API threads call the volume, Pause, SetParams and
// SetBlueBack. The sound objects have their lock, the time table its own, the clock cache
// m_ClockLock.
#pragma once

#include <memory>
#include <mutex>

#include "AudioBackend.h"
#include "BasicAudioRender.h"
#include "BufPTSArray.h"
#include "DSBuffer.h"
#include "DataEndHold.h"

namespace UMC {

class DSoundAudioRender : public BasicAudioRender {
    UMC_CLASS_IDENTITY(DSoundAudioRender, BasicAudioRender)
public:
    static constexpr uint32_t kRingFrames = 10;  // audio frames in the ring, at the least
    // With a prebuffer the ring holds at least this much sound: its first half is what plays before the
    // writer's next turn, and a pushed stream comes in 200 ms portions, the first of which may carry less
    // sound than its length. A ring of ten short frames (240 ms of Layer II) ran dry once.
    static constexpr uint32_t kMinRingMs = 500;
    static constexpr int64_t kClockCacheMs = 10;  // the device is asked at most this often

    explicit DSoundAudioRender(plat::Clock& clock = plat::systemClock(),
                               plat::AudioBackend& backend = plat::sdlAudioBackend());
    ~DSoundAudioRender() override;

    Status Init(MediaReceiverParams* params) override;
    Status Close() override;
    Status Reset() override;
    Status SendFrame(MediaData* in) override;
    Status Pause(bool pause) override;
    float SetVolume(float volume) override { return m_Buffer.SetVolume(volume); }
    float GetVolume() override { return m_Buffer.GetVolume(); }
    Status SetParams(MediaReceiverParams* params, uint32_t trickFlag = 0) override;
    int32_t GetRenderType() override { return DSOUND_AUDIO_RENDER; }
    double GetTimeTick() override;
    Status DrainBuffer() override;

    // For tests: the timer period (ms), the table and the sound objects.
    uint32_t GetTimerPeriod() const { return m_uiTimerPeriod; }
    // Timer periods a ring that waits for its prebuffer waits at most: the time the prebuffer (half
    // the ring, a period being half a frame) lasts. Data that has not come by then is late, and what
    // there is plays.
    uint32_t GetPrebufferTicks() const { return m_uiRingFrames; }
    // Whether the ring waits for a prebuffer before it plays (the default), from the next Init.
    // Off, the first data starts it.
    void SetPrebuffer(bool prebuffer) { m_bPrebuffer = prebuffer; }
    BufPTSArray& GetTimeTable() { return m_PTSArray; }
    DSBuffer& GetSoundBuffer() { return m_Buffer; }

protected:
    void WakeRenderThread() override;
    void WaitForData() override;

private:
    // Where the writer may put bytes now: the free space behind the play cursor, one sample frame
    // of margin behind it. Calls `put(length, toRingEnd)` for each region in ring order.
    template <class Put>
    Status WriteFreeSpace(Put&& put);
    // Waits for the timer; a tick also counts towards the start of a ring that waits for its
    // prebuffer.
    Status WaitTick();
    void CountPrebufferTick();
    void ResetClockCache();
    // Zeroes what the output has read since the data ran out (render thread).
    void SilenceWhatWasPlayed();

    std::shared_ptr<plat::PeriodicTimer> m_pTimer;
    uint32_t m_uiTimerPeriod = 0;
    uint32_t m_uiRingFrames = kRingFrames;  // set by Init
    BufPTSArray m_PTSArray;
    DataEndHold m_DataEnd;
    DSBuffer m_Buffer;
    std::atomic<uint32_t> m_uiBytesPerSampleFrame{0};

    bool m_bPrebuffer = true;
    uint32_t m_uiPrebufferTicks = 0;  // render thread only: periods the ring has waited for its prebuffer

    // Render thread only: where the last look without data left the zeroed region, in the ring of
    // that generation; none once data is written again.
    bool m_bSilencing = false;
    uint32_t m_uiSilencedUpTo = 0;
    uint64_t m_uiSilencedGeneration = 0;

    std::mutex m_ClockLock;
    bool m_bClockQueried = false;  // guarded by m_ClockLock
    int64_t m_llClockQueryMs = 0;  // guarded by m_ClockLock
    double m_dClockBase = 0.0;     // guarded by m_ClockLock
};

}  // namespace UMC
