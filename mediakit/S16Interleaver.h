// Decoded sound as the renders take it: interleaved signed 16-bit samples, the decoder's channels
// and rate unchanged (libswresample converts the sample format only).
#pragma once

#include <cstdint>
#include <vector>

#include "AvHandles.h"

namespace UMC {

class S16Interleaver {
public:
    S16Interleaver() = default;
    S16Interleaver(const S16Interleaver&) = delete;
    S16Interleaver& operator=(const S16Interleaver&) = delete;
    ~S16Interleaver();

    // Appends the frame's samples to `out`; false when its format cannot be converted.
    bool Append(const AVFrame& frame, std::vector<int16_t>& out);

private:
    bool Configure(const AVFrame& frame);

    SwrContextPtr m_swr;
    AVChannelLayout m_layout{};  // of the frames m_swr was set up for
    int m_format = AV_SAMPLE_FMT_NONE;
    int m_rate = 0;
};

}  // namespace UMC
