/*
 * Static tables map each stream or render type code to functions that create the matching object,
 * and lookups scan them in order. The factories call the Find functions. A null result from
 * FindSplitterKind, FindVideoDecoderKind or FindAudioDecoderKind means the type is unknown.
 * FindAudioRenderKind falls back to the null render, so it always returns a row. VideoRenderName
 * and ColorFormatName turn codes into the text the video render factory logs.
 */
#include "PipelineKinds.h"

#include <new>

#include "AVISplitter.h"
#include "AVSSplitter.h"
#include "AudioDecoders.h"
#include "DSoundAudioRender.h"
#include "FWAudioRender.h"
#include "MP4Splitter.h"
#include "NULLAudioRender.h"
#include "PackedPixelSplitter.h"
#include "RawDVSplitter.h"
#include "RawMjpegSplitter.h"
#include "Smpte421MSplitter.h"
#include "ThreadedDemuxer.h"
#include "UncompressedVideoDecoder.h"
#include "VideoDecoders.h"
#include "WinMMAudioRender.h"

namespace UMC {

namespace {

// One template fills every table's function pointers: T is the concrete class, Base the pointer
// type the row's field holds. Because it uses nothrow new, it returns null when memory runs out.
template <class T, class Base>
Base* Make() {
    return new (std::nothrow) T();
}

// MPEG system streams are handled by the threaded demuxer; a type absent here makes
// FindSplitterKind return null, which the splitter factory reports as UMC_ERR_UNSUPPORTED.
constexpr SplitterKind kSplitterKinds[] = {
    {AVI_STREAM, Make<AVISplitter, Splitter>},
    {MP4_STREAM, Make<MP4Splitter, Splitter>},
    {MPEG_SYSTEM_STREAM, Make<ThreadedDemuxer, Splitter>},
    {PACKED_PIXEL_STREAM, Make<PackedPixelSplitter, Splitter>},
    {SMPTE421M_STREAM, Make<Smpte421MSplitter, Splitter>},
    {AVS_STREAM, Make<AVSSplitter, Splitter>},
    {RAW_DV_STREAM, Make<RawDVSplitter, Splitter>},
    {RAW_MJPEG_STREAM, Make<RawMjpegSplitter, Splitter>},
};

// Uncompressed video is the packed YUV splitter's: without its row no YUY2 stream could preview.
constexpr VideoDecoderKind kVideoDecoderKinds[] = {
    {UNCOMPRESSED_VIDEO, Make<UncompressedVideoDecoder, VideoDecoder>},
    {MPEG1_VIDEO, Make<MPEG2VideoDecoder, VideoDecoder>},
    {MPEG2_VIDEO, Make<MPEG2VideoDecoder, VideoDecoder>},
    {MPEG4_VIDEO, Make<MPEG4VideoDecoder, VideoDecoder>},
    {H261_VIDEO, Make<H261VideoDecoder, VideoDecoder>},
    {H263_VIDEO, Make<H263VideoDecoder, VideoDecoder>},
    {H264_VIDEO, Make<H264VideoDecoder, VideoDecoder>},
    {DIGITAL_VIDEO_SD, Make<DVVideoDecoder, VideoDecoder>},
    {DIGITAL_VIDEO_50, Make<DV50VideoDecoder, VideoDecoder>},
    {DIGITAL_VIDEO_HD, Make<DV100VideoDecoder, VideoDecoder>},
    {WMV_VIDEO, Make<VC1VideoDecoder, VideoDecoder>},
    {VC1_VIDEO, Make<VC1VideoDecoder, VideoDecoder>},
    {MJPEG_VIDEO, Make<MJPEGVideoDecoder, VideoDecoder>},
    {AVS_VIDEO, Make<AVSVideoDecoder, VideoDecoder>},
};

// Every MPEG-1 and MPEG-2 audio layer shares the MP3 decoder, and both AAC types share the AAC
// decoder. The PCM rows have no create function and decodes false, so CreateAudioDecoder returns
// UMC_OK with no codec.
constexpr AudioDecoderKind kAudioDecoderKinds[] = {
    {PCM_AUDIO, nullptr, false},
    {LPCM_AUDIO, nullptr, false},
    {AC3_AUDIO, Make<AC3Decoder, BaseCodec>, true},
    {MPEG1_AUDIO, Make<MP3Decoder, BaseCodec>, true},
    {MPEG1_AUDIO_L1, Make<MP3Decoder, BaseCodec>, true},
    {MPEG1_AUDIO_L2, Make<MP3Decoder, BaseCodec>, true},
    {MPEG1_AUDIO_L3, Make<MP3Decoder, BaseCodec>, true},
    {MPEG2_AUDIO, Make<MP3Decoder, BaseCodec>, true},
    {MPEG2_AUDIO_L1, Make<MP3Decoder, BaseCodec>, true},
    {MPEG2_AUDIO_L2, Make<MP3Decoder, BaseCodec>, true},
    {MPEG2_AUDIO_L3, Make<MP3Decoder, BaseCodec>, true},
    {AAC_AUDIO, Make<AACDecoder, BaseCodec>, true},
    {AAC_MPEG4_STREAM, Make<AACDecoder, BaseCodec>, true},
};

// Each row pairs a render with the parameter type its Init takes; the file writer's
// FWAudioRenderParams is what lets CreateAudioRender set a file name.
constexpr AudioRenderKind kAudioRenderKinds[] = {
    {DSOUND_AUDIO_RENDER, Make<DSoundAudioRender, AudioRender>, Make<AudioRenderParams, AudioRenderParams>},
    {WINMM_AUDIO_RENDER, Make<WinMMAudioRender, AudioRender>, Make<AudioRenderParams, AudioRenderParams>},
    {FW_AUDIO_RENDER, Make<FWAudioRender, AudioRender>, Make<FWAudioRenderParams, AudioRenderParams>},
};

// Kept outside the table so the search never matches it; it is returned for any kind without a
// row.
constexpr AudioRenderKind kNullAudioRenderKind = {NULL_AUDIO_RENDER, Make<NULLAudioRender, AudioRender>,
                                                  Make<NULLAudioRenderParams, AudioRenderParams>};

// Kind 12 is listed twice; the first row wins.
constexpr NamedValue kVideoRenderNames[] = {
    {0, "DEFAULT"},    {1, "DX"},   {2, "BLT"},         {3, "GDI"},  {4, "GX"},     {5, "SDL"},
    {12, "MACOS AGL"}, {6, "FB"},   {8, "FILE WRITER"}, {7, "NULL"}, {9, "MTWREG"}, {10, "OVL2"},
    {11, "DXWCE"},     {12, "AGL"}, {13, "NO_RENDER"},  {14, "D3D"}, {16, "CRC"},
};
// Pins the table's row count, so adding or dropping a row requires changing this number too.
static_assert(std::size(kVideoRenderNames) == 17);

constexpr NamedValue kColorFormatNames[] = {
    {YV12, "YV12"},       {NV12, "NV12"},
    {YUY2, "YUY2"},       {UYVY, "UYVY"},
    {YUV411, "YUV411"},   {YUV420, "YUV420"},
    {YUV422, "YUV422"},   {YUV444, "YUV444"},
    {YUV420M, "YUV420M"}, {Y411, "Y411"},
    {Y41P, "Y41P"},       {RGB32, "RGB32"},
    {RGB24, "RGB24"},     {RGB565, "RGB565"},
    {RGB555, "RGB555"},   {RGB444, "RGB444"},
    {GRAY, "GRAY"},       {YUV420A, "YUV420A"},
    {YUV422A, "YUV422A"}, {YUV444A, "YUV444A"},
    {YVU9, "YVU9"},       {D3D_SURFACE, "D3D_SURFACE"},
};
// Pins the colour format table's row count in the same way.
static_assert(std::size(kColorFormatNames) == 22);

// Linear scan; when types repeat, the earlier row is returned, and null comes back when no row
// matches.
template <class Row>
const Row* FindByType(std::span<const Row> rows, int32_t type) {
    for (const Row& row : rows)
        if (row.type == type) return &row;
    return nullptr;
}

// The same scan over names; e.g. kind 15 has no row and gives UNDEF.
std::string_view FindName(std::span<const NamedValue> rows, int32_t value) {
    for (const NamedValue& row : rows)
        if (row.value == value) return row.name;
    return "UNDEF";
}

}  // namespace

std::span<const SplitterKind> SplitterKinds() { return kSplitterKinds; }
std::span<const VideoDecoderKind> VideoDecoderKinds() { return kVideoDecoderKinds; }
std::span<const AudioDecoderKind> AudioDecoderKinds() { return kAudioDecoderKinds; }

const SplitterKind* FindSplitterKind(int32_t systemType) { return FindByType(SplitterKinds(), systemType); }

const VideoDecoderKind* FindVideoDecoderKind(int32_t codingType) {
    return FindByType(VideoDecoderKinds(), codingType);
}

const AudioDecoderKind* FindAudioDecoderKind(int32_t codingType) {
    return FindByType(AudioDecoderKinds(), codingType);
}

const AudioRenderKind& FindAudioRenderKind(int32_t kind) {
    // The array is wrapped in an explicit span because FindByType cannot deduce Row from a plain
    // array argument.
    const AudioRenderKind* row = FindByType(std::span<const AudioRenderKind>(kAudioRenderKinds), kind);
    // A miss yields the null render row, never an empty reference.
    return row ? *row : kNullAudioRenderKind;
}

// FindName is no template, so the arrays convert to spans implicitly.
std::string_view VideoRenderName(int32_t kind) { return FindName(kVideoRenderNames, kind); }
std::string_view ColorFormatName(int32_t format) { return FindName(kColorFormatNames, format); }

}  // namespace UMC
