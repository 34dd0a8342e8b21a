// The part of the output core every device shares: the attached ring.
#include "AudioOutput.h"

#include <cstring>

#include "SoundRing.h"

namespace plat {

AudioOutput::~AudioOutput() = default;

void AudioOutput::attach(SoundRing* ring) {
    std::lock_guard lock(m_SourceMutex);
    m_Source = ring;
}

void AudioOutput::render(uint8_t* out, size_t frames, const AudioFormat& format) {
    std::lock_guard lock(m_SourceMutex);
    if (m_Source)
        m_Source->mixInto(out, frames, format);
    else
        std::memset(out, format.bytesPerSample == 1 ? 128 : 0,
                    frames * static_cast<size_t>(format.frameBytes()));
}

}  // namespace plat
