/*
 * Arithmetic for the player's threads: integer chunk durations and pacing waits for the audio
 * thread, a late-round counter and a three-sample ring of render times for the video side, and the
 * peak magnitudes of interleaved 16-bit sound. The only state kept is inside the two small
 * classes; everything else works from its arguments alone.
 */
#include "PlayerTiming.h"

#include <cstdlib>
#include <cstring>

namespace player {

// Example: 4096 bytes of 16-bit stereo at 44100 Hz give 1024 frames, 43 whole chunks a second and
// 1000 / 43 = 23 ms.
int32_t ChunkDurationMs(size_t bytes, int32_t channels, int32_t bitsPerSample, int32_t sampleRate) {
    if (bytes == 0 || channels <= 0 || bitsPerSample <= 0 || sampleRate <= 0) return 0;
    const size_t frameBytes = static_cast<size_t>(channels) * static_cast<size_t>(bitsPerSample) / 8;
    if (frameBytes == 0) return 0;
    const size_t frames = bytes / frameBytes;
    if (frames == 0) return 0;
    const size_t chunksPerSecond = static_cast<size_t>(sampleRate) / frames;
    if (chunksPerSecond == 0) return 0;
    return static_cast<int32_t>(1000 / chunksPerSecond);
}

int32_t PacingWaitMs(int32_t chunkMs, uint32_t fetchedMs, uint32_t nowMs) {
    // Unsigned subtraction gives the elapsed time across a wrap of the counter.
    const uint32_t elapsed = nowMs - fetchedMs;
    // A tenth of the chunk is held back; a 23 ms chunk fetched 5 ms ago waits 23 - 2 - 5 = 16 ms,
    // and any result below 1 becomes 0.
    const int64_t wait = static_cast<int64_t>(chunkMs) - chunkMs / 10 - static_cast<int64_t>(elapsed);
    return wait < 1 ? 0 : static_cast<int32_t>(wait);
}

int32_t LeadPacingWaitMs(int32_t chunkMs, uint32_t fetchedMs, uint32_t nowMs, double handedSeconds) {
    return handedSeconds < kAudioLeadSeconds ? 0 : PacingWaitMs(chunkMs, fetchedMs, nowMs);
}

double PcmSeconds(size_t bytes, int32_t channels, int32_t bitsPerSample, int32_t sampleRate) {
    if (channels <= 0 || bitsPerSample < 8 || sampleRate <= 0) return 0.0;
    // Bits are cut to whole bytes first, so 12 bits count as one byte; the check above keeps
    // frameBytes above zero.
    const size_t frameBytes = static_cast<size_t>(channels) * static_cast<size_t>(bitsPerSample / 8);
    return static_cast<double>(bytes / frameBytes) / sampleRate;
}

bool LateFrameCounter::Late() {
    if (++m_Count < kRoundsBeforeSkip) return false;
    m_Count = 0;
    return true;
}

void RenderTimeAverage::Add(double seconds) {
    m_Samples[m_Next] = seconds;
    m_Next = (m_Next + 1) % m_Samples.size();
}

double RenderTimeAverage::Mean() const { return (m_Samples[0] + m_Samples[1] + m_Samples[2]) / 3.0; }

LevelPeaks PeaksOf(const uint8_t* samples, size_t bytes) {
    LevelPeaks peaks;
    if (!samples) return peaks;
    constexpr size_t kPairBytes = 4;
    // A tail shorter than one pair is skipped; memcpy reads the pair whatever the pointer's
    // alignment.
    for (size_t i = 0; i + kPairBytes <= bytes; i += kPairBytes) {
        int16_t pair[2];
        std::memcpy(pair, samples + i, sizeof pair);
        // Widening before std::abs turns -32768 into 32768, which still fits uint16_t.
        const auto left = static_cast<uint16_t>(std::abs(static_cast<int32_t>(pair[0])));
        const auto right = static_cast<uint16_t>(std::abs(static_cast<int32_t>(pair[1])));
        if (left > peaks.left) peaks.left = left;
        if (right > peaks.right) peaks.right = right;
    }
    return peaks;
}

}  // namespace player
