// Compressed audio made by libavcodec's encoders at test time: MPEG audio Layer II from the stream
// generator, AC-3 and AAC (raw, in ADTS and in LATM) from a tone of our own.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "AvHandles.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace codectest {

// Shared by the encoder, its input frames, the tone's phase and the LATM stream's time base.
constexpr int kAudioRate = 48000;

// `count` packets of a 1 kHz stereo tone through the encoder of `id`, and its extradata.
struct EncodedAudio {
    // At most `count` packets, in encoder output order; the vector is empty if the encoder is
    // missing or fails to open.
    std::vector<std::vector<uint8_t>> packets;
    // Copied after avcodec_open2, where the encoder fills it; Latm hands it to the muxer as the
    // stream's config.
    std::vector<uint8_t> extradata;
    // Samples per frame from the opened encoder, or 0 when encoding never started; Latm steps its
    // time stamps by it.
    int frameSamples = 0;
};

inline EncodedAudio EncodeTone(AVCodecID id, size_t count) {
    EncodedAudio out;
    const AVCodec* codec = avcodec_find_encoder(id);
    if (!codec) return out;
    UMC::AvCodecContextPtr ctx(avcodec_alloc_context3(codec));
    // The encoder's first listed sample format; only FLTP and S16 get tone samples written below.
    ctx->sample_fmt = codec->sample_fmts[0];
    ctx->sample_rate = kAudioRate;
    av_channel_layout_default(&ctx->ch_layout, 2);
    ctx->bit_rate = 192000;
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return out;
    out.frameSamples = ctx->frame_size;
    out.extradata.assign(ctx->extradata, ctx->extradata + ctx->extradata_size);
    UMC::AvFramePtr frame(av_frame_alloc());
    UMC::AvPacketPtr pkt(av_packet_alloc());
    frame->format = ctx->sample_fmt;
    frame->nb_samples = ctx->frame_size;
    frame->sample_rate = kAudioRate;
    av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
    av_frame_get_buffer(frame.get(), 0);
    auto drain = [&] {
        while (avcodec_receive_packet(ctx.get(), pkt.get()) >= 0) {
            out.packets.emplace_back(pkt->data, pkt->data + pkt->size);
            av_packet_unref(pkt.get());
        }
    };
    int64_t position = 0;
    // A few more frames than asked for: the encoders hold some back.
    for (size_t f = 0; f < count + 4 && out.packets.size() < count; ++f) {
        // The encoder may still hold a reference to the previous frame's buffer, so the frame is
        // made writable before it is overwritten.
        av_frame_make_writable(frame.get());
        for (int i = 0; i < frame->nb_samples; ++i, ++position) {
            // A 1 kHz sine at a quarter of full scale: at 48 kHz one cycle is 48 samples, so
            // position 12 gives 0.25, or 8191 in S16.
            const double v =
                0.25 * std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(position) / kAudioRate);
            for (int c = 0; c < 2; ++c) {
                // FLTP keeps one plane per channel, while S16 interleaves both channels in plane 0
                // at index 2 * i + c.
                if (ctx->sample_fmt == AV_SAMPLE_FMT_FLTP)
                    reinterpret_cast<float*>(frame->data[c])[i] = static_cast<float>(v);
                else if (ctx->sample_fmt == AV_SAMPLE_FMT_S16)
                    reinterpret_cast<int16_t*>(frame->data[0])[2 * i + c] = static_cast<int16_t>(v * 32767);
            }
        }
        frame->pts = position;
        avcodec_send_frame(ctx.get(), frame.get());
        drain();
    }
    // One send can yield several packets, so the loop may overshoot the count asked for.
    if (out.packets.size() > count) out.packets.resize(count);
    return out;
}

// A raw AAC LC frame behind its 7-byte ADTS header (48 kHz, stereo).
inline std::vector<uint8_t> Adts(const std::vector<uint8_t>& raw) {
    // The ADTS frame length counts the 7-byte header too. It is 13 bits spread over three bytes,
    // e.g. 307 gives 0, 38 and 3 << 5 | 0x1F.
    const size_t len = raw.size() + 7;
    constexpr uint8_t kLc = 1, kRate48000 = 3, kStereo = 2;
    // 0xFF 0xF1 is the syncword with MPEG-4 and no CRC. The channel configuration's high bit ends
    // byte 2 and its low two bits start byte 3. 0x1F and 0xFC set the buffer fullness to all ones
    // and give one raw data block.
    std::vector<uint8_t> out = {0xFF,
                                0xF1,
                                static_cast<uint8_t>(kLc << 6 | kRate48000 << 2 | kStereo >> 2),
                                static_cast<uint8_t>((kStereo & 3) << 6 | len >> 11),
                                static_cast<uint8_t>(len >> 3),
                                static_cast<uint8_t>((len & 7) << 5 | 0x1F),
                                0xFC};
    out.insert(out.end(), raw.begin(), raw.end());
    return out;
}

// Raw AAC frames in LOAS/LATM, as libavformat's muxer writes them (the first carries the config).
inline std::vector<uint8_t> Latm(const EncodedAudio& aac) {
    std::vector<uint8_t> out;
    AVFormatContext* fmt = nullptr;
    if (avformat_alloc_output_context2(&fmt, nullptr, "latm", nullptr) < 0) return out;
    AVStream* st = avformat_new_stream(fmt, nullptr);
    st->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    st->codecpar->codec_id = AV_CODEC_ID_AAC;
    st->codecpar->sample_rate = kAudioRate;
    av_channel_layout_default(&st->codecpar->ch_layout, 2);
    // The muxer reads the AAC config from extradata, which libavformat expects to be padded and
    // owned by the codec parameters, so it is allocated with av_mallocz.
    st->codecpar->extradata =
        static_cast<uint8_t*>(av_mallocz(aac.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::copy(aac.extradata.begin(), aac.extradata.end(), st->codecpar->extradata);
    st->codecpar->extradata_size = static_cast<int>(aac.extradata.size());
    st->time_base = AVRational{1, kAudioRate};
    uint8_t* bytes = nullptr;
    // Output is collected in a memory buffer; if that buffer or the header fails, the empty vector
    // is returned.
    if (avio_open_dyn_buf(&fmt->pb) >= 0 && avformat_write_header(fmt, nullptr) >= 0) {
        UMC::AvPacketPtr pkt(av_packet_alloc());
        int64_t pts = 0;
        for (const auto& p : aac.packets) {
            av_new_packet(pkt.get(), static_cast<int>(p.size()));
            std::copy(p.begin(), p.end(), pkt->data);
            // Time stamps step by frameSamples in the 1/48000 time base.
            pkt->pts = pkt->dts = pts;
            pts += aac.frameSamples;
            av_write_frame(fmt, pkt.get());
            av_packet_unref(pkt.get());
        }
        av_write_trailer(fmt);
        const int size = avio_close_dyn_buf(fmt->pb, &bytes);
        // The buffer was already closed above, so the pointer is cleared before the context is
        // freed.
        fmt->pb = nullptr;
        out.assign(bytes, bytes + size);
        av_free(bytes);
    }
    avformat_free_context(fmt);
    return out;
}

}  // namespace codectest
