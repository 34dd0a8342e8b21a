// The wave header queue played on the output core.
#include "WaveOutDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace plat {

namespace {

// A 16-bit level of 65535 maps to a gain of exactly 1.
constexpr double kLevelMax = 65535.0;
// 1.0 in 16.16 fixed point, so a rate of 0x8000 steps 0.5.
constexpr double kRateOne = 65536.0;

// Gains are at most 1, so 8-bit values stay within 0..255; 16-bit values are rounded, then clamped
// to the sample range.
void copyFrame(uint8_t* out, const uint8_t* in, const AudioFormat& format, double left, double right) {
    for (int c = 0; c < format.channels; ++c) {
        const double gain = c % 2 == 0 ? left : right;  // even channels left, odd ones right
        if (format.bytesPerSample == 2) {
            int16_t s;
            std::memcpy(&s, in + c * 2, sizeof s);
            const auto v = static_cast<int16_t>(std::clamp(std::lround(s * gain), -32768L, 32767L));
            std::memcpy(out + c * 2, &v, sizeof v);
        } else {
            out[c] = static_cast<uint8_t>(std::lround((in[c] - 128) * gain) + 128);
        }
    }
}

}  // namespace

std::unique_ptr<WaveOutDevice> WaveOutDevice::open(std::shared_ptr<AudioOutput> output,
                                                   const AudioFormat& format, DoneCallback onDone,
                                                   AudioResult* result) {
    // A null output gives NoDevice; otherwise the output's own open result is passed on.
    AudioResult opened = output ? output->open(format) : AudioResult::NoDevice;
    if (result) *result = opened;
    if (opened != AudioResult::Ok) return nullptr;
    std::unique_ptr<WaveOutDevice> device(new WaveOutDevice(output, format, std::move(onDone)));
    output->attach(device.get());
    return device;
}

WaveOutDevice::WaveOutDevice(std::shared_ptr<AudioOutput> output, const AudioFormat& format,
                             DoneCallback onDone)
    : m_pOutput(std::move(output)), m_Format(format), m_OnDone(std::move(onDone)) {}

// Reset comes first because it empties the queue, and close refuses while headers are queued.
WaveOutDevice::~WaveOutDevice() {
    reset();
    close();
}

AudioResult WaveOutDevice::prepare(WaveHeader& header) {
    if (!header.data || header.bufferLength % static_cast<uint32_t>(m_Format.frameBytes()) != 0)
        return AudioResult::InvalidFormat;
    // Only the header is touched, so no lock is needed; a prepared header loses any done mark.
    header.flags = (header.flags & ~WaveHeader::kDone) | WaveHeader::kPrepared;
    return AudioResult::Ok;
}

AudioResult WaveOutDevice::write(WaveHeader& header) {
    std::lock_guard lock(m_Mutex);
    if (!m_bOpen) return AudioResult::NotOpen;
    const uint32_t flags = header.flags;
    if (!(flags & WaveHeader::kPrepared) || (flags & WaveHeader::kInQueue) ||
        header.bufferLength % static_cast<uint32_t>(m_Format.frameBytes()) != 0)
        return AudioResult::InvalidFormat;
    header.flags = (flags & ~WaveHeader::kDone) | WaveHeader::kInQueue;
    // Only the pointer is kept, so the caller's header and buffer must outlive their time in the
    // queue.
    m_Queue.push_back(&header);
    return AudioResult::Ok;
}

void WaveOutDevice::pause() {
    std::lock_guard lock(m_Mutex);
    m_bPaused = true;
}

void WaveOutDevice::restart() {
    std::lock_guard lock(m_Mutex);
    m_bPaused = false;
}

bool WaveOutDevice::paused() const {
    std::lock_guard lock(m_Mutex);
    return m_bPaused;
}

void WaveOutDevice::finish(std::deque<WaveHeader*>& done) {
    for (WaveHeader* header : done) {
        // The done mark is set and the queued mark cleared before the callback, with no lock held,
        // so the callback may write the header again.
        header->flags = (header->flags & ~WaveHeader::kInQueue) | WaveHeader::kDone;
        if (m_OnDone) m_OnDone(*header);
    }
}

