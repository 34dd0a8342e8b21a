// A video decoder over libavcodec: compressed pictures in (one coded picture or access unit per
// input record, as the splitters and frame assemblers deliver them), pictures out in display order
// with their times. Each picture passes by reference into the decoder's frame; with a
// post-processing stage the decoder hands the picture to it with the decoder's colour-matrix hint.
//
// GetFrame runs on the player's video thread; the skip calls come from its sync thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <span>

#include "AvHandles.h"
#include "PictureNormaliser.h"
#include "VideoDecoder.h"

namespace UMC {

// One stream type a decoder takes, and the libavcodec decoder that serves it.
struct AvVideoKind {
    VideoStreamType codingType;
    AVCodecID codec;
    // libavcodec opens this decoder only with the stream's sequence headers: they are taken from
    // the first data, or else from the first input.
    bool headersFirst = false;
    // The first data, when given, holds the stream's global headers (a file's parameter sets,
    // which its samples do not repeat): libavcodec opens with them.
    bool headersInFirstData = false;
};

class AvVideoDecoder : public VideoDecoder {
    UMC_CLASS_IDENTITY(AvVideoDecoder, VideoDecoder)
public:
    struct Profile {
        std::span<const AvVideoKind> kinds;  // the first serves a stream of undefined type
        PictureNormaliser::Output output;
        int32_t hint;  // colour-matrix hint handed to the post-processing stage
        bool skips;    // whether the skip calls drop pictures (else they are not implemented)
        // The hint follows each picture's signalled matrix instead (see StreamMatrixHint).
        bool matrixFromStream = false;
    };
    // The studio-range hint of the matrix a picture signals (BT.709, or BT.601 for the SD
    // systems); a picture that signals none is BT.709 above 576 lines and BT.601 up to them.
    static int32_t StreamMatrixHint(const AVFrame& frame);

    explicit AvVideoDecoder(const Profile& profile);
    ~AvVideoDecoder() override;

    // VideoDecoderParams: the stream's kind and information, its first data (read to learn the
    // picture size and rate before the first GetFrame, and the headers of a kind that needs them),
    // threads and post-processing stage.
    // UMC_ERR_NULL_PTR for other params, UMC_ERR_UNSUPPORTED for a kind this decoder does not
    // take, UMC_ERR_INIT when libavcodec cannot open the decoder.
    Status Init(BaseCodecParams* params) override;
    // Consumes the input once libavcodec took it. UMC_OK with a picture in `out` (or the post-
    // processing stage's status); UMC_ERR_NOT_ENOUGH_DATA when the input is used up without a
    // picture; UMC_ERR_CALL_AGAIN when a picture is ready first and the input must be given again;
    // UMC_ERR_FAILED for input libavcodec rejects (the input is dropped); a null input drains the
    // decoder's delayed pictures and then gives UMC_ERR_END_OF_STREAM.
    Status GetFrame(MediaData* in, MediaData* out, int32_t hint) override;
    // Fills VideoDecoderParams::m_info: size, frame rate, output colour format, kind.
    Status GetInfo(BaseCodecParams* info) override;
    Status Close() override;
    // Forgets delayed pictures, pending skips and the running time (a new stream follows).
    Status Reset() override;

    Status ResetSkipCount() override;
    Status SkipVideoFrame(int32_t count) override;
    uint32_t GetNumOfSkippedFrames() override;

private:
    Status Open(std::span<const uint8_t> headers);
    Status Send(MediaData& in);
    bool TakeSkip();
    double TimeOf(const AVFrame& frame);
    Status Deliver(double time, MediaData* out);
    void Probe(std::span<const uint8_t> first);

    Profile m_profile;
    PictureNormaliser m_normaliser;
    const AvVideoKind* m_pKind = nullptr;  // set by Init
    int32_t m_iThreads = 0;
    AvCodecContextPtr m_ctx;  // opened by Init, or by the first input for a headers-first kind
    AvFramePtr m_frame;
    AvPacketPtr m_packet;
    GrowingBufferPool m_packets;  // the buffers of m_packet, one per input
    VideoStreamInfo m_info;
    BaseCodec* m_pPostProcessing = nullptr;
    VideoData m_picture;  // the last picture handed on; holds its frame until the next one
    bool m_bDraining = false;
    bool m_bRateFromStream = false;  // the params gave no frame rate; libavcodec's is taken
    double m_dLastTime = kTimeUnknown;
    std::atomic<int32_t> m_iSkipPending{0};  // written by the sync thread, taken by GetFrame
    std::atomic<uint32_t> m_nSkipped{0};
};

}  // namespace UMC
