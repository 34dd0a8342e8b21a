#include "ContainerTrackKinds.h"

#include "PcmLayoutDecoder.h"

namespace UMC {

namespace {

// DV is told apart by its frame size (DV 25, DV 50, DV 100) when the index is built; uncompressed
// video is packed 4:2:2 only, the one layout the uncompressed decoder takes.
constexpr ContainerTrackKind kTrackKinds[] = {
    {AV_CODEC_ID_H264, TRACK_H264, H264_VIDEO, YUV420},
    {AV_CODEC_ID_MPEG4, TRACK_MPEG4V, MPEG4_VIDEO, YUV420},
    {AV_CODEC_ID_MPEG2VIDEO, TRACK_MPEG2V, MPEG2_VIDEO, YUV420},
    {AV_CODEC_ID_MPEG1VIDEO, TRACK_MPEG1V, MPEG1_VIDEO, YUV420},
    {AV_CODEC_ID_H261, TRACK_H261, H261_VIDEO, YUV420},
    {AV_CODEC_ID_H263, TRACK_H263, H263_VIDEO, YUV420},
    {AV_CODEC_ID_DVVIDEO, TRACK_DVSD, DIGITAL_VIDEO_SD, YUV420},
    {AV_CODEC_ID_MJPEG, TRACK_MJPEG, MJPEG_VIDEO, YUV422},
    {AV_CODEC_ID_VC1, TRACK_VC1, VC1_VIDEO, YUV420},
    {AV_CODEC_ID_WMV3, TRACK_WMV, WMV_VIDEO, YUV420},
    {AV_CODEC_ID_CAVS, TRACK_AVS, AVS_VIDEO, YUV420},
    // 16-bit little-endian PCM; every other PCM layout shares its row (see FindContainerTrackKind).
    {AV_CODEC_ID_PCM_S16LE, TRACK_PCM, PCM_AUDIO, 0},
    {AV_CODEC_ID_MP1, TRACK_MPEGA, MPEG1_AUDIO_L1, 0},
    {AV_CODEC_ID_MP2, TRACK_MPEGA, MPEG1_AUDIO_L2, 0},
    {AV_CODEC_ID_MP3, TRACK_MPEGA, MPEG1_AUDIO_L3, 0},
    {AV_CODEC_ID_AC3, TRACK_AC3, AC3_AUDIO, 0},
    {AV_CODEC_ID_AAC, TRACK_AAC, AAC_AUDIO, 0},
};

}  // namespace

const ContainerTrackKind* FindContainerTrackKind(AVCodecID codec) {
    // PCM of another layout plays as PCM: the player converts it (the stream's CodingSubtype
    // names the layout).
    if (PcmLayoutDecoder::Converts(codec)) codec = AV_CODEC_ID_PCM_S16LE;
    for (const ContainerTrackKind& row : kTrackKinds)
        if (row.codec == codec) return &row;
    return nullptr;
}

}  // namespace UMC

namespace UMC {

const ContainerTrackKind& PackedYuy2Kind() {
    static constexpr ContainerTrackKind kind{AV_CODEC_ID_RAWVIDEO, TRACK_YUV, UNCOMPRESSED_VIDEO, YUY2};
    return kind;
}

}  // namespace UMC
