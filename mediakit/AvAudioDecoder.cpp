#include "AvAudioDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "KitMemory.h"

namespace UMC {
namespace {

// Input goes to the parser in pieces of this size, copied in front of the padding it reads past.
constexpr size_t kParseChunk = 4096;
constexpr int kBitsPerSample = 16;

}  // namespace

AvAudioDecoder::~AvAudioDecoder() { AvAudioDecoder::Close(); }

Status AvAudioDecoder::Init(BaseCodecParams* params) {
    auto* p = KitCast<AudioCodecParams>(params);
    if (!p) return UMC_ERR_NULL_PTR;
    const auto* kind = FindAvKind(m_kinds, p->m_info.CodingType);
    if (!kind) return UMC_ERR_UNSUPPORTED;
    Close();
    m_ctx = OpenAvDecoder(kind->codec, 1);
    m_parser.reset(av_parser_init(kind->codec));
    m_watch.SetCodec(kind->codec);
    m_largestFrame = m_resyncsLeft = kind->largestFrame;
    m_resyncRounds = 0;
    m_frame.reset(av_frame_alloc());
    m_packet.reset(av_packet_alloc());
    if (!m_ctx || !m_parser || !m_frame || !m_packet) {
        Close();
        return UMC_ERR_INIT;
    }
    m_scratch.assign(kParseChunk + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    m_info = p->m_info;
    m_info.CodingType = kind->codingType;
    m_info.BitsPerSample = kBitsPerSample;
    return UMC_OK;
}

Status AvAudioDecoder::Close() {
    m_ctx.reset();
    m_parser.reset();
    m_frame.reset();
    m_packet.reset();
    m_pending.clear();
    m_pendingDone = 0;
    m_dPendingTime = m_dNextTime = m_dFedTime = kTimeUnknown;
    m_bDraining = false;
    m_resynced.clear();
    return UMC_OK;
}

Status AvAudioDecoder::Reset() {
    if (!m_ctx) return UMC_ERR_NOT_INITIALIZED;
    avcodec_flush_buffers(m_ctx.get());
    m_parser.reset(av_parser_init(m_ctx->codec_id));
    if (!m_parser) return UMC_ERR_ALLOC;
    m_watch.Restart();
    m_pending.clear();
    m_pendingDone = 0;
    m_dPendingTime = m_dNextTime = m_dFedTime = kTimeUnknown;
    m_bDraining = false;
    m_resynced.clear();
    m_resyncsLeft = m_largestFrame;
    return UMC_OK;
}

Status AvAudioDecoder::GetInfo(BaseCodecParams* info) {
    auto* p = KitCast<AudioCodecParams>(info);
    if (!p) return UMC_ERR_NULL_PTR;
    if (!m_ctx) return UMC_ERR_NOT_INITIALIZED;
    p->m_info = m_info;
    return UMC_OK;
}

// A frame the decoder refuses may be damaged bytes the parser joined to a good frame: what lies
// after its first byte is cut into frames afresh, so only the damaged bytes are dropped. A good
// frame ends the refused bytes and is no longer than the kind's longest frame, so the search needs
// no more bytes than that, and no more rounds: each drops a byte in front of it. When the rounds
// are spent, a refused frame goes whole (the rest of a long damage).
void AvAudioDecoder::Decode(const uint8_t* data, int size, int64_t pts) {
    av_packet_unref(m_packet.get());
    if (av_new_packet(m_packet.get(), size) < 0) return;
    std::memcpy(m_packet->data, data, static_cast<size_t>(size));
    m_packet->pts = pts;
    const int sent = avcodec_send_packet(m_ctx.get(), m_packet.get());
    if (sent >= 0) m_resyncsLeft = m_largestFrame;
    if (sent != AVERROR_INVALIDDATA || size <= 1 || m_resyncsLeft == 0) return;
    --m_resyncsLeft;
    ++m_resyncRounds;
    const auto bytes = static_cast<size_t>(size);
    const size_t skip = bytes > m_largestFrame ? bytes - m_largestFrame : 1;
    Resynchronise(data + skip, size - static_cast<int>(skip));
}

void AvAudioDecoder::Resynchronise(const uint8_t* data, int size) {
    AvParserPtr parser(av_parser_init(m_ctx->codec_id));
    if (!parser) return;
    std::vector<uint8_t> bytes(static_cast<size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    std::memcpy(bytes.data(), data, static_cast<size_t>(size));
    // The frames go before those found earlier, in their order: they come first in the stream.
    std::deque<std::vector<uint8_t>> found;
    const uint8_t* at = bytes.data();
    int left = size;
    bool drained = false;
    while (!drained) {
        drained = left == 0;  // no bytes: the parser hands out the frame it still holds
        uint8_t* frame = nullptr;
        int frameSize = 0;
        const int used = av_parser_parse2(parser.get(), m_ctx.get(), &frame, &frameSize,
                                          drained ? nullptr : at, left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (used < 0 || (used == 0 && frameSize == 0 && !drained)) break;
        at += used;
        left -= used;
        if (frameSize > 0) found.emplace_back(frame, frame + frameSize);
    }
    m_resynced.insert(m_resynced.begin(), found.begin(), found.end());
}

void AvAudioDecoder::DecodeResynced() {
    const std::vector<uint8_t> frame = std::move(m_resynced.front());
    m_resynced.pop_front();
    Decode(frame.data(), static_cast<int>(frame.size()), AV_NOPTS_VALUE);
}

// The next decoded frame, as 16-bit sound waiting to be handed out; false when none is ready.
bool AvAudioDecoder::TakeFrame() {
    while (avcodec_receive_frame(m_ctx.get(), m_frame.get()) >= 0) {
        m_pending.clear();
        m_pendingDone = 0;
        const bool converted = m_interleaver.Append(*m_frame, m_pending);
        const double time = AvTimeToSeconds(m_frame->pts);
        const bool stamped = time >= 0.0 || (m_info.PlayFrom >= 0.0 && m_frame->pts != AV_NOPTS_VALUE);
        m_dPendingTime = stamped ? time : (m_dNextTime >= 0.0 ? m_dNextTime : 0.0);
        m_info.Channels = m_frame->ch_layout.nb_channels;
        m_info.SamplesPerSec = m_frame->sample_rate;
        m_info.ChannelMask = m_frame->ch_layout.order == AV_CHANNEL_ORDER_NATIVE
                                 ? static_cast<uint32_t>(m_frame->ch_layout.u.mask)
                                 : 0;
        av_frame_unref(m_frame.get());
        TrimToPresentation();
        if (converted && !m_pending.empty()) return true;
    }
    return false;
}

// Sound of the frame just decoded that lies before the container's presentation goes.
void AvAudioDecoder::TrimToPresentation() {
    const size_t channels = static_cast<size_t>(std::max(m_info.Channels, 1));
    const double rate = std::max(m_info.SamplesPerSec, 1);
    const size_t frames = m_pending.size() / channels;
    if (m_info.PlayFrom < 0.0 || m_dPendingTime >= m_info.PlayFrom) return;
    const auto early = std::min<size_t>(frames, std::llround((m_info.PlayFrom - m_dPendingTime) * rate));
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<ptrdiff_t>(early * channels));
    m_dPendingTime = std::max(m_dPendingTime + static_cast<double>(early) / rate, m_info.PlayFrom);
    // What follows a frame cut to nothing goes on from where it would have ended.
    if (m_pending.empty()) m_dNextTime = m_dPendingTime;
}

// Gives the parser the next piece of input; a whole frame found goes to the decoder.
Status AvAudioDecoder::Feed(MediaData& in) {
    if (!m_parser) return UMC_ERR_NOT_INITIALIZED;  // a restart that found no memory
    const size_t size = std::min(in.GetDataSize(), kParseChunk);
    std::memcpy(m_scratch.data(), in.GetDataPointer(), size);
    std::fill(m_scratch.begin() + static_cast<ptrdiff_t>(size), m_scratch.end(), 0);
    int64_t pts = AV_NOPTS_VALUE;
    if (in.GetTime() != m_dFedTime) {  // a time goes with the first bytes it came with, once
        m_dFedTime = in.GetTime();
        pts = SecondsToAvTime(m_dFedTime);
        // A container's priming lies before its presentation, at times below 0.
        if (m_info.PlayFrom >= 0.0 && m_dFedTime < 0.0 && m_dFedTime > kTimeUnknown)
            pts = std::llround(m_dFedTime * 1e6);
    }
    uint8_t* frame = nullptr;
    int frameSize = 0;
    const int used = av_parser_parse2(m_parser.get(), m_ctx.get(), &frame, &frameSize, m_scratch.data(),
                                      static_cast<int>(size), pts, AV_NOPTS_VALUE, 0);
    if (used < 0 || (used == 0 && frameSize == 0))  // a parser that neither takes nor gives is stuck
        return UMC_ERR_FAILED;
    in.MoveDataPointer(static_cast<size_t>(used));
    m_watch.Took(m_scratch.data(), static_cast<size_t>(used));
    if (frameSize > 0) {
        m_watch.Restart();
        Decode(frame, frameSize, m_parser->pts);
    }
    // A whole frame the parser holds for the next one's header plays now: it may be the last
    // of a pushed stream, which no end of stream drains.
    if (in.GetDataSize() == 0 && m_watch.HoldsWholeFrame()) return DecodeHeldFrame();
    return UMC_OK;
}

void AvAudioDecoder::DrainParser() {
    uint8_t* frame = nullptr;
    int frameSize = 0;
    av_parser_parse2(m_parser.get(), m_ctx.get(), &frame, &frameSize, nullptr, 0, AV_NOPTS_VALUE,
                     AV_NOPTS_VALUE, 0);
    if (frameSize > 0) Decode(frame, frameSize, m_parser->pts);
}

Status AvAudioDecoder::DecodeHeldFrame() {
    DrainParser();
    // After a drain the parser starts afresh at the next frame.
    m_parser.reset(av_parser_init(m_ctx->codec_id));
    m_watch.Restart();
    return m_parser ? UMC_OK : UMC_ERR_ALLOC;
}

Status AvAudioDecoder::GetFrame(MediaData* in, MediaData* out, int32_t) {
    if (!m_ctx) return UMC_ERR_NOT_INITIALIZED;
    if (!out) return UMC_ERR_NULL_PTR;
    if (in && in->GetDataSize() > 0 && m_bDraining) {  // data after a drain starts the stream anew
        Status st = Reset();
        if (st != UMC_OK) return st;
    }
    for (;;) {
        if (m_pendingDone < m_pending.size() || TakeFrame()) return Deliver(*out);
        if (!m_resynced.empty()) {
            DecodeResynced();
            continue;
        }
        if (m_bDraining) return UMC_ERR_END_OF_STREAM;
        if (!in) {
            DrainParser();  // a second drain finds nothing more
            if (!m_resynced.empty()) continue;
            avcodec_send_packet(m_ctx.get(), nullptr);
            m_bDraining = true;
            continue;
        }
        if (!in->GetDataPointer() || in->GetDataSize() == 0) return UMC_ERR_NOT_ENOUGH_DATA;
        Status st = Feed(*in);
        if (st != UMC_OK) return st;
    }
}

Status AvAudioDecoder::Deliver(MediaData& out) {
    const size_t channels = static_cast<size_t>(std::max(m_info.Channels, 1));
    const size_t frameBytes = channels * sizeof(int16_t);
    size_t room = 0;
    if (out.GetDataPointer())
        room = out.GetBufferSize() - static_cast<size_t>(out.GetDataPointer() - out.GetBufferPointer());
    const size_t waiting = (m_pending.size() - m_pendingDone) / channels;
    const size_t frames = std::min(waiting, room / frameBytes);
    if (frames == 0) return UMC_ERR_NOT_ENOUGH_BUFFER;
    Copy8u(reinterpret_cast<const uint8_t*>(m_pending.data() + m_pendingDone), out.GetDataPointer(),
           frames * frameBytes);
    out.SetDataSize(frames * frameBytes);
    const double start = m_dPendingTime;
    const double end = start + static_cast<double>(frames) / m_info.SamplesPerSec;
    out.SetTime(start, end);
    out.SetFrameType(AUDIO_FRAME);
    if (auto* audio = KitCast<AudioData>(&out)) {
        audio->m_info = m_info;
        audio->m_info.CodingType = PCM_AUDIO;
    }
    m_pendingDone += frames * channels;
    m_dPendingTime = m_dNextTime = end;
    return UMC_OK;
}

}  // namespace UMC
