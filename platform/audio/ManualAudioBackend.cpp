// The manual backend: sound is played only when a test pulls it.
#include "AudioBackend.h"

namespace plat {

// The output is marked closed before the checks, so a refused open leaves it closed. Only a
// successful open clears the lost flag and counts in m_Opens.
AudioResult ManualAudioOutput::open(const AudioFormat& format) {
    std::lock_guard lock(m_Mutex);
    m_Open = false;
    if (!m_Available) return AudioResult::NoDevice;
    if (!isPlayable(format)) return AudioResult::InvalidFormat;
    m_Format = format;
    m_Open = true;
    m_Lost = false;
    ++m_Opens;
    return AudioResult::Ok;
}

void ManualAudioOutput::close() {
    std::lock_guard lock(m_Mutex);
    m_Open = false;
    m_Format = {};
}

bool ManualAudioOutput::isOpen() const {
    std::lock_guard lock(m_Mutex);
    return m_Open;
}

AudioFormat ManualAudioOutput::format() const {
    std::lock_guard lock(m_Mutex);
    return m_Format;
}

bool ManualAudioOutput::lost() const {
    std::lock_guard lock(m_Mutex);
    return m_Lost;
}

// The format is copied under m_Mutex and render() runs outside it, so m_SourceMutex is never taken
// inside m_Mutex. For example, 100 frames of 16-bit stereo give 400 bytes. A closed or lost output
// gives an empty vector.
std::vector<uint8_t> ManualAudioOutput::pull(size_t frames) {
    AudioFormat format;
    {
        std::lock_guard lock(m_Mutex);
        if (!m_Open || m_Lost) return {};
        format = m_Format;
    }
    std::vector<uint8_t> out(frames * static_cast<size_t>(format.frameBytes()));
    render(out.data(), frames, format);
    return out;
}

// This affects only later opens: an output already open stays open.
void ManualAudioOutput::setAvailable(bool available) {
    std::lock_guard lock(m_Mutex);
    m_Available = available;
}

// While this is set, pull() returns nothing; the next successful open clears it.
void ManualAudioOutput::setLost(bool lost) {
    std::lock_guard lock(m_Mutex);
    m_Lost = lost;
}

int ManualAudioOutput::opens() const {
    std::lock_guard lock(m_Mutex);
    return m_Opens;
}

ManualAudioBackend::ManualAudioBackend()
    : m_Output(std::make_shared<ManualAudioOutput>()), m_Timer(std::make_shared<ManualPeriodicTimer>()) {}

}  // namespace plat
