// The sound render's output device and looping ring.
#include "DSBuffer.h"

#include <algorithm>

#include "Log.h"

namespace UMC {

namespace {

constexpr const char* kLog = "DSBuffer";
constexpr float kVolumeRange = 10000.0f;  // hundredths of a decibel from silent to unchanged

plat::AudioFormat OutputFormat(uint16_t channels, uint32_t rate, uint16_t bytesPerSample) {
    return {std::min<int>(channels, DSBuffer::kMaxOutputChannels), static_cast<int>(rate), bytesPerSample};
}

}  // namespace

DSBuffer::DSBuffer(plat::AudioBackend& backend) : m_Backend(backend) {}

DSBuffer::~DSBuffer() { Close(); }

Status DSBuffer::Init(WindowHandle window, uint32_t size, uint16_t channels, uint32_t rate,
                      uint16_t bytesPerSample, const void* device) {
    std::lock_guard lock(m_Lock);
    CloseAll();
    m_uiRequestedSize = size;
    m_uiChannels = channels;
    m_uiRate = rate;
    m_uiBytesPerSample = bytesPerSample;
    m_hWnd = window;
    if (!window) return UMC_ERR_FAILED;
    if (device)
        plat::log(plat::LogLevel::Info, kLog, "a chosen sound device is played on the default output");
    m_pOutput = m_Backend.createOutput();
    const plat::AudioResult opened = m_pOutput ? m_pOutput->open(OutputFormat(channels, rate, bytesPerSample))
                                               : plat::AudioResult::NoDevice;
    if (opened != plat::AudioResult::Ok) {
        CloseAll();
        return opened == plat::AudioResult::InvalidFormat ? UMC_ERR_OPEN_FAILED : UMC_ERR_FAILED;
    }
    const Status status = MakeRing(channels, rate, bytesPerSample);
    if (status != UMC_OK) {
        CloseAll();
        return status;
    }
    m_dLatency = m_pOutput->emulated() ? kEmulatedLatency : kLatency;
    m_dSecPerByte = 1.0 / rate / bytesPerSample / channels;
    return UMC_OK;
}

Status DSBuffer::MakeRing(uint16_t channels, uint32_t rate, uint16_t bytesPerSample) {
    m_pRing.reset();
    const plat::AudioFormat format{channels, static_cast<int>(rate), bytesPerSample};
    const uint32_t frameBytes = static_cast<uint32_t>(std::max(format.frameBytes(), 1));
    // Whole sample frames: a size made for another channel count may not divide.
    const uint32_t size = m_uiRequestedSize - m_uiRequestedSize % frameBytes;
    m_pRing = plat::SoundRing::create(*m_pOutput, format, size);
    if (!m_pRing) return UMC_ERR_ALLOC;
    m_uiBufferSize = size;
    m_uiWriteOffset = 0;
    m_ullWriteTotal = 0;
    m_bNotPlayingYet = true;
    m_bHoldsData = false;
    m_bStartHeld = false;
    ++m_uiGeneration;
    return UMC_OK;
}

void DSBuffer::Play() {
    m_pRing->play();
    m_bNotPlayingYet = false;
}

void DSBuffer::CloseAll() {
    m_pRing.reset();
    if (m_pOutput) m_pOutput->close();
    m_pOutput.reset();
    m_dSecPerByte = 1.0;
    m_uiBufferSize = 0;
    m_uiWriteOffset = 0;
    m_ullWriteTotal = 0;
    m_dLatency = 0.0;
    m_hWnd = nullptr;
    m_bNotPlayingYet = false;
    m_bHoldsData = false;
    m_bStartHeld = false;
}

Status DSBuffer::Close() {
    std::lock_guard lock(m_Lock);
    CloseAll();
    return UMC_OK;
}

Status DSBuffer::Reset() {
    std::lock_guard lock(m_Lock);
    if (!m_pRing) return UMC_ERR_FAILED;
    m_pRing->stop();
    m_pRing->clear();
    m_bNotPlayingYet = true;
    m_bHoldsData = false;
    m_bStartHeld = false;
    m_pRing->setPosition(0);
    m_uiWriteOffset = 0;
    m_ullWriteTotal = 0;
    ++m_uiGeneration;
    return UMC_OK;
}

Status DSBuffer::Reinit(uint16_t channels, uint32_t rate, uint16_t bytesPerSample) {
    std::lock_guard lock(m_Lock);
    if (!m_pRing) return UMC_ERR_FAILED;
    const plat::AudioFormat output = m_pOutput->format();
    const plat::AudioFormat ring = m_pRing->format();
    const bool wasPlaying = m_pRing->playing();
    m_pRing->stop();
    if (channels == ring.channels && bytesPerSample == ring.bytesPerSample &&
        static_cast<int>(rate) != output.rate) {
        if (m_pRing->setFrequency(static_cast<int>(rate)) != plat::AudioResult::Ok) {
            if (wasPlaying) m_pRing->play();
            return UMC_ERR_OPEN_FAILED;
        }
        if (wasPlaying) m_pRing->play();
    } else {
        // A new ring: what the old one held belongs to the old format, so nothing of it is kept
        // but the volume.
        const int32_t volume = m_pRing->volume();
        m_pRing.reset();
        const plat::AudioFormat wanted = OutputFormat(channels, rate, bytesPerSample);
        if (!(wanted == output) && m_pOutput->open(wanted) != plat::AudioResult::Ok)
            return UMC_ERR_OPEN_FAILED;
        const Status status = MakeRing(channels, rate, bytesPerSample);
        if (status != UMC_OK) return status;
        m_pRing->setVolume(volume);
    }
    m_uiChannels = channels;
    m_uiRate = rate;
    m_uiBytesPerSample = bytesPerSample;
    m_dSecPerByte = 1.0 / rate / bytesPerSample / channels;
    return UMC_OK;
}

Status DSBuffer::GetPlayPosition(uint32_t* position) {
    std::lock_guard lock(m_Lock);
    *position = kNoPosition;
    if (!m_pRing || m_pOutput->lost()) return UMC_ERR_FAILED;
    *position = m_pRing->cursors().play;
    return UMC_OK;
}

Status DSBuffer::GetWritePosition(uint32_t* position) {
    std::lock_guard lock(m_Lock);
    *position = kNoPosition;
    if (!m_pRing) return UMC_ERR_FAILED;
    *position = m_pRing->cursors().write;
    return UMC_OK;
}

Status DSBuffer::GetPlayCursor(Cursor* cursor) {
    std::lock_guard lock(m_Lock);
    *cursor = {};
    if (!m_pRing || m_pOutput->lost()) return UMC_ERR_FAILED;
    const plat::SoundRing::Cursors cursors = m_pRing->cursors();
    *cursor = {cursors.play, cursors.playTotal, m_uiGeneration};
    return UMC_OK;
}

Status DSBuffer::GetWriteEnd(Cursor* cursor) {
    std::lock_guard lock(m_Lock);
    *cursor = {};
    if (!m_pRing) return UMC_ERR_FAILED;
    *cursor = {m_uiWriteOffset, m_ullWriteTotal, m_uiGeneration};
    return UMC_OK;
}

Status DSBuffer::WriteRegion(uint32_t length, const uint8_t* source, uint32_t* written) {
    *written = 0;
    if (!m_pRing) return UMC_ERR_FAILED;
    if (m_pOutput->lost()) {
        // Restored once: the device opened again in its format.
        if (m_pOutput->open(m_pOutput->format()) != plat::AudioResult::Ok || m_pOutput->lost())
            return UMC_ERR_FAILED;
    }
    const plat::SoundRing::Cursors cursors = m_pRing->cursors();
    if (m_ullWriteTotal < cursors.writeTotal) {
        // The output read on past the last bytes written (the data ran out) since the writer last
        // caught up with it (CatchUpWithOutput): what goes there now is played when it comes round
        // again, whole laps later, and what it plays until then is an old lap's sound (the render
        // silences it only while no data comes).
        const uint64_t behind = cursors.writeTotal - m_ullWriteTotal;
        m_ullWriteTotal += (behind + m_uiBufferSize - 1) / m_uiBufferSize * m_uiBufferSize;
        ClearRegion(cursors.write, (m_uiWriteOffset + m_uiBufferSize - cursors.write) % m_uiBufferSize);
    }
    *written = m_pRing->write(m_uiWriteOffset, source, std::min(length, m_uiBufferSize));
    m_uiWriteOffset = (m_uiWriteOffset + *written) % m_uiBufferSize;
    m_ullWriteTotal += *written;
    // From the new end round to where the output reads lies what it heard a lap ago: zeroed, so an
    // output that runs past the data before the render looks again (a late pusher, a starved render
    // thread) plays silence, not that lap once more. The sample frame before the output's read stays:
    // the resampler reads one frame ahead. The cursors were read before the write; the output has
    // only gone on since, so less is zeroed than could be, never what is still to be heard.
    const uint64_t unread = m_ullWriteTotal - std::min(m_ullWriteTotal, cursors.writeTotal);
    const uint64_t frame = uint64_t{m_uiChannels} * m_uiBytesPerSample;
    if (unread + frame < m_uiBufferSize)
        ClearRegion(m_uiWriteOffset, m_uiBufferSize - static_cast<uint32_t>(unread + frame));
    return UMC_OK;
}

bool DSBuffer::CatchUpWithOutput() {
    std::lock_guard lock(m_Lock);
    if (!m_pRing) return false;
    const plat::SoundRing::Cursors cursors = m_pRing->cursors();
    if (m_ullWriteTotal >= cursors.writeTotal) return false;
    m_uiWriteOffset = cursors.write;
    m_ullWriteTotal = cursors.writeTotal;
    return true;
}

Status DSBuffer::CopyData(uint32_t length, const uint8_t* source, uint32_t* copied) {
    std::lock_guard lock(m_Lock);
    *copied = 0;
    if (length == 0) return UMC_OK;
    const Status status = WriteRegion(length, source, copied);
    if (status != UMC_OK) return status;
    if (m_bNotPlayingYet && *copied > 0) {
        m_bHoldsData = true;
        // A write offset back at 0 has filled the ring to its end.
        const bool full = !m_bPrebuffer || m_uiWriteOffset == 0 || m_uiWriteOffset >= m_uiBufferSize / 2;
        if (full && !m_bStartHeld) Play();
    }
    return UMC_OK;
}

void DSBuffer::SetPrebuffer(bool prebuffer) {
    std::lock_guard lock(m_Lock);
    m_bPrebuffer = prebuffer;
}

void DSBuffer::StartPlaying() {
    std::lock_guard lock(m_Lock);
    if (m_pRing && m_bNotPlayingYet && m_bHoldsData && !m_bStartHeld) Play();
}

bool DSBuffer::IsStartPending() {
    std::lock_guard lock(m_Lock);
    return m_pRing && m_bNotPlayingYet && m_bHoldsData;
}

Status DSBuffer::WriteSilence(uint32_t length) {
    std::lock_guard lock(m_Lock);
    uint32_t written = 0;
    return WriteRegion(length == 0 ? m_uiBufferSize : length, nullptr, &written);
}

Status DSBuffer::ClearRegion(uint32_t offset, uint32_t length) {
    std::lock_guard lock(m_Lock);
    if (!m_pRing || m_uiBufferSize == 0) return UMC_ERR_FAILED;
    const uint32_t start = offset % m_uiBufferSize;
    const uint32_t n = std::min(length, m_uiBufferSize);
    const uint32_t first = m_pRing->write(start, nullptr, n);
    if (first < n) m_pRing->write(0, nullptr, n - first);
    return UMC_OK;
}

Status DSBuffer::SetPaused(bool paused) {
    std::lock_guard lock(m_Lock);
    if (!m_pRing) return UMC_ERR_FAILED;
    if (paused) {
        m_pRing->stop();
        // A pause before the prebuffer is full holds the start until the resume.
        m_bStartHeld = m_bNotPlayingYet && m_bHoldsData;
    } else {
        m_pRing->play();
        if (m_bHoldsData) m_bNotPlayingYet = false;
        m_bStartHeld = false;
    }
    return UMC_OK;
}

float DSBuffer::SetVolume(float volume) {
    std::lock_guard lock(m_Lock);
    if (!m_pRing) return 0.0f;
    const float previous = (static_cast<float>(m_pRing->volume()) + kVolumeRange) / kVolumeRange;
    const float v = std::clamp(volume, 0.0f, 1.0f);
    m_pRing->setVolume(static_cast<int32_t>(v * kVolumeRange - kVolumeRange));
    return previous;
}

float DSBuffer::GetVolume() {
    std::lock_guard lock(m_Lock);
    if (!m_pRing) return 0.0f;
    return (static_cast<float>(m_pRing->volume()) + kVolumeRange) / kVolumeRange;
}

uint32_t DSBuffer::GetBufferSize() {
    std::lock_guard lock(m_Lock);
    return m_uiBufferSize;
}

uint32_t DSBuffer::GetWriteOffset() {
    std::lock_guard lock(m_Lock);
    return m_uiWriteOffset;
}

double DSBuffer::GetLatency() {
    std::lock_guard lock(m_Lock);
    return m_dLatency;
}

double DSBuffer::GetSecondsPerByte() {
    std::lock_guard lock(m_Lock);
    return m_dSecPerByte;
}

uint64_t DSBuffer::GetGeneration() {
    std::lock_guard lock(m_Lock);
    return m_uiGeneration;
}

bool DSBuffer::IsPlayingYet() {
    std::lock_guard lock(m_Lock);
    return m_pRing && !m_bNotPlayingYet;
}

std::shared_ptr<plat::AudioOutput> DSBuffer::GetOutput() {
    std::lock_guard lock(m_Lock);
    return m_pOutput;
}

}  // namespace UMC
