// The player's sync and render thread. Every wait in it is short or interruptible and every retry
// loop watches the stop flag, so a stop always gets it back.
#include "SyncRenderLoop.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "NULLAudioRender.h"
#include "PlayerTiming.h"

namespace player {
namespace {

constexpr double kResyncSeconds = 1.0;
// After a jump in the pictures' times, the longest wait for the sound's clock to come near them.
constexpr std::chrono::milliseconds kResyncWait{500};
// The waits for a picture's time, together, in one round.
constexpr int64_t kPictureWaitBudgetMs = 100;
constexpr double kLateFrameFraction = 0.7;

}  // namespace

SyncRenderLoop::SyncRenderLoop(const ThreadContext& context, const Settings& settings)
    : PlayerLoop(context),
      m_Factories(settings.factories),
      m_bSeparateAudio(settings.separateAudio),
      m_bVSMode(settings.vsMode) {}

double SyncRenderLoop::AudioClock(UMC::AudioRender& render) {
    const double time = render.GetTime();
    if (time == -1.0) return -1.0;
    return time + render.GetDelay();
}

double SyncRenderLoop::AwaitSoundNear(UMC::AudioRender& audio, double audioTime, double target) {
    // The audio thread's news of a piece handed to the render ends each wait; a clock behind the
    // pictures is also looked at again when it would have come near them by playing on.
    const auto deadline = std::chrono::steady_clock::now() + kResyncWait;
    while (audioTime > 0.0 && std::fabs(audioTime - target) > kResyncSeconds && !Stopping()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        int64_t waitMs = left.count();
        const double behind = target - kResyncSeconds - audioTime;
        if (behind > 0.0) waitMs = std::min(waitMs, static_cast<int64_t>(std::ceil(behind * 1000.0)));
        m_Flags.news.waitAndReset(static_cast<uint32_t>(waitMs));
        audioTime = audio.GetTime();
    }
    return audioTime;
}

void SyncRenderLoop::Run(plat::WorkerThread& self) {
    RunState run;
    run.video = m_Pipeline.videoRender.get();
    run.noAudio = m_Pipeline.audioRender.load() == nullptr;
    run.videoEnded = run.video == nullptr;
    m_Flags.syncRunning.store(true);
    AwaitThreadsReady(run.video != nullptr);
    for (uint32_t round = 0; !(run.noAudio && run.videoEnded) && !Stopping(); ++round) {
        UpdateBufferStat(round);
        double videoTime = -1.0;
        if (!run.videoEnded) videoTime = TakeVideoTime(run, round);
        if (Stopping()) break;
        if (m_Pipeline.syncToAudio && !run.ownClock && !m_Pipeline.audioRender.load() && !run.videoEnded &&
            !StartOwnClock(run, videoTime))
            break;
        SyncToAudio(self, run, videoTime);
        run.previousVideoTime = videoTime;
        if (!run.videoEnded && !RenderPicture(run, round)) break;
        HoldWhilePaused(run);
    }
    m_Flags.syncRunning.store(false);
}

void SyncRenderLoop::AwaitThreadsReady(bool hasVideo) {
    // A thread that has already ended (a short source) is as good as ready.
    auto ready = [this, hasVideo] {
        const bool pictures = !hasVideo || m_Flags.videoReady.load() || m_Flags.videoDone.load();
        const bool sound =
            !m_Pipeline.audioRender.load() || m_Flags.audioReady.load() || m_Flags.audioDone.load();
        return pictures && sound;
    };
    while (!Stopping() && !ready()) m_Flags.news.waitAndReset(kNewsWaitBoundMs);
}

void SyncRenderLoop::UpdateBufferStat(uint32_t round) {
    const uint64_t primary = m_Pipeline.reader ? m_Pipeline.reader->GetAvailable(UMC::PRIMARY_CHANNEL) : 0;
    const uint64_t secondary = m_Pipeline.reader && m_bSeparateAudio.load()
                                   ? m_Pipeline.reader->GetAvailable(UMC::SECONDARY_CHANNEL)
                                   : 0;
    // The video track carries the stream's bulk: DV's whole frames, the pictures of a transport
    // stream. The sound, cut from the same bytes or far smaller, is left out.
    const uint64_t queued =
        m_Pipeline.hasVideoTrack ? m_Pipeline.splitter->GetQueuedBytes(m_Pipeline.videoTrack) : 0;
    UpdateStat([&](PlayerStat& s) {
        s.BufferedPrimary = primary;
        s.BufferedSecondary = secondary;
        s.QueuedPrimary = queued;
        s.FrameNumber = s.SkippedFrames + round;
    });
}

double SyncRenderLoop::TakeVideoTime(RunState& run, uint32_t round) {
    // The render's wait ends with the video thread's news of a picture, or of its end (which a stop
    // brings).
    double videoTime = -1.0;
    UMC::Status got;
    do {
        got = run.video->GetRenderFrame(&videoTime);
    } while (got == UMC::UMC_ERR_TIMEOUT && !Stopping());
    if (got != UMC::UMC_OK || videoTime == -1.0) run.videoEnded = true;
    if (round == 0) run.previousVideoTime = videoTime;
    UpdateStat([&](PlayerStat& s) { s.VideoTime = videoTime; });
    return videoTime;
}

bool SyncRenderLoop::StartOwnClock(RunState& run, double videoTime) {
    // A stream without sound: a null render started at the first picture's time is the clock.
    UMC::AudioRender* clock = m_Factories.CreateClockRender(videoTime, m_Clock);
    if (!clock) {
        m_Flags.RequestStop();
        return false;
    }
    m_Pipeline.audioRender.store(clock);
    clock->Pause(false);
    m_Flags.audioReady.store(true);
    run.ownClock = true;
    return true;
}

void SyncRenderLoop::SyncToAudio(plat::WorkerThread& self, RunState& run, double videoTime) {
    const double target = videoTime - run.renderTimes.Mean();
    UMC::AudioRender* audio = m_Pipeline.audioRender.load();
    if (!audio || (run.noAudio && !run.ownClock)) return;
    double audioTime = AudioClock(*audio);
    if (!run.videoEnded && m_Pipeline.syncToAudio) {
        if (std::fabs(run.previousVideoTime - target) > kResyncSeconds &&
            std::fabs(audioTime - target) > kResyncSeconds) {
            if (run.ownClock) {
                // A jump in the pictures' times: the own clock starts again at the picture.
                UMC::NULLAudioRenderParams restart(videoTime);
                audio->SetParams(&restart, 0);
                audio->Pause(false);
            } else {
                audioTime = AwaitSoundNear(*audio, audioTime, target);
            }
        }
        if (GetVSMode()) {
            run.video->ShowLastFrame();
        } else if (target > audioTime) {
            run.late.OnTime();
            (void)m_Pipeline.videoDecoder->ResetSkipCount();
            audioTime = AwaitPictureTime(self, *audio, *run.video, audioTime, target);
        } else if (m_Pipeline.frameRate > 0.0 &&
                   audioTime - target > kLateFrameFraction / m_Pipeline.frameRate) {
            // Late for several rounds in a row: the decoder drops one picture (a decoder that
            // cannot skip answers "not implemented", which is no failure). A render that writes a
            // file is no display: it takes every picture, late or not.
            if (!run.video->TakesEveryPicture() && run.late.Late())
                (void)m_Pipeline.videoDecoder->SkipVideoFrame(1);
        }
    }
    if (audioTime == -1.0) run.noAudio = true;
}

double SyncRenderLoop::AwaitPictureTime(plat::WorkerThread& self, UMC::AudioRender& audio,
                                        UMC::VideoRender& video, double audioTime, double target) {
    const double before = audioTime;
    // The picture's time is waited for in one wait where it can be, not in 1 ms naps: the waits
    // together stay within the round's budget.
    int64_t budgetMs = kPictureWaitBudgetMs;
    while (target > audioTime && audioTime >= before && !Stopping()) {
        const int64_t aheadMs = static_cast<int64_t>((target - audioTime) * 1000.0);
        const int64_t waitMs = std::min(aheadMs, budgetMs);
        // Less than a millisecond early is on time: the picture is shown now.
        if (waitMs < 1) break;
        self.waitForStop(static_cast<uint32_t>(waitMs));
        budgetMs -= waitMs;
        audioTime = AudioClock(audio);
        if (m_Flags.paused.load()) video.ShowLastFrame();
    }
    return audioTime;
}

bool SyncRenderLoop::RenderPicture(RunState& run, uint32_t round) {
    const int64_t start = m_Clock.nanoseconds();
    const UMC::Status rendered = run.video->RenderFrame();
    const int64_t end = m_Clock.nanoseconds();
    if (rendered != UMC::UMC_OK) return false;
    run.renderTimes.Add(Seconds(end - start));
    const uint32_t skipped = m_Pipeline.videoDecoder ? m_Pipeline.videoDecoder->GetNumOfSkippedFrames() : 0;
    const int64_t previousRenderNs = run.previousRenderNs;
    UpdateStat([&](PlayerStat& s) {
        ++s.RenderedFrames;
        s.SkippedFrames = skipped;
        s.FrameNumber = skipped + round;
        if (s.FrameNumber > 1 && previousRenderNs != 0) {
            s.RenderIntervalSum += Seconds(end - previousRenderNs);
            if (s.RenderIntervalSum > 0.0) s.RenderRate = (s.FrameNumber - 1) / s.RenderIntervalSum;
        }
    });
    run.previousRenderNs = end;
    return true;
}

void SyncRenderLoop::HoldWhilePaused(const RunState& run) {
    plat::Event* pause = m_Pipeline.pauseEvent.get();
    if (!pause) return;
    while (!pause->wait(kPauseWaitMs) && !Stopping())
        if (run.video) run.video->ShowLastFrame();
}

}  // namespace player
