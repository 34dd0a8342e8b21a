// The machinery the audio renders share: the input buffer the audio thread fills, a render thread
// that hands its pieces to the device's SendFrame, the clock bookkeeping and format changes.
//
// Threads: the audio thread locks and unlocks input; the render thread runs SendFrame and
// DrainBuffer; the sync and audio threads call GetTime and GetDelay; API threads call Pause,
// SetParams, SetBlueBack and the volume. The flags are atomics; the format fields are guarded by
// m_FormatLock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "AudioRender.h"
#include "Clock.h"
#include "Event.h"
#include "LinearBuffer.h"
#include "WorkerThread.h"

namespace UMC {

class BasicAudioRender : public AudioRender {
    UMC_CLASS_IDENTITY(BasicAudioRender, AudioRender)
public:
    explicit BasicAudioRender(plat::Clock& clock = plat::systemClock());
    ~BasicAudioRender() override;

    Status Init(MediaReceiverParams* params) override;
    Status Close() override;
    Status LockInputBuffer(MediaData* in) override;
    Status UnLockInputBuffer(MediaData* in, Status streamStatus = UMC_OK) override;
    Status Stop() override;
    Status Reset() override;
    Status Pause(bool pause) override;
    double GetTime() override;
    double GetDelay() override;
    Status SetBlueBack(bool blueBack) override;
    Status SetParams(MediaReceiverParams* params, uint32_t trickFlag = 0) override;
    Status WaitForRoom(uint32_t ms) override;

    // Applies a pending channel-count change when its time (at or before `time`) has come: the
    // SetParams status, or UMC_ERR_FAILED when nothing was due.
    virtual Status ApplyPendingFormat(double time);
    virtual double GetTimeTick() = 0;
    // Plays out what is queued in the device.
    virtual Status DrainBuffer() { return UMC_OK; }

protected:
    // The performance counter: nanoseconds of the injected clock.
    int64_t Counter() const { return m_Clock.nanoseconds(); }
    static constexpr int64_t kCounterFrequency = 1'000'000'000;

    // Starts the render thread (ending one that runs); false when it cannot be created.
    bool StartRenderThread();
    // Ends the render thread: it leaves at its next pass, waits are woken. Safe to call twice;
    // true when there was a thread to end.
    bool EndRenderThread();
    // Wakes a render thread that waits inside the device (the sound render's timer).
    virtual void WakeRenderThread() {}
    // The render thread found no piece queued: it waits for the next piece (or the stream's end, a
    // stop, the thread's end) before it looks again.
    virtual void WaitForData();
    // An interruptible pause of the render thread: true when the render is stopping.
    bool WaitForStop(uint32_t ms) { return m_StopEvent.wait(ms); }
    // True once the render is stopping (stop flag, or the thread being ended).
    bool Stopping() const { return m_bStop || m_StopEvent.isSet(); }
    double SecondsPerByte() const;

    plat::Clock& m_Clock;
    LinearBuffer m_DataBuffer;

    mutable std::recursive_mutex m_FormatLock;
    double m_dSecPerByte = 1.0;       // guarded by m_FormatLock
    int32_t m_iChannels = 0;          // guarded by m_FormatLock
    int32_t m_iSampleRate = 0;        // guarded by m_FormatLock; the rate played (the speed included)
    int32_t m_iStreamRate = 0;        // guarded by m_FormatLock; the rate the stream's pieces carry
    double m_dPendingTime = -1.0;     // guarded by m_FormatLock
    int32_t m_iPendingChannels = -1;  // guarded by m_FormatLock
    double m_dPlaySpeed = 1.0;        // guarded by m_FormatLock

    std::atomic<int64_t> m_llCallStart{0};
    std::atomic<int64_t> m_llCallEnd{0};
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bPause{false};
    std::atomic<bool> m_bBlueBack{false};

private:
    void RenderLoop();

    plat::Event m_StopEvent;  // set with the stop flag and when the thread is ended
    // Set by every unlocked input piece (and the stream's end), a stop and the thread's end; reset by
    // the render thread's wait that takes the news.
    plat::Event m_DataArrived;
    // Set when the render thread gave a piece's room back and on a stop, reset or close; reset by
    // the producer's wait that takes the news.
    plat::Event m_RoomFreed;
    std::mutex m_ThreadLock;
    std::unique_ptr<plat::WorkerThread> m_Thread;  // guarded by m_ThreadLock
};

}  // namespace UMC
