// The sound of one DV frame (IEC 61834-2) as 16-bit little-endian stereo PCM: the samples the
// frame's AAUX source pack announces, de-shuffled from the audio DIF blocks; 12-bit non-linear
// samples (two channels per block) expanded to 16 bits.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "DvProfile.h"

namespace UMC {

// The audio format found at Init, held for the stream's life.
struct DvAudioFormat {
    fmt::DvSystem system = fmt::DvSystem::System525_60;
    int32_t sampleRate = 0;    // Hz; 0 when the pack's code has no rate
    int32_t quantisation = 0;  // bits: 16, 12 or 20; 0 when the pack's code has none
    uint8_t chn = 0;           // channels-per-block code of the AAUX source pack
};

class DvAudioExtractor {
public:
    // Room for the most samples a frame holds: 1,944 pairs of 4 bytes, rounded up.
    static constexpr size_t kOutputBytes = 8640;
    static constexpr size_t kStagingBytes = 4320;  // 12-bit triplets of one half frame

    // Extracts the sound of a whole frame (the frame size of the format's system); returns the
    // PCM bytes now in Output(). 0 for a frame without an AAUX source pack, a 12-bit frame whose
    // blocks do not carry two channels each, or a span shorter than a frame.
    size_t Extract(std::span<const uint8_t> frame, const DvAudioFormat& format);
    const uint8_t* Output() const { return m_output.data(); }

private:
    std::array<uint8_t, kOutputBytes> m_output{};
    std::array<uint8_t, kStagingBytes> m_staging{};
};

}  // namespace UMC
