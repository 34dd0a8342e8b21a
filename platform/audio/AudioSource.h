// What an output plays: a source that fills the output's blocks on the device thread (the looping
// sound ring, or the wave header queue).
#pragma once

#include <cstddef>
#include <cstdint>

#include "AudioExport.h"
#include "AudioFormat.h"

namespace plat {

class PLAT_AUDIO_API AudioSource {
public:
    virtual ~AudioSource() = default;
    // Device thread: the next `frames` output frames in the output's format.
    virtual void mixInto(uint8_t* out, size_t frames, const AudioFormat& outFormat) = 0;
};

}  // namespace plat
