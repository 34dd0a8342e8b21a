// The decoder for uncompressed video (stream type 1, what the packed YUV splitter reports): each
// sample is one whole YUY2 picture of the stream's size, handed on as a picture of its own so that
// the sample's buffer can be reused at once, with the BT.601 hint. Pictures shorter than a whole picture are
// refused.
#pragma once

#include "VideoDecoder.h"

namespace UMC {

class UncompressedVideoDecoder : public VideoDecoder {
    UMC_CLASS_IDENTITY(UncompressedVideoDecoder, VideoDecoder)
public:
    // VideoDecoderParams of stream type 1 with a picture size: UMC_OK; UMC_ERR_NULL_PTR for other
    // params, UMC_ERR_UNSUPPORTED for another type, UMC_ERR_INIT for a size of 0 or less.
    Status Init(BaseCodecParams* params) override;
    // UMC_OK with the picture in `out` (or the post-processing stage's status); the input is used
    // up either way. UMC_ERR_FAILED for an input shorter than a picture (dropped);
    // UMC_ERR_END_OF_STREAM for a null input.
    Status GetFrame(MediaData* in, MediaData* out, int32_t hint) override;
    // Fills VideoDecoderParams::m_info: size, frame rate, YUY2, type.
    Status GetInfo(BaseCodecParams* info) override;
    Status Close() override;

private:
    VideoStreamInfo m_info;
    BaseCodec* m_pPostProcessing = nullptr;
    VideoData m_picture;  // owned; holds the last picture until the next one
};

}  // namespace UMC
