#include "VideoDecoders.h"

namespace UMC {
namespace {

using Output = PictureNormaliser::Output;

constexpr AvVideoKind kMpeg12[] = {{MPEG2_VIDEO, AV_CODEC_ID_MPEG2VIDEO},
                                   {MPEG1_VIDEO, AV_CODEC_ID_MPEG1VIDEO}};
// A file's H.264 parameter sets and MPEG-4 Part 2 VOL headers come as the first data.
constexpr AvVideoKind kMpeg4[] = {{MPEG4_VIDEO, AV_CODEC_ID_MPEG4, false, true}};
constexpr AvVideoKind kH261[] = {{H261_VIDEO, AV_CODEC_ID_H261}};
constexpr AvVideoKind kH263[] = {{H263_VIDEO, AV_CODEC_ID_H263}};
constexpr AvVideoKind kH264[] = {{H264_VIDEO, AV_CODEC_ID_H264, false, true}};
constexpr AvVideoKind kDv[] = {{DIGITAL_VIDEO_SD, AV_CODEC_ID_DVVIDEO}};
constexpr AvVideoKind kDv50[] = {{DIGITAL_VIDEO_50, AV_CODEC_ID_DVVIDEO}};
constexpr AvVideoKind kDv100[] = {{DIGITAL_VIDEO_HD, AV_CODEC_ID_DVVIDEO}};
// The Windows Media Video 9 kind is the simple and main profiles without start codes; the
// SMPTE 421M kind the advanced profile's elementary stream. Both open only with their sequence
// header (the container's for the first, the stream's own for the second).
constexpr AvVideoKind kVc1[] = {{VC1_VIDEO, AV_CODEC_ID_VC1, true}, {WMV_VIDEO, AV_CODEC_ID_WMV3, true}};
constexpr AvVideoKind kMjpeg[] = {{MJPEG_VIDEO, AV_CODEC_ID_MJPEG}};
constexpr AvVideoKind kAvs[] = {{AVS_VIDEO, AV_CODEC_ID_CAVS}};

AvVideoDecoder::Profile planar(std::span<const AvVideoKind> kinds, int32_t hint = kMatrixUnspecified) {
    return {kinds, Output::Planar, hint, true};
}

// MPEG-1 and MPEG-2 pictures say their matrix in the sequence display extension.
AvVideoDecoder::Profile mpeg12(std::span<const AvVideoKind> kinds) {
    return {kinds, Output::Planar, kMatrixBT709Studio, true, true};
}

AvVideoDecoder::Profile dv(std::span<const AvVideoKind> kinds) {
    return {kinds, Output::PackedYuy2, kMatrixBT601, false};
}

}  // namespace

MPEG2VideoDecoder::MPEG2VideoDecoder() : AvVideoDecoder(mpeg12(kMpeg12)) {}
MPEG4VideoDecoder::MPEG4VideoDecoder() : AvVideoDecoder(planar(kMpeg4)) {}
H261VideoDecoder::H261VideoDecoder() : AvVideoDecoder(planar(kH261)) {}
H263VideoDecoder::H263VideoDecoder() : AvVideoDecoder(planar(kH263)) {}
H264VideoDecoder::H264VideoDecoder() : AvVideoDecoder(planar(kH264)) {}
DVVideoDecoder::DVVideoDecoder() : AvVideoDecoder(dv(kDv)) {}
DV50VideoDecoder::DV50VideoDecoder() : AvVideoDecoder(dv(kDv50)) {}
DV100VideoDecoder::DV100VideoDecoder() : AvVideoDecoder(dv(kDv100)) {}
VC1VideoDecoder::VC1VideoDecoder() : AvVideoDecoder(planar(kVc1)) {}
MJPEGVideoDecoder::MJPEGVideoDecoder() : AvVideoDecoder(planar(kMjpeg)) {}
AVSVideoDecoder::AVSVideoDecoder() : AvVideoDecoder(planar(kAvs)) {}

}  // namespace UMC
