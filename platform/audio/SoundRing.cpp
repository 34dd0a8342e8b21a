// The looping sound buffer and its mixer.
#include "SoundRing.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "AudioOutput.h"
#include "ChannelDownmix.h"

namespace plat {

namespace {

// Unsigned 8-bit samples center on this value; subtracting it gives a signed sample.
constexpr float kSilentU8 = 128.0f;

// std::lround of a clamped sample (halves away from zero), without the library call: in double,
// adding a half to a float of this range is exact, so the truncation rounds as lround does.
long roundSample(float value) {
    // Examples: 2.5 becomes 3.0 and then 3; -2.5 becomes -(long)(3.0), that is -3.
    const double v = std::clamp(value, -32768.0f, 32767.0f);
    return v >= 0 ? static_cast<long>(v + 0.5) : -static_cast<long>(0.5 - v);
}

// memcpy reads a native-order sample from any alignment.
int16_t load16(const uint8_t* p) {
    int16_t s;
    std::memcpy(&s, p, sizeof s);
    return s;
}

// 8-bit output keeps the high byte, moved to unsigned: 0 becomes 128 and 32767 becomes 127 + 128 =
// 255.
void storeSample(uint8_t* out, int bytesPerSample, float value) {
    const long v = roundSample(value);
    if (bytesPerSample == 2) {
        const int16_t s = static_cast<int16_t>(v);
        std::memcpy(out, &s, sizeof s);
    } else {
        *out = static_cast<uint8_t>((v >> 8) + 128);
    }
}

// Dividing a weighted sum by this keeps the level of a signal that is equal on every input
// channel.
float sideSum(const std::array<float, 8>& weights) {
    float sum = 0;
    for (float w : weights) sum += w;
    return sum;
}

}  // namespace

// Hundredths of a decibel over 2000 is dB / 20, the amplitude exponent: -600 gives 10^-0.3, about
// 0.50.
double gainOfVolume(int32_t hundredthsOfDb) {
    if (hundredthsOfDb <= SoundRing::kVolumeMin) return 0.0;
    if (hundredthsOfDb >= SoundRing::kVolumeMax) return 1.0;
    return std::pow(10.0, hundredthsOfDb / 2000.0);
}

std::unique_ptr<SoundRing> SoundRing::create(AudioOutput& output, const AudioFormat& format, uint32_t bytes,
                                             AudioResult* result) {
    // Whole frames only, so no partial frame sits at the ring's end.
    const bool fits =
        isPlayable(format) && bytes > 0 && bytes % static_cast<uint32_t>(format.frameBytes()) == 0;
    if (result) *result = fits ? AudioResult::Ok : AudioResult::InvalidFormat;
    if (!fits) return nullptr;
    std::unique_ptr<SoundRing> ring(new SoundRing(output, format, bytes));
    // The ring is still stopped, so the output's pulls give silence until play is called.
    output.attach(ring.get());
    return ring;
}

// The ring starts as silence for its width: 128 for unsigned 8-bit, 0 for 16-bit.
SoundRing::SoundRing(AudioOutput& output, const AudioFormat& format, uint32_t bytes)
    : m_Output(output),
      m_Format(format),
      m_Frames(bytes / static_cast<uint32_t>(format.frameBytes())),
      m_Bytes(bytes, format.bytesPerSample == 1 ? 128 : 0),
      m_Frequency(format.rate) {}

// Detached first so the output stops calling mixInto on this ring.
SoundRing::~SoundRing() { m_Output.attach(nullptr); }

uint32_t SoundRing::write(uint32_t offset, const uint8_t* source, uint32_t bytes) {
    std::lock_guard lock(m_Mutex);
    if (offset >= m_Bytes.size()) return 0;
    // Cut at the ring's end, not wrapped: a 4000-byte ring, offset 3900 and 500 bytes writes and
    // returns 100.
    const uint32_t n = std::min<uint32_t>(bytes, static_cast<uint32_t>(m_Bytes.size()) - offset);
    if (source)
        std::memcpy(m_Bytes.data() + offset, source, n);
    else
        std::memset(m_Bytes.data() + offset, m_Format.bytesPerSample == 1 ? 128 : 0, n);
    return n;
}

void SoundRing::clear() {
    std::lock_guard lock(m_Mutex);
    std::fill(m_Bytes.begin(), m_Bytes.end(), m_Format.bytesPerSample == 1 ? 128 : 0);
}

void SoundRing::play() {
    std::lock_guard lock(m_Mutex);
    m_Playing = true;
}

void SoundRing::stop() {
    std::lock_guard lock(m_Mutex);
    m_Playing = false;
}

bool SoundRing::playing() const {
    std::lock_guard lock(m_Mutex);
    return m_Playing;
}

SoundRing::Cursors SoundRing::cursors() const {
    std::lock_guard lock(m_Mutex);
    const uint32_t fb = static_cast<uint32_t>(m_Format.frameBytes());
    return {m_PlayFrame * fb, m_ReadFrame * fb, m_PlayCount * fb, m_ReadCount * fb};
}

void SoundRing::setPosition(uint32_t offset) {
    std::lock_guard lock(m_Mutex);
    // With 4-byte frames and 1000 frames, offset 4010 is frame 1002, wrapped to 2; clearing the
    // phase makes the next read start exactly there.
    const uint32_t frame = (offset / static_cast<uint32_t>(m_Format.frameBytes())) % m_Frames;
    m_ReadFrame = m_PlayFrame = frame;
    m_ReadCount = m_PlayCount = frame;
    m_Phase = 0.0;
}

AudioResult SoundRing::setFrequency(int hz) {
    if (hz < kMinAudioRate || hz > kMaxAudioRate) return AudioResult::InvalidFormat;
    std::lock_guard lock(m_Mutex);
    m_Frequency = hz;
    return AudioResult::Ok;
}

int SoundRing::frequency() const {
    std::lock_guard lock(m_Mutex);
    return m_Frequency;
}

void SoundRing::setVolume(int32_t hundredthsOfDb) {
    std::lock_guard lock(m_Mutex);
    m_Volume = std::clamp(hundredthsOfDb, kVolumeMin, kVolumeMax);
}

int32_t SoundRing::volume() const {
    std::lock_guard lock(m_Mutex);
    return m_Volume;
}

float SoundRing::sampleAt(uint32_t frame, int channel) const {
    const uint8_t* p = m_Bytes.data() + static_cast<size_t>(frame) * m_Format.frameBytes() +
                       static_cast<size_t>(channel) * m_Format.bytesPerSample;
    // Scaled onto the 16-bit range so every path shares one scale: 255 becomes 127 * 256 = 32512.
    if (m_Format.bytesPerSample == 1) return (static_cast<float>(*p) - kSilentU8) * 256.0f;
    return static_cast<float>(load16(p));
}

void SoundRing::copyFramesOut(uint8_t* out, size_t frames) {
    const size_t frameBytes = static_cast<size_t>(m_Format.frameBytes());
    while (frames > 0) {
        // Runs stop at the ring's end: with 100 frames, read frame 90 and 25 wanted, 10 are
        // copied, the position wraps to 0, 15 more are copied and it ends at 15.
        const size_t run = std::min<size_t>(frames, m_Frames - m_ReadFrame);
        std::memcpy(out, m_Bytes.data() + static_cast<size_t>(m_ReadFrame) * frameBytes, run * frameBytes);
        out += run * frameBytes;
        frames -= run;
        m_ReadFrame = static_cast<uint32_t>((m_ReadFrame + run) % m_Frames);
        m_ReadCount += run;
    }
}

void SoundRing::mixInto(uint8_t* out, size_t frames, const AudioFormat& outFormat) {
    std::lock_guard lock(m_Mutex);
    const int inCh = m_Format.channels;
    const int outCh = outFormat.channels;
    const size_t outFrameBytes = static_cast<size_t>(outFormat.frameBytes());
    // Stopped: silence in the output's width, and both cursors stay in place.
    if (!m_Playing) {
        std::memset(out, outFormat.bytesPerSample == 1 ? 128 : 0, frames * outFrameBytes);
        return;
    }
    const ChannelDownmix* mix = downmixFor(inCh);
    const float leftNorm = sideSum(mix->left);
    const float rightNorm = sideSum(mix->right);
    const float gain = static_cast<float>(gainOfVolume(m_Volume));
    // Ring frames per output frame: a 24000 Hz ring into a 48000 Hz output steps 0.5, each ring
    // frame filling two output frames.
    const double step = static_cast<double>(m_Frequency) / outFormat.rate;

    // The block about to be filled starts at the read position, so that becomes the play cursor.
    m_PlayFrame = m_ReadFrame;
    m_PlayCount = m_ReadCount;
    // The plain copy cannot interpolate, so a pending phase keeps it out of this path.
    if (gain == 1.0f && step == 1.0 && m_Phase == 0.0 && outCh == inCh &&
        outFormat.bytesPerSample == m_Format.bytesPerSample) {
        // What the preview plays nearly always: the ring's own format at full volume. The samples
        // come out unchanged, so they are copied rather than converted one by one.
        copyFramesOut(out, frames);
        return;
    }
    if (outCh == inCh && m_Format.bytesPerSample == 2 && outFormat.bytesPerSample == 2) {
        resampleFramesOut(out, frames, gain, step);
        return;
    }
    std::array<float, kMaxAudioChannels> in{};
    for (size_t f = 0; f < frames; ++f) {
        const uint32_t next = m_ReadFrame + 1 == m_Frames ? 0 : m_ReadFrame + 1;
        const float frac = static_cast<float>(m_Phase);
        for (int c = 0; c < inCh; ++c) {
            const float a = sampleAt(m_ReadFrame, c);
            // Linear interpolation towards the next frame, wrapping to 0 at the ring's end; a zero
            // fraction skips the second read.
            in[c] = frac == 0.0f ? a : a + frac * (sampleAt(next, c) - a);
        }
        uint8_t* o = out + f * outFrameBytes;
        for (int c = 0; c < outCh; ++c) {
            float v = 0.0f;
            // For other counts the first two outputs take the normalized left and right mixes,
            // mono averages both, and further channels stay silent.
            if (outCh == inCh) {
                v = in[c];
            } else if (c < 2 && outCh >= 2) {
                const auto& w = c == 0 ? mix->left : mix->right;
                for (int i = 0; i < inCh; ++i) v += w[i] * in[i];
                v /= c == 0 ? leftNorm : rightNorm;
            } else if (outCh == 1) {
                float l = 0.0f, r = 0.0f;
                for (int i = 0; i < inCh; ++i) l += mix->left[i] * in[i], r += mix->right[i] * in[i];
                v = (l / leftNorm + r / rightNorm) / 2.0f;
            }
            storeSample(o + static_cast<size_t>(c) * outFormat.bytesPerSample, outFormat.bytesPerSample,
                        v * gain);
        }
        advancePhase(step);
    }
}

void SoundRing::advancePhase(double step) {
    m_Phase += step;
    // Whole frames move the read position and the fraction stays: 100 frames, frame 99, phase 0.5
    // and step 1.75 give 2.25, so frame 1 and phase 0.25.
    const double whole = std::floor(m_Phase);
    m_Phase -= whole;
    const uint64_t frames = static_cast<uint64_t>(whole);
    // The 64-bit sum cannot overflow; the modulo also covers a step beyond a whole ring.
    const uint64_t to = m_ReadFrame + frames;
    m_ReadFrame = static_cast<uint32_t>(to < m_Frames ? to : to % m_Frames);
    m_ReadCount += frames;
}

void SoundRing::resampleFramesOut(uint8_t* out, size_t frames, float gain, double step) {
    // The general loop's arithmetic, sample for sample, with the format's questions answered once.
    const int channels = m_Format.channels;
    const size_t frameBytes = static_cast<size_t>(m_Format.frameBytes());
    const uint8_t* ring = m_Bytes.data();
    for (size_t f = 0; f < frames; ++f) {
        const uint32_t next = m_ReadFrame + 1 == m_Frames ? 0 : m_ReadFrame + 1;
        const float frac = static_cast<float>(m_Phase);
        const uint8_t* a = ring + static_cast<size_t>(m_ReadFrame) * frameBytes;
        const uint8_t* b = ring + static_cast<size_t>(next) * frameBytes;
        // Both frames have the same channels and width, so source and output pointers advance in
        // step.
        for (int c = 0; c < channels; ++c, a += 2, b += 2, out += 2) {
            const float x = load16(a);
            const float v = frac == 0.0f ? x : x + frac * (static_cast<float>(load16(b)) - x);
            const int16_t sample = static_cast<int16_t>(roundSample(v * gain));
            std::memcpy(out, &sample, sizeof sample);
        }
        advancePhase(step);
    }
}

}  // namespace plat
