// Owning handles for the libavcodec, libswscale and libswresample objects the kit's codec wrappers
// hold, and the shared reference through which a decoded frame travels on without a copy.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace UMC {

template <class T, void (*Free)(T**)>
struct AvFreeOf {
    void operator()(T* p) const { Free(&p); }
};

struct AvParserClose {
    void operator()(AVCodecParserContext* p) const { av_parser_close(p); }
};
struct SwsFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

using AvCodecContextPtr = std::unique_ptr<AVCodecContext, AvFreeOf<AVCodecContext, avcodec_free_context>>;
using AvFramePtr = std::unique_ptr<AVFrame, AvFreeOf<AVFrame, av_frame_free>>;
using AvPacketPtr = std::unique_ptr<AVPacket, AvFreeOf<AVPacket, av_packet_free>>;
using AvParserPtr = std::unique_ptr<AVCodecParserContext, AvParserClose>;
using SwrContextPtr = std::unique_ptr<SwrContext, AvFreeOf<SwrContext, swr_free>>;
using SwsContextPtr = std::unique_ptr<SwsContext, SwsFree>;

// A frame shared by everything that still points into its planes; the last holder unrefs it.
using SharedAvFrame = std::shared_ptr<AVFrame>;

// An empty frame ready to take a reference (null when memory is short).
inline SharedAvFrame MakeSharedAvFrame() {
    AVFrame* f = av_frame_alloc();
    if (!f) return nullptr;
    return SharedAvFrame(f, [](AVFrame* p) { av_frame_free(&p); });
}

// The decoder context for `id`, opened with `threads` slice threads (0: the default, one) and the
// stream's global headers when given; null when libavcodec has no such decoder or
// refuses to open it.
AvCodecContextPtr OpenAvDecoder(AVCodecID id, int threads, std::span<const uint8_t> headers = {});

// The row of a decoder's kinds table for a stream type; the first row serves an undefined type (0).
template <class Kind>
const Kind* FindAvKind(std::span<const Kind> kinds, int32_t codingType) {
    if (codingType == 0) return kinds.empty() ? nullptr : &kinds.front();
    for (const Kind& k : kinds)
        if (k.codingType == codingType) return &k;
    return nullptr;
}

// Microsecond time base of the packets and frames the wrappers exchange with libavcodec.
constexpr AVRational kAvMicroseconds{1, 1000000};
int64_t SecondsToAvTime(double seconds);  // AV_NOPTS_VALUE for a negative (unknown) time
double AvTimeToSeconds(int64_t pts);      // -1 for AV_NOPTS_VALUE

}  // namespace UMC
