// The arithmetic of the player's threads, kept apart from the threads so that it can be checked
// on its own: audio chunk durations and pacing, the late-frame rule, the render-time average and
// the level peaks of a piece of sound.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace player {

// Milliseconds one audio chunk of `bytes` lasts, from whole sample frames and whole chunks per
// second (as the pacing counts them); 0 for an empty chunk, a format without whole bytes per sample
// frame, a chunk shorter than one sample frame or longer than one second.
int32_t ChunkDurationMs(size_t bytes, int32_t channels, int32_t bitsPerSample, int32_t sampleRate);

// How long the audio thread pauses after a pass: the chunk's duration less a tenth, less the time
// since the chunk was fetched (the 32-bit millisecond counter may have wrapped in between). 0
// means: only yield.
int32_t PacingWaitMs(int32_t chunkMs, uint32_t fetchedMs, uint32_t nowMs);

// A sound render starts playing with the first piece it gets. Until the audio thread has handed it
// this much sound (about the sound render's ring) since it started or last found no data waiting,
// it does not pace itself: the render's output would otherwise run past a lone piece before the
// next is written, and that one would be heard a whole ring later.
constexpr double kAudioLeadSeconds = 0.2;
// PacingWaitMs once `handedSeconds` of sound give the render its lead, 0 before.
int32_t LeadPacingWaitMs(int32_t chunkMs, uint32_t fetchedMs, uint32_t nowMs, double handedSeconds);

// Seconds that `bytes` of PCM last; 0 for a format without whole bytes per sample frame or no rate.
double PcmSeconds(size_t bytes, int32_t channels, int32_t bitsPerSample, int32_t sampleRate);

// Counts rounds in which the video was late; every 7th late round in a row asks for one skip.
class LateFrameCounter {
public:
    static constexpr int32_t kRoundsBeforeSkip = 7;
    // True when a picture is to be skipped now.
    bool Late();
    void OnTime() { m_Count = 0; }
    int32_t Count() const { return m_Count; }

private:
    int32_t m_Count = 0;
};

// Mean of the last three render times, seconds.
class RenderTimeAverage {
public:
    RenderTimeAverage() { m_Samples.fill(kInitialSeconds); }
    void Add(double seconds);
    double Mean() const;

private:
    static constexpr double kInitialSeconds = 0.001;
    std::array<double, 3> m_Samples;
    size_t m_Next = 0;
};

struct LevelPeaks {
    uint16_t left = 0;
    uint16_t right = 0;
};

// The largest magnitude of the first and of the second 16-bit sample of each pair.
LevelPeaks PeaksOf(const uint8_t* samples, size_t bytes);

}  // namespace player
