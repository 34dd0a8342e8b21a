/*
 * Sets up the null video render by describing its frames as a system-memory block and passing that
 * block, with the null driver's table and no window, to the unified render.
 */
#include "NullVideoRender.h"

#include "KitMemory.h"
#include "NullVideoDriver.h"

namespace UMC {

Status NULLVideoRender::Init(MediaReceiverParams* params) {
    auto* p = KitCast<VideoRenderParams>(params);
    if (!p) return UMC_ERR_NULL_PTR;
    const Status status = InitOutputTemplate(*p);
    if (status != UMC_OK) return status;
    // The frames as the kit lays out pictures: every line on the kit's alignment.
    VideoDrvBlock block;
    block.alignment = kKitAlignment;
    // Each frame takes the template's size with every line padded to the kit alignment, so the
    // generic allocator places whole frames back to back.
    block.frameSize = m_OutDataTemplate.GetMappingSize(kKitAlignment);
    if (m_OutDataTemplate.GetNumPlanes() > 0) {
        const VideoData::Plane& first = m_OutDataTemplate.GetPlane(0);
        block.pitch = AlignUp(static_cast<size_t>(first.nWidth) * static_cast<size_t>(first.nSampleSize),
                              kKitAlignment);
    }
    return InitWithDriver(*p, NULLVideoDrvSpec, VIDEO_DRV_SYSTEM_MEMORY, &block, nullptr);
}

}  // namespace UMC
