#include "AudioDecoders.h"

#include "AacAdtsHeader.h"
#include "Ac3SyncInfo.h"
#include "MpegAudioHeader.h"

namespace UMC {
namespace {

// libavcodec's MPEG audio decoders read every layer; the kind only picks the first guess.
constexpr size_t kMpeg = fmt::kMpegAudioLargestFrameBytes;
constexpr AvAudioKind kMpegAudio[] = {
    {MPEG1_AUDIO, AV_CODEC_ID_MP2, kMpeg},    {MPEG1_AUDIO_L1, AV_CODEC_ID_MP1, kMpeg},
    {MPEG1_AUDIO_L2, AV_CODEC_ID_MP2, kMpeg}, {MPEG1_AUDIO_L3, AV_CODEC_ID_MP3, kMpeg},
    {MPEG2_AUDIO, AV_CODEC_ID_MP2, kMpeg},    {MPEG2_AUDIO_L1, AV_CODEC_ID_MP1, kMpeg},
    {MPEG2_AUDIO_L2, AV_CODEC_ID_MP2, kMpeg}, {MPEG2_AUDIO_L3, AV_CODEC_ID_MP3, kMpeg},
};
constexpr AvAudioKind kAc3[] = {{AC3_AUDIO, AV_CODEC_ID_AC3, fmt::kAc3LargestFrameBytes}};
// The MPEG-4 stream kind is AAC in LATM (transport stream type 0x11); the plain kind ADTS.
constexpr AvAudioKind kAac[] = {{AAC_AUDIO, AV_CODEC_ID_AAC, fmt::kAdtsLargestFrameBytes},
                                {AAC_MPEG4_STREAM, AV_CODEC_ID_AAC_LATM, fmt::kLoasLargestFrameBytes}};

}  // namespace

MP3Decoder::MP3Decoder() : AvAudioDecoder(kMpegAudio) {}
AC3Decoder::AC3Decoder() : AvAudioDecoder(kAc3) {}
AACDecoder::AACDecoder() : AvAudioDecoder(kAac) {}

}  // namespace UMC
