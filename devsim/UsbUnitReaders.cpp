// Units of the USB kinds: YUY2 frames of a fixed size, Motion-JPEG images cut at their segments,
// and 10 ms periods of PCM audio; each paced by its frame or sample rate.
#include <cmath>

#include "JpegSegment.h"
#include "SimUnitReader.h"

namespace plat::devices::sim {
namespace {

// Upper bound for the Motion-JPEG reader in two places: the widest peek window tried for one
// image, and how many bytes skipToSoi passes over while looking for a start-of-image marker before
// it ends the stream.
constexpr size_t MAX_JPEG_IMAGE = 8 * 1024 * 1024;
// Each PCM unit covers 1/100 s, so 48000 Hz gives 480 samples per unit.
constexpr int32_t PCM_PERIODS_PER_SECOND = 100;
constexpr int32_t PCM_BYTES_PER_SAMPLE = 2;

// Frames at a fixed rate: due times and frame numbers from the frame count.
class FrameClock {
public:
    explicit FrameClock(double frameRate) : m_Rate(frameRate) {}
    void stamp(SimUnit& unit) {
        // Each due time is computed from the frame count rather than summed, so rounding never
        // accumulates; at 25.0 fps, frame 25 is due at 1,000,000,000 ns.
        unit.mediaNs = static_cast<int64_t>(std::llround(double(m_Frame) * 1e9 / m_Rate));
        unit.frame = m_Frame++;
        unit.discontinuity = false;
    }
    void reset() { m_Frame = 0; }
    // Exact comparison, so only rates of exactly 25 or 50 count as the 50 Hz family; 29.97 and 30
    // report false.
    bool is50Hz() const { return m_Rate == 25.0 || m_Rate == 50.0; }

private:
    double m_Rate;
    int64_t m_Frame = 0;
};

class RawFrameReader : public SimUnitReader {
public:
    RawFrameReader(std::unique_ptr<SimByteSource> source, size_t frameBytes, double frameRate)
        : m_In(std::move(source)), m_FrameBytes(frameBytes), m_Clock(frameRate) {}

    bool next(SimUnit& unit) override {
        // Read straight into the unit's buffer, which keeps its size from the last frame.
        if (m_FrameBytes == 0) return false;
        unit.bytes.resize(m_FrameBytes);
        // A trailing partial frame is never sent: a short read ends the stream.
        if (!m_In.readExact(unit.bytes)) return false;
        m_Clock.stamp(unit);
        return true;
    }
    bool rewind() override {
        m_Clock.reset();
        return m_In.rewind();
    }
    bool is50Hz() const override { return m_Clock.is50Hz(); }

private:
    SimInput m_In;
    size_t m_FrameBytes;
    FrameClock m_Clock;
};

class JpegFrameReader : public SimUnitReader {
public:
    JpegFrameReader(std::unique_ptr<SimByteSource> source, double frameRate)
        : m_In(std::move(source)), m_Clock(frameRate) {}

    bool next(SimUnit& unit) override {
        for (;;) {
            if (!skipToSoi()) return false;
            // The peek window starts at 64 KiB and doubles (64K, 128K, … 8M) until the walker
            // reports a whole image, whose exact length is then copied and consumed.
            for (size_t want = 64 * 1024;; want *= 2) {
                const auto bytes = m_In.peek(want);
                fmt::JpegImage image;
                const fmt::ParseStatus scan = fmt::WalkJpegImage(bytes, image);
                if (scan == fmt::ParseStatus::Ok) {
                    const size_t length = image.length;
                    unit.bytes.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
                    m_In.consume(length);
                    m_Clock.stamp(unit);
                    return true;
                }
                // The walker gives up on this image when it reports it invalid, when the source
                // had fewer bytes than asked (a truncated last image), or when the window has
                // reached the 8 MiB bound.
                if (scan == fmt::ParseStatus::Invalid || bytes.size() < want || want >= MAX_JPEG_IMAGE) break;
            }
            // Consuming the two SOI bytes makes skipToSoi search past this image for the next
            // marker instead of finding the same one again.
            m_In.consume(2);  // not a whole image: look for the next one
        }
    }
    bool rewind() override {
        m_Clock.reset();
        return m_In.rewind();
    }
    bool is50Hz() const override { return m_Clock.is50Hz(); }

private:
    bool skipToSoi() {
        for (size_t skipped = 0;; ++skipped) {
            const auto head = m_In.peek(2);
            // End of input, or more than MAX_JPEG_IMAGE bytes without a marker, ends the stream.
            if (head.size() < 2 || skipped > MAX_JPEG_IMAGE) return false;
            if (head[0] == fmt::kJpegMarkerPrefix && head[1] == fmt::kJpegSOI) return true;
            m_In.consume(1);
        }
    }

