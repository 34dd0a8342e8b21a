#include "AvHandles.h"

#include <cmath>
#include <cstring>

namespace UMC {

AvCodecContextPtr OpenAvDecoder(AVCodecID id, int threads, std::span<const uint8_t> headers) {
    const AVCodec* codec = avcodec_find_decoder(id);
    if (!codec) return nullptr;
    AvCodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx) return nullptr;
    ctx->pkt_timebase = kAvMicroseconds;
    // Slice threads only: frame threads would hold back a live picture by one frame per thread.
    // The decoder's default is one thread: one decodes an HDV picture in a few milliseconds, far
    // ahead of real time, and waking a pool of slice threads for every picture cost a fifth more
    // CPU than the decoding itself.
    ctx->thread_type = FF_THREAD_SLICE;
    ctx->thread_count = threads > 0 ? threads : 1;
    if (!headers.empty() && headers.size() < static_cast<size_t>(INT32_MAX) - AV_INPUT_BUFFER_PADDING_SIZE) {
        ctx->extradata = static_cast<uint8_t*>(av_mallocz(headers.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!ctx->extradata) return nullptr;
        std::memcpy(ctx->extradata, headers.data(), headers.size());
        ctx->extradata_size = static_cast<int>(headers.size());
    }
    if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return nullptr;
    return ctx;
}

int64_t SecondsToAvTime(double seconds) {
    constexpr double kLongest = 9.0e12;  // seconds whose microseconds still fit 64 bits
    if (!(seconds >= 0.0) || !(seconds < kLongest)) return AV_NOPTS_VALUE;
    return std::llround(seconds * 1e6);
}

double AvTimeToSeconds(int64_t pts) { return pts == AV_NOPTS_VALUE ? -1.0 : static_cast<double>(pts) / 1e6; }

}  // namespace UMC
