// The kit's video decoders by name, one per row of the player's video decoder table, each a
// libavcodec decoder behind AvVideoDecoder. The MPEG-1/2 decoder hands its pictures on with the
// studio-range hint of the matrix each signals (BT.709 for HD, BT.601 for SD when none is
// signalled), the DV decoders give YUY2 with the BT.601 hint (but hand their planar picture to a
// stage that fills RGB32, which converts it in one pass) and drop no picture on request (their skip
// calls are not implemented); the others pass the hint of no preference.
#pragma once

#include "AvVideoDecoder.h"

namespace UMC {

#define UMC_AV_VIDEO_DECODER(Class)               \
    class Class : public AvVideoDecoder {         \
        UMC_CLASS_IDENTITY(Class, AvVideoDecoder) \
    public:                                       \
        Class();                                  \
    };

UMC_AV_VIDEO_DECODER(MPEG2VideoDecoder)  // MPEG-1 video (ISO/IEC 11172-2), MPEG-2 video (13818-2)
UMC_AV_VIDEO_DECODER(MPEG4VideoDecoder)  // MPEG-4 Part 2
UMC_AV_VIDEO_DECODER(H261VideoDecoder)   // ITU-T H.261
UMC_AV_VIDEO_DECODER(H263VideoDecoder)   // ITU-T H.263
UMC_AV_VIDEO_DECODER(H264VideoDecoder)   // ITU-T H.264
UMC_AV_VIDEO_DECODER(DVVideoDecoder)     // DV 25 Mbit/s (IEC 61834)
UMC_AV_VIDEO_DECODER(DV50VideoDecoder)   // DV 50 Mbit/s (SMPTE 314M)
UMC_AV_VIDEO_DECODER(DV100VideoDecoder)  // DV 100 Mbit/s (SMPTE 370M)
UMC_AV_VIDEO_DECODER(VC1VideoDecoder)    // SMPTE 421M, also Windows Media Video 9
UMC_AV_VIDEO_DECODER(MJPEGVideoDecoder)  // Motion-JPEG (ITU-T T.81)
UMC_AV_VIDEO_DECODER(AVSVideoDecoder)    // AVS video

#undef UMC_AV_VIDEO_DECODER

}  // namespace UMC
