// The player's sync and render thread: takes the decoded pictures from the video render's frame
// ring and has each drawn at its time against the audio clock (a null render kept as the clock
// when the stream has no sound), asks the decoder to skip pictures when it falls behind, and keeps
// the buffer and frame statistics.
#pragma once

#include <atomic>
#include <cstdint>

#include "PlayerFactories.h"
#include "PlayerLoop.h"
#include "WorkerThread.h"

namespace player {

class SyncRenderLoop : private PlayerLoop {
public:
    // A paused player shows its last picture again this often.
    static constexpr uint32_t kPauseWaitMs = 500;
    // A wait for the other threads' news also ends after this (a stop sets the news at once).
    static constexpr uint32_t kNewsWaitBoundMs = 500;

    // What the sync thread reads of the player's settings while it runs.
    struct Settings {
        PlayerFactories& factories;  // makes the clock of a stream without sound
        const std::atomic<bool>& separateAudio;
        const std::atomic<bool>& vsMode;
    };

    SyncRenderLoop(const ThreadContext& context, const Settings& settings);
    void Run(plat::WorkerThread& self);

private:
    static double AudioClock(UMC::AudioRender& render);
    // After a jump in the pictures' times: waits until the sound's clock is within the resync
    // margin of `target` (the sound of the new times has come), for a bounded time; the clock then.
    double AwaitSoundNear(UMC::AudioRender& audio, double audioTime, double target);
    bool GetVSMode() const { return m_bVSMode.load(); }

    PlayerFactories& m_Factories;
    const std::atomic<bool>& m_bSeparateAudio;
    const std::atomic<bool>& m_bVSMode;
};

}  // namespace player
