// An audio decoder over libavcodec: a byte stream of compressed audio in (frames may be split
// across input records, as a linear buffer hands them out), interleaved 16-bit sound out with its
// times. libavcodec's parser finds the frames; what does not fit into the output record waits
// for the next call, so no sound is lost to a small output buffer. A whole frame the parser would
// hold until the next one begins (AC-3) is decoded once its last byte is in. A frame the decoder
// refuses is searched for the next frame inside it: after damaged bytes the parser joins them to
// the good frame that follows, which would otherwise be lost with them. The search looks only at
// the last bytes of a refused frame, as many as the kind's longest frame, and takes at most that
// many rounds between two frames the decoder takes: a long run of damage costs bounded work. A good
// frame the spent search did not reach is lost with the damage.
#pragma once

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "AvHandles.h"
#include "BaseCodec.h"
#include "HeldFrameWatch.h"
#include "S16Interleaver.h"

namespace UMC {

// One stream type a decoder takes, and the libavcodec decoder that serves it.
struct AvAudioKind {
    AudioStreamType codingType;
    AVCodecID codec;
    size_t largestFrame;  // bytes
};

class AvAudioDecoder : public BaseCodec {
    UMC_CLASS_IDENTITY(AvAudioDecoder, BaseCodec)
public:
    // The first kind serves a stream of undefined type.
    explicit AvAudioDecoder(std::span<const AvAudioKind> kinds) : m_kinds(kinds) {}
    ~AvAudioDecoder() override;

    // AudioCodecParams with the stream's kind. UMC_ERR_NULL_PTR for other params,
    // UMC_ERR_UNSUPPORTED for a kind this decoder does not take, UMC_ERR_INIT when libavcodec
    // cannot open the decoder or its parser.
    Status Init(BaseCodecParams* params) override;
    // Writes sound at the output's data pointer, up to the end of its buffer, and sets its data
    // size and times (an AudioData also gets the format in m_info). Consumes the input as the
    // parser takes it. UMC_OK with sound; UMC_ERR_NOT_ENOUGH_DATA when the input is used up
    // first; UMC_ERR_NOT_ENOUGH_BUFFER when the output has no room for one sample frame; a null
    // input drains the parser and decoder, then UMC_ERR_END_OF_STREAM. Frames libavcodec refuses
    // are dropped: the stream goes on after them.
    Status GetFrame(MediaData* in, MediaData* out, int32_t hint) override;
    // Fills AudioCodecParams::m_info: the decoded channels and rate, 16 bits, the stream's kind.
    Status GetInfo(BaseCodecParams* info) override;
    Status Close() override;
    // Forgets buffered input, waiting sound and the running time (a new stream follows).
    Status Reset() override;

    // Refused frames searched for the frames inside them since Init: the work damage cost.
    uint64_t ResyncRounds() const { return m_resyncRounds; }

private:
    Status Feed(MediaData& in);
    // Hands the frame the parser still holds to the decoder.
    void DrainParser();
    // Drains the one whole frame the parser holds into the decoder; the parser starts afresh.
    Status DecodeHeldFrame();
    // Sends one frame; a refused one is searched for the frames after its first byte, or in its
    // last largestFrame bytes, while rounds of the search are left.
    void Decode(const uint8_t* data, int size, int64_t pts);
    // Cuts the bytes into frames with a parser of their own, queued in m_resynced.
    void Resynchronise(const uint8_t* data, int size);
    void DecodeResynced();
    bool TakeFrame();
    void TrimToPresentation();
    Status Deliver(MediaData& out);

    std::span<const AvAudioKind> m_kinds;
    AvCodecContextPtr m_ctx;
    AvParserPtr m_parser;
    HeldFrameWatch m_watch;  // of the bytes given to m_parser
    AvFramePtr m_frame;
    AvPacketPtr m_packet;
    S16Interleaver m_interleaver;
    AudioStreamInfo m_info;
    std::vector<uint8_t> m_scratch;        // input bytes with the zero padding the parser reads past
    std::vector<int16_t> m_pending;        // decoded sound not yet handed out
    size_t m_pendingDone = 0;              // samples of m_pending handed out
    double m_dPendingTime = kTimeUnknown;  // time of m_pending[m_pendingDone]
    double m_dNextTime = kTimeUnknown;     // where sound without a time of its own goes
    double m_dFedTime = kTimeUnknown;      // the input time last given to the parser
    bool m_bDraining = false;
    size_t m_largestFrame = 0;  // of the kind
    size_t m_resyncsLeft = 0;   // rounds of the search left until the decoder takes a frame
    uint64_t m_resyncRounds = 0;
    // Frames found inside a refused one, each sent once the decoder handed out the one before.
    std::deque<std::vector<uint8_t>> m_resynced;
};

}  // namespace UMC