    SimInput m_In;
    FrameClock m_Clock;
};

class PcmReader : public SimUnitReader {
public:
    PcmReader(std::unique_ptr<SimByteSource> source, int32_t sampleRate, int32_t channels)
        : m_In(std::move(source)),
          m_SampleRate(sampleRate),
          m_PeriodSamples(std::max(1, sampleRate / PCM_PERIODS_PER_SECOND)),
          m_BlockAlign(static_cast<size_t>(channels) * PCM_BYTES_PER_SAMPLE) {}

    bool next(SimUnit& unit) override {
        unit.bytes.clear();
        const auto bytes = m_In.peek(static_cast<size_t>(m_PeriodSamples) * m_BlockAlign);
        // Rounded down to whole sample frames: a stereo tail of 7 bytes yields 4. A tail shorter
        // than one block ends the stream and is left unconsumed.
        const size_t whole = bytes.size() / m_BlockAlign * m_BlockAlign;
        if (whole == 0) return false;
        unit.bytes.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(whole));
        m_In.consume(whole);
        // Due time comes from the samples already sent: after 480 samples at 48000 Hz, the next
        // unit is due at 10,000,000 ns.
        unit.mediaNs = m_Samples * 1'000'000'000 / m_SampleRate;
        // PCM carries no time code, so the frame number stays 0.
        unit.frame = 0;
        unit.discontinuity = false;
        m_Samples += static_cast<int64_t>(whole / m_BlockAlign);
        return true;
    }
    bool rewind() override {
        m_Samples = 0;
        return m_In.rewind();
    }
    bool is50Hz() const override { return false; }

private:
    SimInput m_In;
    int64_t m_SampleRate;
    int32_t m_PeriodSamples;
    size_t m_BlockAlign;
    int64_t m_Samples = 0;
};

}  // namespace

std::unique_ptr<SimUnitReader> makeRawFrameReader(std::unique_ptr<SimByteSource> source, size_t frameBytes,
                                                  double frameRate) {
    return std::make_unique<RawFrameReader>(std::move(source), frameBytes, frameRate);
}

std::unique_ptr<SimUnitReader> makeJpegFrameReader(std::unique_ptr<SimByteSource> source, double frameRate) {
    return std::make_unique<JpegFrameReader>(std::move(source), frameRate);
}

std::unique_ptr<SimUnitReader> makePcmReader(std::unique_ptr<SimByteSource> source, int32_t sampleRate,
                                             int32_t channels) {
    return std::make_unique<PcmReader>(std::move(source), sampleRate, channels);
}

std::unique_ptr<SimUnitReader> makeUnitReader(const SimDeviceConfig& config,
                                              std::unique_ptr<SimByteSource> source) {
    switch (config.kind) {
        case SimKind::Dv:
            return makeDvUnitReader(std::move(source));
        case SimKind::Hdv:
            return makeTsUnitReader(std::move(source), config.is50Hz());
        case SimKind::Yuy2:
            // YUY2 uses 2 bytes per pixel; 720 x 576 gives 829,440 bytes per frame.
            return makeRawFrameReader(std::move(source), size_t(config.width) * size_t(config.height) * 2,
                                      config.frameRate);
        case SimKind::Mjpeg:
            return makeJpegFrameReader(std::move(source), config.frameRate);
        case SimKind::Pcm:
            return makePcmReader(std::move(source), config.sampleRate, config.channels);
    }
    // A kind outside the enumeration gets no reader.
    return nullptr;
}

}  // namespace plat::devices::sim
