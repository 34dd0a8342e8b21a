// MPEG-1 Layer II audio (ISO/IEC 11172-3) for synthetic transport streams: the test tone through
// libavcodec's encoder, 48 kHz stereo, one frame of 1152 samples at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AvCodecHandles.h"
#include "TestPattern.h"

namespace streamgen {

class TsAudioEncoder {
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kFrameSamples = 1152;

    // bitRate in bit/s (one of the Layer II rates, e.g. 384000). *error says why when invalid.
    TsAudioEncoder(int64_t bitRate, std::string* error);
    bool valid() const { return m_Codec.context != nullptr; }

    // The next frame of the tone, encoded; empty on failure.
    std::vector<uint8_t> nextFrame();

private:
    AvEncoder m_Codec;
    TestTone m_Tone{kSampleRate};
};

}  // namespace streamgen
