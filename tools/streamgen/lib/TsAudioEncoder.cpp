// The test tone through libavcodec's MPEG audio Layer II encoder.
#include "TsAudioEncoder.h"

namespace streamgen {

TsAudioEncoder::TsAudioEncoder(int64_t bitRate, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        m_Context.reset();
    };
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MP2);
    if (!codec) {
        fail("libavcodec has no MPEG audio Layer II encoder");
        return;
    }
    m_Context.reset(avcodec_alloc_context3(codec));
    m_Frame.reset(av_frame_alloc());
    m_Packet.reset(av_packet_alloc());
    if (!m_Context || !m_Frame || !m_Packet) {
        fail("out of memory");
        return;
    }
    AVCodecContext* c = m_Context.get();
    c->sample_fmt = AV_SAMPLE_FMT_S16;
    c->sample_rate = kSampleRate;
    av_channel_layout_default(&c->ch_layout, 2);
    c->bit_rate = bitRate;
    if (avcodec_open2(c, codec, nullptr) < 0) {
        fail("the Layer II encoder refused the settings");
        return;
    }
    m_Frame->format = AV_SAMPLE_FMT_S16;
    m_Frame->nb_samples = kFrameSamples;
    m_Frame->sample_rate = kSampleRate;
    if (av_channel_layout_copy(&m_Frame->ch_layout, &c->ch_layout) < 0 || av_frame_get_buffer(m_Frame.get(), 0) < 0)
        {
        fail("out of memory");
        return;
    }
}

std::vector<uint8_t> TsAudioEncoder::nextFrame() {
    if (av_frame_make_writable(m_Frame.get()) < 0) return {};
    m_Tone.fillStereo(reinterpret_cast<int16_t*>(m_Frame->data[0]), kFrameSamples);
    m_Frame->pts = m_Tone.position();
    if (avcodec_send_frame(m_Context.get(), m_Frame.get()) < 0) return {};
    if (avcodec_receive_packet(m_Context.get(), m_Packet.get()) < 0) return {};
    std::vector<uint8_t> frame(m_Packet->data, m_Packet->data + m_Packet->size);
    av_packet_unref(m_Packet.get());
    return frame;
}

}  // namespace streamgen
