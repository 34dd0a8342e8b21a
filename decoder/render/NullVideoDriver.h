// The null video driver, "NULL(video driver)": frames in one block of system memory (the generic
// allocator), nothing drawn.
#pragma once

#include "VideoDriver.h"

namespace UMC {

extern const VideoDrvSpec NULLVideoDrvSpec;

Status NULLVideoDrvInit(VideoDriver* driver, const VideoDrvParams* params);
// The generic allocator: as many frames as fit (max down to min) in one aligned block.
Status GenericCreateBuffers(VideoDriver* driver, int32_t minCount, int32_t maxCount, void** surfaces,
                            void** auxHandles, int32_t memoryType, const VideoDrvBlock* block);
void GenericFreeBuffers(VideoDriver* driver, int32_t count, void** surfaces, void** auxHandles);

}  // namespace UMC
