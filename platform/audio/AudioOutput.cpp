// The part of the output core every device shares: the attached source.
#include "AudioOutput.h"

#include <cstring>

namespace plat {

AudioOutput::~AudioOutput() = default;

void AudioOutput::attach(AudioSource* source) {
    std::lock_guard lock(m_SourceMutex);
    m_Source = source;
}

void AudioOutput::onBlockPlayed(std::function<void()> listener) {
    std::lock_guard lock(m_SourceMutex);
    m_BlockPlayed = std::move(listener);
}

// The whole block runs under m_SourceMutex, which is why attach() and onBlockPlayed() wait for a
// block in progress. With no source, silence is the sample midpoint: 128 for unsigned 8-bit, 0 for
// signed 16-bit.
void AudioOutput::render(uint8_t* out, size_t frames, const AudioFormat& format) {
    std::lock_guard lock(m_SourceMutex);
    if (m_Source)
        m_Source->mixInto(out, frames, format);
    else
        std::memset(out, format.bytesPerSample == 1 ? 128 : 0,
                    frames * static_cast<size_t>(format.frameBytes()));
    // The listener runs with m_SourceMutex held, so it must not call attach() or onBlockPlayed()
    // on this output.
    if (m_BlockPlayed) m_BlockPlayed();
}

}  // namespace plat
