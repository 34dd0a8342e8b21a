// Synthetic 25 Mb/s DV (IEC 61834 DIF stream, 525/60 or 625/50): frames whose video blocks come
// from libavcodec's encoder and whose header, subcode, VAUX and AAUX blocks carry the packs the
// capture system reads, with a settable time code, recording date and time, play speed, jumps in
// them at chosen frames, and takes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "DvAudioShuffle.h"
#include "DvPackBuilder.h"
#include "TestPattern.h"

namespace streamgen {

// From `frame` on, the stream shows new values; each follows on from there frame by frame.
struct DvJump {
    int64_t frame = 0;
    std::optional<DvTimecode> timecode;
    std::optional<DvDateTime> recDateTime;
    std::optional<uint8_t> speed;
};

struct DvStreamOptions {
    DvSystem system = DvSystem::System625_50;
    bool wide = false;      // 16:9 (VAUX DISP 2) instead of 4:3
    int audioRate = 48000;  // 48000, 44100 or 32000
    int audioBits = 16;     // 16, or 12 (32 kHz only)
    int64_t frames = 25;
    DvTimecode timecode;  // of the first frame
    DvPackMode timecodeMode = DvPackMode::Value;
    DvDateTime recDateTime{2024, 5, 17, 10, 0, 0};  // of the first frame
    DvPackMode recDateTimeMode = DvPackMode::Value;
    std::vector<DvJump> jumps;
    // > 0: every takeFrames frames a new take begins, takeGapSeconds after the end of the last.
    int64_t takeFrames = 0;
    int64_t takeGapSeconds = 3600;
    // AAUX source control PC3 (direction and speed); default: forward at normal speed (0xF8 for
    // 525/60, 0xE4 for 625/50).
    std::optional<uint8_t> speed;
    // Interleaved stereo PCM to carry (repeated when shorter than the stream); empty: the tone.
    std::vector<int16_t> pcm;
};

// Why the options cannot be generated (a value out of range, 12-bit sound at another rate than
// 32000 Hz), or nullptr.
const char* DvOptionsProblem(const DvStreamOptions& options);

class DvStreamGenerator {
public:
    // *error says why when valid() is false afterwards (bad options, no DV encoder).
    explicit DvStreamGenerator(DvStreamOptions options, std::string* error = nullptr);
    bool valid() const { return !m_Video.empty(); }

    size_t frameSize() const { return DvLayout::frameSize(m_Options.system); }
    int64_t framesWritten() const { return m_Frame; }
    static uint8_t normalSpeed(DvSystem system) { return system == DvSystem::System625_50 ? 0xE4 : 0xF8; }

    // Writes the next frame into out (at least frameSize() bytes).
    void nextFrame(std::span<uint8_t> out);
    // The remaining frames up to options.frames, one after the other.
    std::vector<uint8_t> generate();
    // Interleaved stereo PCM of the last frame written, as given (before any 12-bit coding).
    const std::vector<int16_t>& lastFramePcm() const { return m_FramePcm; }

    // Values the next frame will carry.
    DvTimecode nextTimecode() const;
    DvDateTime nextRecDateTime() const;

private:
    void applyJumpsAndTakes();
    void writeControlBlocks(std::span<uint8_t> frame) const;
    void writeAudio(std::span<uint8_t> frame);

    DvStreamOptions m_Options;
    std::vector<uint8_t> m_Video;  // the encoded test picture: a whole DIF frame
    int64_t m_Frame = 0;
    int64_t m_TimecodeBase = 0;  // time code of m_TimecodeFrame, in frames since 00:00:00:00
    int64_t m_TimecodeFrame = 0;
    int64_t m_RecBase = 0;  // recording time of m_RecFrame, seconds since 1970 (civil)
    int64_t m_RecFrame = 0;
    uint8_t m_Speed = 0;
    TestTone m_Tone;
    int64_t m_PcmPosition = 0;  // next stereo pair of options.pcm
    std::vector<int16_t> m_FramePcm;
};

// Writes options.frames frames to a file. False with *error on failure.
bool WriteDvFile(const DvStreamOptions& options, const std::string& path, std::string* error);

}  // namespace streamgen
