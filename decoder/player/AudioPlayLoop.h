// The player's audio thread: takes the sound track's samples from the splitter, decodes them (or
// hands PCM as it is) into the audio render at the pace the sound plays, and queues the level
// peaks. Without pictures it switches blue back when the sound falls quiet.
#pragma once

#include <atomic>
#include <cstddef>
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
    // A chunk of the sound track as it is handed on, and how far it has been.
    struct Chunk {
        const uint8_t* bytes = nullptr;
        size_t total = 0;
        double start = 0.0;
        double end = 0.0;       // the chunk's own, else from its PCM bytes
        size_t frameBytes = 0;  // a PCM sample frame; 0 when the format does not say
        bool endOfStream = false;
        int32_t durationMs = 0;  // at the played rate
        uint32_t fetchedMs = 0;  // when the fetch for it began
        size_t offset = 0;       // the bytes handed on so far
        // The time at a byte of the chunk, spread evenly over its span.
        double TimeAt(size_t at) const {
            return total == 0 ? start : start + (end - start) * static_cast<double>(at) / total;
        }
    };

    Chunk DescribeChunk(const UMC::MediaData& data, bool endOfStream, int32_t durationMs,
                        uint32_t fetchedMs) const;
    // Fills the audio render from one chunk, paced; false when the thread is to end.
    bool PlayChunk(plat::WorkerThread& self, Chunk& chunk);
    // The chunk's next bytes into the decoder's input (none while its input is full); false when
    // the decoder failed.
    bool FeedDecoder(Chunk& chunk);
    // Render buffers until the decoder wants input, the chunk's bytes are all given or the render's
    // clock has stopped; false when the thread is to end.
    bool FillRender(plat::WorkerThread& self, UMC::AudioRender& render, Chunk& chunk);
    void CopyPcm(Chunk& chunk, UMC::AudioData& buffer) const;
    // The decoder's next piece into the buffer, its time counted.
    UMC::Status Decode(UMC::AudioData& buffer);
    // The filled buffer to the render, its level peaks queued; false when the render refused it.
    bool HandOver(UMC::AudioRender& render, UMC::AudioData& buffer);
    bool LockAudioRenderBuffer(plat::WorkerThread& self, UMC::AudioRender& render, UMC::AudioData& buffer,
                               uint32_t retryMs);

    const UMC::AudioStreamInfo m_AudioFormat;
    const int32_t m_ChunkBitsPerSample;  // what a chunk's duration is counted in
    const std::atomic<int32_t>& m_nPlayedRate;
    LevelPeakQueue& m_Peaks;
    // Sound handed to the render since the start or the last wait for data: the pacing's lead.
    double m_HandedSeconds = 0.0;
};

}  // namespace player
