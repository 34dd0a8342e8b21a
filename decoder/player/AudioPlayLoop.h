// The player's audio thread: takes the sound track's samples from the splitter, decodes them (or
// hands PCM as it is) into the audio render at the pace the sound plays, and queues the level
// peaks. Without pictures it switches blue back when the sound falls quiet.
#pragma once

#include <atomic>
#include <cstdint>

#include "LevelPeakQueue.h"
#include "PlayerLoop.h"
#include "WorkerThread.h"

namespace player {

class AudioPlayLoop : private PlayerLoop {
public:
    // The splitter's news of a sound sample ends a wait for one; this bounds it (and a stop's wait).
    static constexpr uint32_t kAudioSampleWaitMs = 20;
    // The render's news of room in its input ends a wait for it; this bounds it (and a stop's wait).
    static constexpr uint32_t kRoomWaitMs = 20;

    // `format`: the sound's format as the stream gives it (the pieces handed to the render carry
    // it); `playedRate`: the rate the render plays, the speed included, which paces the thread.
    AudioPlayLoop(const ThreadContext& context, const UMC::AudioStreamInfo& format,
                  const std::atomic<int32_t>& playedRate, LevelPeakQueue& peaks);
    void Run(plat::WorkerThread& self);

private:
    // Fills the audio render from one chunk; false when the thread is to end.
    bool PlayChunk(plat::WorkerThread& self, UMC::MediaData& chunk, bool endOfStream, int32_t chunkMs,
                   uint32_t fetchedMs, double& handedSeconds, UMC::Status& ended);
    bool LockAudioRenderBuffer(plat::WorkerThread& self, UMC::AudioRender& render, UMC::AudioData& buffer,
                               uint32_t retryMs);

    const UMC::AudioStreamInfo m_AudioFormat;
    const std::atomic<int32_t>& m_nPlayedRate;
    LevelPeakQueue& m_Peaks;
};

}  // namespace player
