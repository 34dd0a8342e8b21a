/*
 * Cuts a stream's payload into frames with a libavcodec parser, or leaves that to the base
 * assembler when the kind has no codec. StartAssembly opens a parser and a codec context after
 * freeing any old ones, and StopAssembly frees both. Assemble splits input into pieces the
 * parser's int size can take and gives each to Parse, which queues every completed frame through
 * Emit with the times the parser attached. Flush drains the parser, then starts it afresh. m_watch
 * follows the bytes fed since the last frame, both to drop data that never ends a frame and to
 * send on a frame that is already whole.
 */
#include "ParsedFrameConstructor.h"

#include <algorithm>
#include <climits>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace UMC {

namespace {

// Rounds to the nearest 90 kHz tick, so 0.5 s gives 45000; any negative time becomes
// AV_NOPTS_VALUE, which tells the parser there is no stamp.
int64_t ToTicks(double seconds) { return seconds < 0 ? AV_NOPTS_VALUE : std::llround(seconds * 90000.0); }

// The inverse of ToTicks: 45000 gives 0.5, and AV_NOPTS_VALUE gives kTimeUnknown.
double ToSeconds(int64_t ticks) { return ticks == AV_NOPTS_VALUE ? kTimeUnknown : double(ticks) / 90000.0; }

struct PictureTypeRow {
    int pictType;
    FrameType frameType;
};
constexpr PictureTypeRow kPictureTypes[] = {
    {AV_PICTURE_TYPE_I, I_PICTURE},
    {AV_PICTURE_TYPE_P, P_PICTURE},
    {AV_PICTURE_TYPE_B, B_PICTURE},
};

// Any picture type the table lacks gives plain VIDEO_FRAME.
FrameType VideoFrameType(int pictType) {
    for (const auto& row : kPictureTypes)
        if (row.pictType == pictType) return row.frameType;
    return VIDEO_FRAME;
}

}  // namespace

ParsedFrameConstructor::~ParsedFrameConstructor() { ParsedFrameConstructor::StopAssembly(); }

Status ParsedFrameConstructor::StartAssembly() {
    StopAssembly();
    // With codec id 0 no parser exists, so Assemble and Flush take the base class paths.
    if (m_codecId == AV_CODEC_ID_NONE) return UMC_OK;
    m_parser = av_parser_init(m_codecId);
    m_context = avcodec_alloc_context3(nullptr);
    // If either allocation fails, StopAssembly frees the other one.
    if (!m_parser || !m_context) {
        StopAssembly();
        return UMC_ERR_INIT;
    }
    // The watch counts unframed bytes from this start.
    m_watch.Restart();
    return UMC_OK;
}

// Can run more than once, because both pointers are left null.
void ParsedFrameConstructor::StopAssembly() {
    if (m_parser) av_parser_close(m_parser);
    m_parser = nullptr;
    avcodec_free_context(&m_context);
}

Status ParsedFrameConstructor::Assemble(const uint8_t* data, size_t size, const FrameStamp& stamp,
                                        bool pesStart) {
    if (!m_parser) return FrameConstructor::Assemble(data, size, stamp, pesStart);
    Status result = UMC_OK;
    while (size > 0) {
        // The parser takes at most INT_MAX bytes a call.
        const size_t piece = std::min<size_t>(size, INT_MAX);
        // The last failing piece's status is kept, so a later success does not hide it. Empty
        // input runs no Parse at all and drains nothing.
        if (Status s = Parse(data, piece, stamp); s != UMC_OK) result = s;
        data += piece;
        size -= piece;
    }
    return result;
}

Status ParsedFrameConstructor::Parse(const uint8_t* data, size_t size, const FrameStamp& stamp) {
    Status result = UMC_OK;
    int64_t ptsTicks = ToTicks(stamp.pts);
    int64_t dtsTicks = ToTicks(stamp.dts);
    // With no bytes the call drains the parser (end of stream).
    bool drain = size == 0;
    while (size > 0 || drain) {
        uint8_t* frame = nullptr;
        int frameSize = 0;
        int used = av_parser_parse2(m_parser, m_context, &frame, &frameSize, data, int(size), ptsTicks,
                                    dtsTicks, int64_t(stamp.position));
        if (used < 0) return UMC_ERR_INVALID_STREAM;
        // The times belong to the bytes of this call only.
        ptsTicks = dtsTicks = AV_NOPTS_VALUE;
        // The watch sees the consumed bytes, to measure unframed length and to learn when a
        // header-declared length ends.
        m_watch.Took(data, size_t(used));
        data += used;
        size -= size_t(used);
        if (frameSize > 0) {
            m_watch.Restart();
            // A negative parser position is reported as 0.
            const FrameStamp out{ToSeconds(m_parser->pts), ToSeconds(m_parser->dts),
                                 m_parser->pos >= 0 ? uint64_t(m_parser->pos) : 0,
                                 m_bVideo ? VideoFrameType(m_parser->pict_type) : AUDIO_FRAME};
            if (Status s = Emit(frame, size_t(frameSize), out); s != UMC_OK) result = s;
        } else if (m_watch.Unframed() > MaxFrameSize()) {
            // No frame ends within the buffer: start the parser afresh from here.
            CountDropped();
            result = UMC_ERR_INVALID_STREAM;
            if (Status s = StartAssembly(); s != UMC_OK) return s;
        }
        if (drain) break;
        // Once all input is used and a whole frame is held, one more pass with no bytes makes the
        // parser give it out, as an AC-3 frame whose header length is fully in.
        if (size == 0 && m_watch.HoldsWholeFrame()) drain = true;
    }
    // A non-null data pointer marks the whole-frame drain above; Flush drains with null and
    // restarts the parser itself.
    if (drain && size == 0 && data) {
        // The held frame went out: the parser starts afresh at the next frame.
        if (Status s = StartAssembly(); s != UMC_OK) return s;
    }
    return result;
}

Status ParsedFrameConstructor::Flush() {
    if (!m_parser) return FrameConstructor::Flush();
    Status s = Parse(nullptr, 0, FrameStamp{});
    // The parser keeps nothing across the end: a stream fed again starts afresh.
    if (Status restarted = StartAssembly(); s == UMC_OK) s = restarted;
    return s;
}

}  // namespace UMC
