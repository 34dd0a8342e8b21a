// The decoder of PCM sound stored in another layout than the renders take (big-endian, 8, 24 or
// 32-bit, float, G.711): whole sample frames in, interleaved 16-bit little-endian out, with their
// times. The layout is the libavcodec codec the container names, given in the stream's
// CodingSubtype.
#pragma once

#include "BaseCodec.h"
#include "PcmSamples.h"

namespace UMC {

class PcmLayoutDecoder : public BaseCodec {
    UMC_CLASS_IDENTITY(PcmLayoutDecoder, BaseCodec)
public:
    // True for a layout this decoder converts (16-bit little-endian needs no decoder and is not).
    static bool Converts(int32_t codecId);
    // The bits one sample of one channel takes in that layout; 0 for one it does not convert.
    static int32_t SourceBitsPerSample(int32_t codecId);

    // AudioCodecParams with the stream's channels, rate and layout. UMC_ERR_NULL_PTR for other
    // params, UMC_ERR_UNSUPPORTED for a layout it does not convert or no channel.
    Status Init(BaseCodecParams* params) override;
    // Converts as many whole sample frames as the input holds and the output has room for.
    // UMC_ERR_NOT_ENOUGH_DATA when less than one frame waits, UMC_ERR_NOT_ENOUGH_BUFFER when the
    // output has no room for one; a null input ends the stream (UMC_ERR_END_OF_STREAM).
    Status GetFrame(MediaData* in, MediaData* out, int32_t hint) override;
    Status GetInfo(BaseCodecParams* info) override;
    Status Reset() override;

private:
    fmt::PcmLayout m_Layout{};
    AudioStreamInfo m_info;
    double m_dFedTime = kTimeUnknown;  // the input time last seen
    double m_dNextTime = kTimeUnknown;
};

}  // namespace UMC
