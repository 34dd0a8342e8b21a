#include "AudioDecoders.h"

namespace UMC {
namespace {

// libavcodec's MPEG audio decoders read every layer; the kind only picks the first guess.
constexpr AvAudioKind kMpegAudio[] = {
    {MPEG1_AUDIO, AV_CODEC_ID_MP2},    {MPEG1_AUDIO_L1, AV_CODEC_ID_MP1}, {MPEG1_AUDIO_L2, AV_CODEC_ID_MP2},
    {MPEG1_AUDIO_L3, AV_CODEC_ID_MP3}, {MPEG2_AUDIO, AV_CODEC_ID_MP2},    {MPEG2_AUDIO_L1, AV_CODEC_ID_MP1},
    {MPEG2_AUDIO_L2, AV_CODEC_ID_MP2}, {MPEG2_AUDIO_L3, AV_CODEC_ID_MP3},
};
constexpr AvAudioKind kAc3[] = {{AC3_AUDIO, AV_CODEC_ID_AC3}};
// The MPEG-4 stream kind is AAC in LATM (transport stream type 0x11); the plain kind ADTS.
constexpr AvAudioKind kAac[] = {{AAC_AUDIO, AV_CODEC_ID_AAC}, {AAC_MPEG4_STREAM, AV_CODEC_ID_AAC_LATM}};

}  // namespace

MP3Decoder::MP3Decoder() : AvAudioDecoder(kMpegAudio) {}
AC3Decoder::AC3Decoder() : AvAudioDecoder(kAc3) {}
AACDecoder::AACDecoder() : AvAudioDecoder(kAac) {}

}  // namespace UMC
