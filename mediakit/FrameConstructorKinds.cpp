/*
 * Binds each frame-assembler kind to a libavcodec codec id. The video kinds fix their codec in the
 * constructor. The audio kind starts with AV_CODEC_ID_NONE and chooses its codec in Init, from the
 * track type in its parameters. The AAC_MPEG4_STREAM hint overrides the track type and selects
 * LATM. An LPCM track or an unlisted track type keeps AV_CODEC_ID_NONE. Init sets the codec before
 * it hands on to the base Init.
 */
#include "FrameConstructorKinds.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace UMC {

Mpeg2FrameConstructor::Mpeg2FrameConstructor() : ParsedFrameConstructor(AV_CODEC_ID_MPEG2VIDEO, true) {}
Mpeg4FrameConstructor::Mpeg4FrameConstructor() : ParsedFrameConstructor(AV_CODEC_ID_MPEG4, true) {}
H261FrameConstructor::H261FrameConstructor() : ParsedFrameConstructor(AV_CODEC_ID_H261, true) {}
H263FrameConstructor::H263FrameConstructor() : ParsedFrameConstructor(AV_CODEC_ID_H263, true) {}
H264FrameConstructor::H264FrameConstructor() : ParsedFrameConstructor(AV_CODEC_ID_H264, true) {}

AudioFrameConstructor::AudioFrameConstructor() : ParsedFrameConstructor(AV_CODEC_ID_NONE, false) {}

namespace {

struct AudioTrackRow {
    uint32_t trackType;
    AVCodecID codec;
};
// The rows are searched in order and the first match wins. LPCM maps to AV_CODEC_ID_NONE, the same
// result as a track type that is not listed.
constexpr AudioTrackRow kAudioTracks[] = {
    {AudioFrameConstructor::kMpegAudioTrack, AV_CODEC_ID_MP2},  // the parser serves layers I-III
    {AudioFrameConstructor::kAc3Track, AV_CODEC_ID_AC3},
    {AudioFrameConstructor::kAacTrack, AV_CODEC_ID_AAC},
    {AudioFrameConstructor::kDtsTrack, AV_CODEC_ID_DTS},
    {AudioFrameConstructor::kLpcmTrack, AV_CODEC_ID_NONE},
};

AVCodecID AudioCodec(const FrameConstructorParams& params) {
    // The hint is checked before the table, so it selects LATM whatever the track type. For
    // example, kAacTrack with the hint gives AV_CODEC_ID_AAC_LATM, and without the hint it gives
    // AV_CODEC_ID_AAC.
    if (params.m_iAudioStreamType == AAC_MPEG4_STREAM) return AV_CODEC_ID_AAC_LATM;
    for (const auto& row : kAudioTracks)
        if (row.trackType == params.m_uiTrackType) return row.codec;
    return AV_CODEC_ID_NONE;
}

}  // namespace

Status AudioFrameConstructor::Init(MediaBufferParams* params) {
    FrameConstructorParams kind;
    // When the parameters are not FrameConstructorParams, the default-constructed `kind` decides
    // the codec.
    if (auto* full = KitCast<FrameConstructorParams>(static_cast<KitObject*>(params))) kind = *full;
    SetCodec(AudioCodec(kind));
    return ParsedFrameConstructor::Init(params);
}

}  // namespace UMC
