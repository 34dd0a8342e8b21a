// The codec interface of the kit: decoders, the colour conversion and the post-processing chain
// all take a piece of input and give a piece of output.
#pragma once

#include <cstdint>

#include "ClassIdentity.h"
#include "MediaData.h"
#include "StreamInfo.h"
#include "UmcStatus.h"

namespace UMC {

// Colour-matrix hint passed down every GetFrame: 1 = BT.709 with luma taken as it is, 2 = BT.709
// studio range (luma 16..235 stretched to 0..255), 3 = BT.601 full range (JPEG pictures), any other
// value = BT.601 studio range.
enum ColorMatrixHint : int32_t {
    kMatrixUnspecified = -1,
    kMatrixBT601 = 0,
    kMatrixBT709 = 1,
    kMatrixBT709Studio = 2,
    kMatrixBT601Full = 3,
};

class BaseCodec;

class BaseCodecParams : public KitObject {
    UMC_CLASS_IDENTITY(BaseCodecParams, KitObject)
public:
    ~BaseCodecParams() override = default;
    MediaData* m_pData = nullptr;  // first data of the stream, when the codec wants to see it
    uint32_t m_SuggestedInputSize = 0;
    uint32_t m_SuggestedOutputSize = 0;
    int32_t m_iThreads = 0;
};

class VideoDecoderParams : public BaseCodecParams {
    UMC_CLASS_IDENTITY(VideoDecoderParams, BaseCodecParams)
public:
    VideoStreamInfo m_info;
    uint32_t m_lFlags = 0;
    int32_t m_iInterpolation = 0;
    int32_t m_iDeinterlacing = 0;
    BaseCodec* m_pPostProcessing = nullptr;  // gets each decoded picture with the decoder's hint
};

class AudioCodecParams : public BaseCodecParams {
    UMC_CLASS_IDENTITY(AudioCodecParams, BaseCodecParams)
public:
    AudioStreamInfo m_info;
};

// Results of GetFrame: UMC_OK with output; UMC_ERR_NOT_ENOUGH_DATA more input needed;
// UMC_ERR_CALL_AGAIN call again with the same input; UMC_ERR_FAILED an error;
// UMC_ERR_END_OF_STREAM nothing more (input null and the codec drained).
class BaseCodec : public KitObject {
    UMC_CLASS_IDENTITY(BaseCodec, KitObject)
public:
    ~BaseCodec() override = default;
    virtual Status Init(BaseCodecParams* params) { return UMC_OK; }
    virtual Status GetFrame(MediaData* in, MediaData* out, int32_t hint) = 0;
    virtual Status GetInfo(BaseCodecParams* info) { return UMC_ERR_NOT_IMPLEMENTED; }
    virtual Status Close() { return UMC_OK; }
    virtual Status Reset() { return UMC_OK; }
    virtual Status SetParams(BaseCodecParams* params) { return UMC_ERR_NOT_IMPLEMENTED; }
};

}  // namespace UMC
