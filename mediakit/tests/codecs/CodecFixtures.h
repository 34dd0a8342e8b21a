// What the codec wrapper tests share: input records over byte vectors, libavcodec's own decode of
// the same bytes as the oracle, and a post-processing stage that records what it was handed.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "AvHandles.h"
#include "BaseCodec.h"
#include "MediaData.h"

namespace codectest {

// A record borrowing `bytes` with the given time.
inline UMC::MediaData InputOf(std::vector<uint8_t>& bytes, double time = UMC::kTimeUnknown) {
    UMC::MediaData in;
    in.SetBufferPointer(bytes.data(), bytes.size());
    in.SetDataSize(bytes.size());
    in.SetTime(time);
    return in;
}

// libavcodec decoding the packets by itself, in its own context; the frames it gives back.
inline std::vector<UMC::AvFramePtr> ReferenceDecode(AVCodecID id,
                                                    const std::vector<std::vector<uint8_t>>& packets) {
    std::vector<UMC::AvFramePtr> frames;
    UMC::AvCodecContextPtr ctx = UMC::OpenAvDecoder(id, 1);
    UMC::AvPacketPtr pkt(av_packet_alloc());
    auto drain = [&] {
        for (;;) {
            UMC::AvFramePtr f(av_frame_alloc());
            if (avcodec_receive_frame(ctx.get(), f.get()) < 0) return;
            frames.push_back(std::move(f));
        }
    };
    for (const auto& p : packets) {
        av_new_packet(pkt.get(), static_cast<int>(p.size()));
        std::memcpy(pkt->data, p.data(), p.size());
        avcodec_send_packet(ctx.get(), pkt.get());
        av_packet_unref(pkt.get());
        drain();
    }
    avcodec_send_packet(ctx.get(), nullptr);
    drain();
    return frames;
}

// Bytes of `lines` lines of `width` bytes from a plane.
inline std::vector<uint8_t> PlaneBytes(const uint8_t* plane, size_t pitch, int width, int lines) {
    std::vector<uint8_t> out;
    for (int y = 0; y < lines; ++y)
        out.insert(out.end(), plane + pitch * static_cast<size_t>(y),
                   plane + pitch * static_cast<size_t>(y) + width);
    return out;
}

// A post-processing stage that keeps the picture it was handed and the hint.
class RecordingStage : public UMC::BaseCodec {
public:
    UMC::Status GetFrame(UMC::MediaData* in, UMC::MediaData* out, int32_t hint) override {
        auto* picture = UMC::KitCast<UMC::VideoData>(in);
        if (!picture || !out) return UMC::UMC_ERR_NULL_PTR;
        m_picture = *picture;
        m_hints.push_back(hint);
        return m_result;
    }
    UMC::VideoData m_picture;
    std::vector<int32_t> m_hints;
    UMC::Status m_result = UMC::UMC_OK;
};

}  // namespace codectest
