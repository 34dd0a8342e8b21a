// The player's sync and render thread: takes the decoded pictures from the video render's frame
// ring and has each drawn at its time against the audio clock (a null render kept as the clock
// when the stream has no sound), asks the decoder to skip pictures when it falls behind, and keeps
// the buffer and frame statistics.
#pragma once

#include <atomic>
#include <cstdint>

#include "PlayerFactories.h"
#include "PlayerLoop.h"
#include "PlayerTiming.h"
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
    // What one run of the loop carries from round to round.
    struct RunState {
        UMC::VideoRender* video = nullptr;
        bool noAudio = false;
        bool videoEnded = false;
        bool ownClock = false;  // a null render made here keeps the time of a stream without sound
        RenderTimeAverage renderTimes;
        LateFrameCounter late;
        double previousVideoTime = 0.0;
        int64_t previousRenderNs = 0;
    };

    // Until the video and audio threads are ready (or have ended), or a stop.
    void AwaitThreadsReady(bool hasVideo);
    // The ring's, the reader's and the splitter's backlog into the statistics.
    void UpdateBufferStat(uint32_t round);
    // The next picture's time from the render; -1 (and the video ended) at its end.
    double TakeVideoTime(RunState& run, uint32_t round);
    // Makes the clock of a stream without sound; false (and a stop) when it cannot be had.
    bool StartOwnClock(RunState& run, double videoTime);
    // Waits for the picture's time against the sound's clock, or has late pictures skipped.
    void SyncToAudio(plat::WorkerThread& self, RunState& run, double videoTime);
    // The waits until the sound's clock reaches `target`, within the round's budget; the clock then.
    double AwaitPictureTime(plat::WorkerThread& self, UMC::AudioRender& audio, UMC::VideoRender& video,
                            double audioTime, double target);
    // Draws the picture and counts it; false when the render failed.
    bool RenderPicture(RunState& run, uint32_t round);
    // A paused player shows its last picture until it resumes or stops.
    void HoldWhilePaused(const RunState& run);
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
