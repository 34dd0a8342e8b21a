// The test tone through libavcodec's MPEG audio Layer II encoder.
#include "TsAudioEncoder.h"

namespace streamgen {

TsAudioEncoder::TsAudioEncoder(int64_t bitRate, std::string* error) {
    // Each setup step returns early on failure; later steps are then skipped.
    if (!m_Codec.allocate(AV_CODEC_ID_MP2, "MPEG audio Layer II", error)) return;
    AVCodecContext* c = m_Codec.context.get();
    c->sample_fmt = AV_SAMPLE_FMT_S16;
    c->sample_rate = kSampleRate;
    // The default two-channel layout is stereo, matching fillStereo's interleaved pairs.
    av_channel_layout_default(&c->ch_layout, 2);
    c->bit_rate = bitRate;
    if (!m_Codec.open("the Layer II encoder refused the settings", error)) return;
    AVFrame* f = m_Codec.frame.get();
    f->format = AV_SAMPLE_FMT_S16;
    // One Layer II frame of samples, so each nextFrame sends exactly one frame's worth.
    f->nb_samples = kFrameSamples;
    f->sample_rate = kSampleRate;
    if (av_channel_layout_copy(&f->ch_layout, &c->ch_layout) < 0 || av_frame_get_buffer(f, 0) < 0)
        m_Codec.fail(error, "out of memory");
}

std::vector<uint8_t> TsAudioEncoder::nextFrame() {
    AVFrame* f = m_Codec.frame.get();
    AVPacket* p = m_Codec.packet.get();
    // Refilling needs a buffer the encoder no longer references.
    if (av_frame_make_writable(f) < 0) return {};
    m_Tone.fillStereo(reinterpret_cast<int16_t*>(f->data[0]), kFrameSamples);
    // pts is the position after filling, so the first frame gets 1152, the second 2304.
    f->pts = m_Tone.position();
    if (avcodec_send_frame(m_Codec.context.get(), f) < 0) return {};
    // A packet not yet available counts as failure and gives an empty result.
    if (avcodec_receive_packet(m_Codec.context.get(), p) < 0) return {};
    std::vector<uint8_t> frame(p->data, p->data + p->size);
    av_packet_unref(p);
    return frame;
}

}  // namespace streamgen
