#include "AvVideoDecoder.h"

#include <algorithm>
#include <cstring>

#include "Log.h"

namespace UMC {
namespace {

// Stands in for the frame rate of a stream that says none, to keep times moving.
constexpr double kDefaultFrameRate = 30.0;

double rateOf(AVRational r) { return r.num > 0 && r.den > 0 ? av_q2d(r) : 0.0; }

// Larger pictures than standard definition's are high definition, whose default matrix is BT.709.
constexpr int kStandardDefinitionLines = 576;

struct SignalledMatrix {
    AVColorSpace space;
    int32_t hint;
};
constexpr SignalledMatrix kSignalledMatrices[] = {
    {AVCOL_SPC_BT709, kMatrixBT709Studio},
    {AVCOL_SPC_BT470BG, kMatrixBT601},
    {AVCOL_SPC_SMPTE170M, kMatrixBT601},
    {AVCOL_SPC_FCC, kMatrixBT601},
};

}  // namespace

int32_t AvVideoDecoder::StreamMatrixHint(const AVFrame& frame) {
    for (const SignalledMatrix& row : kSignalledMatrices)
        if (row.space == frame.colorspace) return row.hint;
    return frame.height > kStandardDefinitionLines ? kMatrixBT709Studio : kMatrixBT601;
}

AvVideoDecoder::AvVideoDecoder(const Profile& profile) : m_profile(profile), m_normaliser(profile.output) {}

AvVideoDecoder::~AvVideoDecoder() { AvVideoDecoder::Close(); }

Status AvVideoDecoder::Init(BaseCodecParams* params) {
    auto* p = KitCast<VideoDecoderParams>(params);
    if (!p) return UMC_ERR_NULL_PTR;
    const auto* kind = FindAvKind(m_profile.kinds, p->m_info.CodingType);
    if (!kind) return UMC_ERR_UNSUPPORTED;
    Close();
    m_frame.reset(av_frame_alloc());
    m_packet.reset(av_packet_alloc());
    if (!m_frame || !m_packet) return UMC_ERR_ALLOC;
    m_pKind = kind;
    m_iThreads = p->m_iThreads;
    m_info = p->m_info;
    m_info.CodingType = kind->codingType;
    m_info.ColorFormat = m_normaliser.FormatFor(AV_PIX_FMT_YUV420P);
    m_bRateFromStream = !(m_info.FrameRate > 0.0);
    m_pPostProcessing = p->m_pPostProcessing;
    std::span<const uint8_t> first;
    if (p->m_pData && p->m_pData->GetDataPointer())
        first = {p->m_pData->GetDataPointer(), p->m_pData->GetDataSize()};
    if (kind->headersFirst && first.empty()) return UMC_OK;  // opened by the first input
    if (Open(kind->headersFirst || kind->headersInFirstData ? first : std::span<const uint8_t>{}) != UMC_OK) {
        Close();
        return UMC_ERR_INIT;
    }
    if (!first.empty()) Probe(first);
    return UMC_OK;
}

Status AvVideoDecoder::Open(std::span<const uint8_t> headers) {
    m_ctx = OpenAvDecoder(m_pKind->codec, m_iThreads, headers);
    return m_ctx ? UMC_OK : UMC_ERR_INIT;
}

// Decodes the first data on a decoder of its own, so that GetInfo knows the picture before the
// stream starts; the stream itself is fed from its beginning later.
void AvVideoDecoder::Probe(std::span<const uint8_t> first) {
    AvCodecContextPtr probe = OpenAvDecoder(
        m_pKind->codec, 1,
        m_pKind->headersFirst || m_pKind->headersInFirstData ? first : std::span<const uint8_t>{});
    AvPacketPtr pkt(av_packet_alloc());
    AvFramePtr frame(av_frame_alloc());
    if (!probe || !pkt || !frame ||
        first.size() > static_cast<size_t>(INT32_MAX) - AV_INPUT_BUFFER_PADDING_SIZE ||
        av_new_packet(pkt.get(), static_cast<int>(first.size())) < 0)
        return;
    std::memcpy(pkt->data, first.data(), first.size());
    if (avcodec_send_packet(probe.get(), pkt.get()) >= 0 && avcodec_send_packet(probe.get(), nullptr) >= 0)
        while (avcodec_receive_frame(probe.get(), frame.get()) >= 0) av_frame_unref(frame.get());
    if (probe->width > 0 && probe->height > 0) {
        m_info.Width = probe->width;
        m_info.Height = probe->height;
    }
    if (probe->pix_fmt != AV_PIX_FMT_NONE) m_info.ColorFormat = m_normaliser.FormatFor(probe->pix_fmt);
    if (m_bRateFromStream && rateOf(probe->framerate) > 0.0) m_info.FrameRate = rateOf(probe->framerate);
}

Status AvVideoDecoder::Close() {
    m_picture.Close();
    m_pKind = nullptr;
    m_ctx.reset();
    m_frame.reset();
    m_packet.reset();
    m_pPostProcessing = nullptr;
    m_bDraining = false;
    m_dLastTime = kTimeUnknown;
    m_iSkipPending = 0;
    m_nSkipped = 0;
    return UMC_OK;
}

Status AvVideoDecoder::Reset() {
    if (!m_pKind) return UMC_ERR_NOT_INITIALIZED;
    if (m_ctx) avcodec_flush_buffers(m_ctx.get());
    m_picture.Close();
    m_bDraining = false;
    m_dLastTime = kTimeUnknown;
    m_iSkipPending = 0;
    return UMC_OK;
}

Status AvVideoDecoder::GetInfo(BaseCodecParams* info) {
    auto* p = KitCast<VideoDecoderParams>(info);
    if (!p) return UMC_ERR_NULL_PTR;
    if (!m_pKind) return UMC_ERR_NOT_INITIALIZED;
    p->m_info = m_info;
    return UMC_OK;
}

// libavcodec reads past the end of a packet, so the bytes go into a padded packet of its own,
// whose buffer comes back to the pool once libavcodec has let go of it.
Status AvVideoDecoder::Send(MediaData& in) {
    const size_t size = in.GetDataSize();
    if (size > static_cast<size_t>(INT32_MAX) - 2 * AV_INPUT_BUFFER_PADDING_SIZE) return UMC_ERR_FAILED;
    av_packet_unref(m_packet.get());
    m_packet->buf = m_packets.Get(size + AV_INPUT_BUFFER_PADDING_SIZE);
    if (!m_packet->buf) return UMC_ERR_ALLOC;
    m_packet->data = m_packet->buf->data;
    m_packet->size = static_cast<int>(size);
    std::memcpy(m_packet->data, in.GetDataPointer(), size);
    std::memset(m_packet->data + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
    m_packet->pts = SecondsToAvTime(in.GetTime());
    const int r = avcodec_send_packet(m_ctx.get(), m_packet.get());
    if (r == AVERROR(EAGAIN)) return UMC_ERR_CALL_AGAIN;
    // Taken or refused, the input is used up: refused bytes would be refused again.
    in.MoveDataPointer(size);
    return r < 0 ? UMC_ERR_FAILED : UMC_OK;
}

Status AvVideoDecoder::GetFrame(MediaData* in, MediaData* out, int32_t) {
    if (!m_pKind) return UMC_ERR_NOT_INITIALIZED;
    if (!out) return UMC_ERR_NULL_PTR;
    const bool haveInput = in && in->GetDataPointer() && in->GetDataSize() > 0;
    if (!m_ctx) {  // a headers-first kind without first data: the stream starts with its headers
        if (!haveInput) return in ? UMC_ERR_NOT_ENOUGH_DATA : UMC_ERR_END_OF_STREAM;
        // Pictures before the first sequence header cannot be decoded: they are dropped.
        if (Open({in->GetDataPointer(), in->GetDataSize()}) != UMC_OK) {
            in->MoveDataPointer(in->GetDataSize());
            return UMC_ERR_NOT_ENOUGH_DATA;
        }
    }
    if (haveInput && m_bDraining) {  // data after a drain starts the stream anew
        avcodec_flush_buffers(m_ctx.get());
        m_bDraining = false;
    }
    if (haveInput) {
        Status st = Send(*in);
        if (st != UMC_OK && st != UMC_ERR_CALL_AGAIN) return st;
    } else if (!in && !m_bDraining) {
        avcodec_send_packet(m_ctx.get(), nullptr);
        m_bDraining = true;
    }
    for (;;) {
        const int r = avcodec_receive_frame(m_ctx.get(), m_frame.get());
        if (r == AVERROR(EAGAIN))
            return in && in->GetDataSize() > 0 ? UMC_ERR_CALL_AGAIN : UMC_ERR_NOT_ENOUGH_DATA;
        if (r == AVERROR_EOF) return UMC_ERR_END_OF_STREAM;
        if (r < 0) return UMC_ERR_FAILED;
        const double time = TimeOf(*m_frame);
        if (!TakeSkip()) return Deliver(time, out);
        av_frame_unref(m_frame.get());
        ++m_nSkipped;
        // Said, so that whoever counts the pictures handed out knows which did not come, and why.
        plat::log(plat::LogLevel::Info, "video decoder", "picture at %.3f s skipped: the player is late",
                  time);
        // The input was taken already; a delayed picture may still be waiting behind the skipped one.
    }
}

// The frame's own time, else one frame period after the last (the first at 0), so that a picture
// never goes out without a time.
double AvVideoDecoder::TimeOf(const AVFrame& frame) {
    if (m_bRateFromStream && rateOf(m_ctx->framerate) > 0.0) m_info.FrameRate = rateOf(m_ctx->framerate);
    int64_t pts = frame.pts != AV_NOPTS_VALUE ? frame.pts : frame.best_effort_timestamp;
    double time = AvTimeToSeconds(pts);
    if (time < 0.0) {
        const double rate = m_info.FrameRate > 0.0 ? m_info.FrameRate : kDefaultFrameRate;
        time = m_dLastTime < 0.0 ? 0.0 : m_dLastTime + 1.0 / rate;
    }
    m_dLastTime = time;
    return time;
}

bool AvVideoDecoder::TakeSkip() {
    int32_t pending = m_iSkipPending.load();
    while (pending > 0 && !m_iSkipPending.compare_exchange_weak(pending, pending - 1)) {}
    return pending > 0;
}

Status AvVideoDecoder::Deliver(double time, MediaData* out) {
    // Read before the picture takes the frame over.
    int32_t hint = m_profile.matrixFromStream ? StreamMatrixHint(*m_frame) : m_profile.hint;
    const ColorFormat stated = m_normaliser.FormatFor(static_cast<AVPixelFormat>(m_frame->format));
    // A stage that is to fill an RGB32 picture converts: the planar picture goes to it as it is.
    const auto* target = KitCast<VideoData>(out);
    const bool toRgb32 = m_pPostProcessing && target && target->GetColorFormat() == RGB32;
    Status st = m_normaliser.Describe(m_frame.get(), m_picture, toRgb32);
    if (st != UMC_OK) return st;
    // JPEG pictures use the whole range with BT.601's matrix; BT.709 comes in studio range only.
    if (m_normaliser.HandedOnFullRange() && hint != kMatrixBT709 && hint != kMatrixBT709Studio)
        hint = kMatrixBT601Full;
    const double rate = m_info.FrameRate > 0.0 ? m_info.FrameRate : kDefaultFrameRate;
    m_picture.SetTime(time, time + 1.0 / rate);
    m_info.Width = m_picture.GetWidth();
    m_info.Height = m_picture.GetHeight();
    m_info.ColorFormat = stated;
    m_info.Interlaced = m_picture.IsInterlaced() ? 1 : 0;
    if (m_pPostProcessing) {
        st = m_pPostProcessing->GetFrame(&m_picture, out, hint);
        out->SetTime(time, time + 1.0 / rate);
        out->SetFrameType(m_picture.GetFrameType());
        return st;
    }
    auto* picture = KitCast<VideoData>(out);
    if (!picture) return UMC_ERR_NULL_PTR;
    *picture = m_picture;
    return UMC_OK;
}

Status AvVideoDecoder::ResetSkipCount() {
    if (!m_profile.skips) return UMC_ERR_NOT_IMPLEMENTED;
    m_iSkipPending = 0;
    return UMC_OK;
}

Status AvVideoDecoder::SkipVideoFrame(int32_t count) {
    if (!m_profile.skips) return UMC_ERR_NOT_IMPLEMENTED;
    // Bounded, so that no run of requests can wrap the count into "nothing to skip".
    constexpr int32_t kMostPending = 1 << 20;
    int32_t pending = m_iSkipPending.load();
    while (count > 0 && !m_iSkipPending.compare_exchange_weak(
                            pending, pending + std::min(count, kMostPending - pending))) {}
    return UMC_OK;
}

uint32_t AvVideoDecoder::GetNumOfSkippedFrames() { return m_nSkipped; }

}  // namespace UMC
