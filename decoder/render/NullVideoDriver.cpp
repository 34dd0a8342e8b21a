/*
 * The null video driver's table and functions, plus the generic allocator that lays every frame
 * buffer out in one aligned block of system memory. The render copies the table in through
 * NULLVideoDrvInit, then calls GenericCreateBuffers with its own block description.
 * GenericFreeBuffers later releases that single block. The table has no draw, lock or mode
 * functions, so the render falls back to its defaults for those.
 */
#include "NullVideoDriver.h"

#include "KitMemory.h"

namespace UMC {

const VideoDrvSpec NULLVideoDrvSpec = {
    .name = u"NULL(video driver)",
    .recreateBuffersOnModeChange = 0,
    .memoryTypes = VIDEO_DRV_SYSTEM_MEMORY | 2,
    .Init = NULLVideoDrvInit,
    .CreateBuffers = GenericCreateBuffers,
    .FreeBuffers = GenericFreeBuffers,
};

Status NULLVideoDrvInit(VideoDriver* driver, const VideoDrvParams* params) {
    if (!driver || !params) return UMC_ERR_NULL_PTR;
    // The zeroed block leaves base null, so the next GenericCreateBuffers allocates afresh from
    // the block the render passes in.
    driver->priv = nullptr;
    driver->width = params->imageWidth;
    driver->height = params->imageHeight;
    driver->memoryType = VIDEO_DRV_SYSTEM_MEMORY;
    driver->block = {};
    driver->spec = NULLVideoDrvSpec;
    return UMC_OK;
}

Status GenericCreateBuffers(VideoDriver* driver, int32_t minCount, int32_t maxCount, void** surfaces,
                            void** auxHandles, int32_t memoryType, const VideoDrvBlock* block) {
    if (!driver || !surfaces || !auxHandles) return UMC_ERR_NULL_PTR;
    if (minCount > maxCount || maxCount <= 0 || (memoryType & driver->spec.memoryTypes) == 0)
        return UMC_ERR_FAILED;
    if (block) driver->block = *block;
    VideoDrvBlock& b = driver->block;
    // A frame of no bytes cannot be laid out (and would divide by zero below).
    if (b.frameSize == 0) return UMC_ERR_FAILED;
    const size_t alignment = b.alignment ? b.alignment : 1;
    // Tries the largest count first and shrinks by one frame on each failed allocation. A block
    // handed in that already has a base skips allocation entirely.
    for (int32_t n = maxCount; n >= minCount && !b.base; --n) {
        // The extra alignment bytes leave room to move the first frame up to an aligned address.
        // For example, 8 frames of 1000 bytes at alignment 64 need 8064 bytes.
        const size_t size = static_cast<size_t>(n) * b.frameSize + alignment;
        b.base = static_cast<uint8_t*>(Malloc32(size));
        b.size = b.base ? size : 0;
    }
    if (!b.base) return UMC_ERR_FAILED;
    const auto base = reinterpret_cast<uintptr_t>(b.base);
    uint8_t* first = b.base + (AlignUp(base, alignment) - base);
    // In the 8064-byte example, an offset of up to 63 still leaves (8064 - 63) / 1000 = 8 frames.
    const size_t count = static_cast<size_t>(b.base + b.size - first) / b.frameSize;
    for (size_t i = 0; i < count && i < static_cast<size_t>(maxCount); ++i) {
        surfaces[i] = first + i * b.frameSize;
        auxHandles[i] = nullptr;
    }
    return count == 0 || count < static_cast<size_t>(minCount) ? UMC_ERR_FAILED : UMC_OK;
}

void GenericFreeBuffers(VideoDriver* driver, int32_t count, void** surfaces, void** auxHandles) {
    if (!driver) return;
    // One allocation backs every surface, so freeing the base releases them all; the loop below
    // only clears the caller's handles.
    Free32(driver->block.base);
    driver->block.base = nullptr;
    driver->block.size = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (surfaces) surfaces[i] = nullptr;
        if (auxHandles) auxHandles[i] = nullptr;
    }
}

}  // namespace UMC
