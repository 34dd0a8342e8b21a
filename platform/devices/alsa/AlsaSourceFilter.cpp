// The ALSA capture filter (see AlsaSourceFilter.h).
#include "AlsaSourceFilter.h"

#include <cerrno>
#include <cstring>

#include "FormatBlock.h"
#include "Log.h"

namespace plat::devices {
namespace {

constexpr const char* kLog = "alsa";
constexpr int WAIT_MS = 50;  // a stop is seen after at most this long
constexpr uint16_t BITS_PER_SAMPLE = 16;
constexpr unsigned MAX_CHANNELS = 8;
// Periods are sized to this many per second: 48000 Hz gives 960 frames, 20 ms a read.
constexpr unsigned PERIODS_PER_SECOND = 50;

}  // namespace

MediaType alsaMediaType(unsigned rate, unsigned channels) {
    const WaveFormat wave{WAVE_FORMAT_PCM, static_cast<uint16_t>(channels), rate, BITS_PER_SAMPLE};
    return {MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, makeWaveFormatEx(wave)};
}

// Offers 48 kHz stereo as its one media type; openStream accepts any 16-bit format with 1 to 8
// channels and a non-zero rate.
AlsaSourceFilter::AlsaSourceFilter(AlsaApi api, std::string pcmName, std::function<void()> onLost)
    : LiveSourceFilter({alsaMediaType(48000, 2)}, std::move(onLost)),
      m_Api(std::move(api)),
      m_PcmName(std::move(pcmName)) {}

AlsaSourceFilter::~AlsaSourceFilter() { stop(); }

HRESULT AlsaSourceFilter::openStream(const MediaType& type) {
    const std::optional<WaveFormat> wave = readWaveFormatEx(type.format);
    if (!wave || wave->bitsPerSample != BITS_PER_SAMPLE || wave->channels == 0 ||
        wave->channels > MAX_CHANNELS || wave->samplesPerSec == 0)
        return VFW_E_CANNOT_CONNECT;
    // The count restarts on every open, so overruns() covers only the current run.
    m_Overruns = 0;
    int error = m_Api.openCapture(m_PcmName, &m_Pcm);
    if (error < 0) {
        log(LogLevel::Warn, kLog, "%s cannot be opened: %s", m_PcmName.c_str(), std::strerror(-error));
        m_Pcm = nullptr;
        // A device missing at open (-ENODEV or -ENOENT) becomes VFW_E_DEVICE_GONE, and any other
        // failure E_FAIL. m_Pcm is cleared because the failed open left no handle to close.
        return error == -ENODEV || error == -ENOENT ? VFW_E_DEVICE_GONE : E_FAIL;
    }
    // At 44100 Hz this asks for 882-frame periods; the device may answer with another size, which
    // config then carries.
    AlsaCaptureConfig config{wave->samplesPerSec, wave->channels, wave->samplesPerSec / PERIODS_PER_SECOND};
    error = m_Api.configure(m_Pcm, &config);
    // A zero period would leave a buffer of no bytes, so it is treated as a failed configuration
    // and logged as EINVAL.
    if (error < 0 || config.periodFrames == 0) {
        log(LogLevel::Warn, kLog, "%s cannot capture %u Hz, %u channels: %s", m_PcmName.c_str(),
            wave->samplesPerSec, wave->channels, std::strerror(error < 0 ? -error : EINVAL));
        closeStream();
        return E_FAIL;
    }
    // 16-bit stereo gives 4 bytes a frame, so the buffer holds one period: 960 frames is 3840
    // bytes.
    m_FrameBytes = size_t(wave->channels) * (BITS_PER_SAMPLE / 8);
    m_Period.assign(config.periodFrames * m_FrameBytes, 0);
    return S_OK;
}

void AlsaSourceFilter::closeStream() {
    if (m_Pcm) m_Api.close(m_Pcm);
    m_Pcm = nullptr;
}

void AlsaSourceFilter::stream() {
    // Frames per read are recovered from the buffer size openStream set.
    const unsigned long periodFrames = m_Period.size() / m_FrameBytes;
    while (!stopping()) {
        // The bounded wait lets stopping() be checked at least every WAIT_MS even when no data
        // arrives.
        const int waited = m_Api.wait(m_Pcm, WAIT_MS);
        if (stopping()) return;
        // A read also starts a stream that a recovery left prepared; without data it says EAGAIN.
        const long frames = waited < 0 ? waited : m_Api.readFrames(m_Pcm, m_Period.data(), periodFrames);
        if (frames > 0) {
            deliver(m_Period.data(), static_cast<size_t>(frames) * m_FrameBytes);
            continue;
        }
        // A read of nothing, or EAGAIN from the non-blocking handle, just waits again.
        if (frames == 0 || frames == -EAGAIN) continue;
        const int error = static_cast<int>(frames);
        // Any other error, including a failed wait, goes to recover. If recovery fails, the stream
        // ends and the loss is reported.
        if (m_Api.recover(m_Pcm, error) < 0) {
            log(LogLevel::Warn, kLog, "%s stopped capturing: %s", m_PcmName.c_str(), std::strerror(-error));
            reportLost();
            return;
        }
        // Only -EPIPE, an overrun, is counted; other recovered errors are not.
        if (error == -EPIPE) {
            const uint64_t count = ++m_Overruns;
            log(LogLevel::Warn, kLog, "%s: capture overrun recovered (%llu so far)", m_PcmName.c_str(),
                static_cast<unsigned long long>(count));
        }
    }
}

}  // namespace plat::devices