void WaveOutDevice::reset() {
    std::deque<WaveHeader*> done;
    {
        std::lock_guard lock(m_Mutex);
        // Taken under the lock but finished outside it, so the callbacks run unlocked.
        done.swap(m_Queue);
        m_uiOffset = 0;
        m_dPhase = 0.0;
        m_ullPosition = 0;
        m_bPaused = false;
    }
    finish(done);
}

bool WaveOutDevice::close() {
    {
        std::lock_guard lock(m_Mutex);
        // Queued headers keep the device open; a second close finds it already closed and returns
        // true.
        if (!m_Queue.empty()) return false;
        if (!m_bOpen) return true;
        m_bOpen = false;
    }
    // Outside the lock: mixInto takes m_Mutex, so waiting here for a running mix while holding it
    // would never end.
    m_pOutput->attach(nullptr);  // waits for a mix that runs
    m_pOutput->close();
    return true;
}

void WaveOutDevice::setVolume(uint32_t word) {
    std::lock_guard lock(m_Mutex);
    m_uiVolume = word;
}

uint32_t WaveOutDevice::volume() const {
    std::lock_guard lock(m_Mutex);
    return m_uiVolume;
}

uint64_t WaveOutDevice::position() const {
    std::lock_guard lock(m_Mutex);
    return m_ullPosition;
}

AudioResult WaveOutDevice::setPlaybackRate(uint32_t rate16_16) {
    // Checked on the frequency actually read: 0x8000 on a 44100 Hz format reads 22050 Hz; a rate
    // of 0 is refused outright.
    const double hz = m_Format.rate * (rate16_16 / kRateOne);
    if (rate16_16 == 0 || hz < kMinAudioRate || hz > kMaxAudioRate) return AudioResult::InvalidFormat;
    std::lock_guard lock(m_Mutex);
    m_uiRate = rate16_16;
    return AudioResult::Ok;
}

uint32_t WaveOutDevice::playbackRate() const {
    std::lock_guard lock(m_Mutex);
    return m_uiRate;
}

size_t WaveOutDevice::queued() const {
    std::lock_guard lock(m_Mutex);
    return m_Queue.size();
}

void WaveOutDevice::mixInto(uint8_t* out, size_t frames, const AudioFormat& outFormat) {
    // Silence first, so every early return and every frame after the queue runs out plays silence.
    std::memset(out, outFormat.bytesPerSample == 1 ? 128 : 0,
                frames * static_cast<size_t>(outFormat.frameBytes()));
    std::deque<WaveHeader*> done;
    {
        std::lock_guard lock(m_Mutex);
        // The output was opened in the queue's format; anything else plays silence.
        if (!m_bOpen || m_bPaused || !(outFormat == m_Format)) return;
        const uint32_t frameBytes = static_cast<uint32_t>(m_Format.frameBytes());
        const double left = (m_uiVolume & 0xFFFF) / kLevelMax;
        const double right = (m_uiVolume >> 16) / kLevelMax;
        const double step = m_uiRate / kRateOne;
        // A finished header leaves the queue at once, so its buffer may be refilled.
        auto dropFinished = [&] {
            // A zero-length header meets this at once and is dropped without playing; the offset
            // restarts at each new header.
            while (!m_Queue.empty() && m_uiOffset >= m_Queue.front()->bufferLength) {
                done.push_back(m_Queue.front());
                m_Queue.pop_front();
                m_uiOffset = 0;
            }
        };
        dropFinished();
        // A step below 1 can leave whole at 0, so the same frame is copied again; the phase
        // carries over from one header to the next.
        for (size_t f = 0; f < frames && !m_Queue.empty(); ++f) {
            copyFrame(out + f * frameBytes, m_Queue.front()->data + m_uiOffset, m_Format, left, right);
            m_dPhase += step;
            auto whole = static_cast<uint64_t>(std::floor(m_dPhase));
            m_dPhase -= static_cast<double>(whole);
            while (whole > 0 && !m_Queue.empty()) {
                // Whole frames may cross headers: 3 to skip with 1 left in the front header takes
                // 1, drops it, then takes 2 from the next. The position counts frames read, not
                // output frames.
                const uint64_t rest = (m_Queue.front()->bufferLength - m_uiOffset) / frameBytes;
                const uint64_t n = std::min(whole, rest);
                m_uiOffset += static_cast<uint32_t>(n) * frameBytes;
                m_ullPosition += n;
                whole -= n;
                dropFinished();
            }
        }
    }
    finish(done);
}

}  // namespace plat
