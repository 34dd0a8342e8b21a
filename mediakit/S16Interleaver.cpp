/*
 * Turns decoded audio frames into interleaved signed 16-bit samples appended to a caller's vector,
 * keeping the frame's channels and rate. Append hands each non-empty frame to Configure, which
 * keeps the libswresample context while format, rate and channel layout match those it was set up
 * for, and rebuilds it from the frame otherwise.
 */
#include "S16Interleaver.h"

namespace UMC {

S16Interleaver::~S16Interleaver() { av_channel_layout_uninit(&m_layout); }

bool S16Interleaver::Configure(const AVFrame& frame) {
    if (m_swr && frame.format == m_format && frame.sample_rate == m_rate &&
        av_channel_layout_compare(&frame.ch_layout, &m_layout) == 0)
        return true;
    // Dropping the old context first means any failure below leaves m_swr empty, so the next frame
    // is configured anew rather than fed to a stale context.
    m_swr.reset();
    av_channel_layout_uninit(&m_layout);
    if (frame.ch_layout.nb_channels <= 0 || frame.sample_rate <= 0 ||
        av_channel_layout_copy(&m_layout, &frame.ch_layout) < 0)
        return false;
    SwrContext* swr = nullptr;
    if (swr_alloc_set_opts2(&swr, &m_layout, AV_SAMPLE_FMT_S16, frame.sample_rate, &m_layout,
                            static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0, nullptr) < 0)
        return false;
    m_swr.reset(swr);
    if (swr_init(swr) < 0) {
        m_swr.reset();
        return false;
    }
    m_format = frame.format;
    m_rate = frame.sample_rate;
    return true;
}

bool S16Interleaver::Append(const AVFrame& frame, std::vector<int16_t>& out) {
    if (frame.nb_samples <= 0) return true;
    if (!Configure(frame)) return false;
    const auto channels = static_cast<size_t>(m_layout.nb_channels);
    const size_t start = out.size();
    // Room for every input sample: 1024 samples of 2 channels add 2048 values, later trimmed to
    // the count actually converted, or back to the old size on error.
    out.resize(start + static_cast<size_t>(frame.nb_samples) * channels);
    auto* dst = reinterpret_cast<uint8_t*>(out.data() + start);
    const int n = swr_convert(m_swr.get(), &dst, frame.nb_samples,
                              const_cast<const uint8_t**>(frame.extended_data), frame.nb_samples);
    if (n < 0) {
        out.resize(start);
        return false;
    }
    out.resize(start + static_cast<size_t>(n) * channels);
    return true;
}

}  // namespace UMC
