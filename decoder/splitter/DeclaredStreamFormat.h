// The picture rate and PCM format that the program declared for a pushed picture stream (packed
// YUV, Motion-JPEG), checked before anything is sized by them: a rate of 0 would divide by zero,
// and the per-picture amounts they give size the reading thread's buffers.
#pragma once

#include <cstdint>
#include <optional>

#include "StreamDescription.h"
#include "StreamInfo.h"

namespace UMC {

struct DeclaredStreamFormat {
    double FrameRate = 0.0;  // pictures per second
    int32_t SamplesPerSec = 0;
    int32_t BitsPerSample = 0;
    int32_t Channels = 0;

    // Bytes of one sample frame (one sample of every channel).
    uint32_t BytesPerSampleFrame() const {
        return static_cast<uint32_t>(BitsPerSample / 8) * static_cast<uint32_t>(Channels);
    }
};

// The description's format when each field lies within its limits; otherwise nothing, and the
// refusal is logged with the field, its value and its limits. `splitter` names the caller there.
std::optional<DeclaredStreamFormat> CheckDeclaredStreamFormat(const StreamDescription& description,
                                                              const char* splitter);

// The audio track of a picture stream: stereo PCM of the declared rate and sample size.
void FillPcmStreamInfo(const DeclaredStreamFormat& format, AudioStreamInfo& info);

}  // namespace UMC
