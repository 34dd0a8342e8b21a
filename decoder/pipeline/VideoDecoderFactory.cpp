// The video decoder factory and the post-processing stage behind it.
#include <memory>
#include <new>

#include "ColorSpaceConversion.h"
#include "DataPointersCopy.h"
#include "Log.h"
#include "PipelineFactories.h"
#include "PipelineKinds.h"

namespace UMC {

namespace {

constexpr const char* kLogComponent = "player";

struct VideoCodingRow {
    int32_t type;
    const char* name;
};
constexpr VideoCodingRow kVideoCodingNames[] = {
    {UNCOMPRESSED_VIDEO, "uncompressed"},
    {MPEG1_VIDEO, "MPEG-1"},
    {MPEG2_VIDEO, "MPEG-2"},
    {MPEG4_VIDEO, "MPEG-4 Part 2"},
    {H261_VIDEO, "H.261"},
    {H263_VIDEO, "H.263"},
    {H264_VIDEO, "H.264"},
    {DIGITAL_VIDEO_SD, "DV"},
    {DIGITAL_VIDEO_50, "DV 50"},
    {DIGITAL_VIDEO_HD, "DV 100"},
    {WMV_VIDEO, "WMV"},
    {VC1_VIDEO, "VC-1"},
    {MJPEG_VIDEO, "Motion-JPEG"},
    {AVS_VIDEO, "AVS"},
};

// Names a coding type for log messages by scanning the table; a type with no row is named
// "unknown".
const char* VideoCodingName(int32_t type) {
    for (const VideoCodingRow& row : kVideoCodingNames)
        if (row.type == type) return row.name;
    return "unknown";
}

}  // namespace

// Returns null when no decoder kind matches, otherwise whatever the kind's create function
// returns; the caller owns the result.
VideoDecoder* CreateVideoDecoder(int32_t codingType) {
    const VideoDecoderKind* kind = FindVideoDecoderKind(codingType);
    return kind ? kind->create() : nullptr;
}

// NONE selects the pass-through copy and any other format the colour converter; nothrow new gives
// null instead of throwing when allocation fails.
BaseCodec* CreatePostProcessing(int32_t outputColorFormat) {
    if (outputColorFormat == NONE) return new (std::nothrow) DataPointersCopy();
    return new (std::nothrow) ColorSpaceConversion();
}

Status InitVideoDecoder(const VideoStreamInfo& info, MediaData* record, int32_t interpolation,
                        int32_t deinterlacing, int32_t threads, uint32_t flags, BaseCodec* postProcessing,
                        VideoDecoder** decoder) {
    // The old decoder is deleted and the pointer nulled first, so every failure path below leaves
    // the caller holding null rather than a stale decoder.
    delete *decoder;
    *decoder = nullptr;
    // Checked before creating so an unsupported type is logged by name and reported as
    // UMC_ERR_UNSUPPORTED, apart from UMC_ERR_ALLOC for a failed allocation.
    if (!FindVideoDecoderKind(info.CodingType)) {
        plat::log(plat::LogLevel::Error, kLogComponent,
                  "no decoder for this track: its pictures' coding (%s) is not one this system decodes",
                  VideoCodingName(info.CodingType));
        return UMC_ERR_UNSUPPORTED;
    }
    // Held in a unique_ptr so a decoder whose Init fails is deleted on return.
    std::unique_ptr<VideoDecoder> made(CreateVideoDecoder(info.CodingType));
    if (!made) return UMC_ERR_ALLOC;

    VideoDecoderParams params;
    params.m_info = info;
    // An empty codec record is not passed on, so the decoder sees either no record or one that
    // holds bytes.
    if (record && record->GetDataSize() > 0) params.m_pData = record;
    params.m_lFlags = flags;
    params.m_iThreads = threads;
    params.m_pPostProcessing = postProcessing;
    // The picture keeps the size of the video; only the methods are chosen here.
    params.m_iInterpolation = interpolation;
    params.m_iDeinterlacing = deinterlacing;
    // Ownership passes to the caller only on UMC_OK.
    const Status status = made->Init(&params);
    if (status == UMC_OK)
        *decoder = made.release();
    else
        plat::log(plat::LogLevel::Error, kLogComponent,
                  "the %s decoder cannot start on this track (status %d)", VideoCodingName(info.CodingType),
                  static_cast<int>(status));
    return status;
}

}  // namespace UMC
