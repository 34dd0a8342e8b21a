// The video decoder factory and the post-processing stage behind it.
#include <memory>
#include <new>

#include "ColorSpaceConversion.h"
#include "DataPointersCopy.h"
#include "PipelineFactories.h"
#include "PipelineKinds.h"

namespace UMC {

VideoDecoder* CreateVideoDecoder(int32_t codingType) {
    const VideoDecoderKind* kind = FindVideoDecoderKind(codingType);
    return kind ? kind->create() : nullptr;
}

BaseCodec* CreatePostProcessing(int32_t outputColorFormat) {
    if (outputColorFormat == NONE) return new (std::nothrow) DataPointersCopy();
    return new (std::nothrow) ColorSpaceConversion();
}

Status InitVideoDecoder(const VideoStreamInfo& info, MediaData* record, int32_t interpolation,
                        int32_t deinterlacing, int32_t threads, uint32_t flags, BaseCodec* postProcessing,
                        VideoDecoder** decoder) {
    delete *decoder;
    *decoder = nullptr;
    if (!FindVideoDecoderKind(info.CodingType)) return UMC_ERR_UNSUPPORTED;
    std::unique_ptr<VideoDecoder> made(CreateVideoDecoder(info.CodingType));
    if (!made) return UMC_ERR_ALLOC;

    VideoDecoderParams params;
    params.m_info = info;
    if (record && record->GetDataSize() > 0) params.m_pData = record;
    params.m_lFlags = flags;
    params.m_iThreads = threads;
    params.m_pPostProcessing = postProcessing;
    // The picture keeps the size of the video; only the methods are chosen here.
    params.m_iInterpolation = interpolation;
    params.m_iDeinterlacing = deinterlacing;
    const Status status = made->Init(&params);
    if (status == UMC_OK) *decoder = made.release();
    return status;
}

}  // namespace UMC
