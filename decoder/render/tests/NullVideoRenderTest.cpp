// The null render: frames in one block of system memory laid out as the kit lays out pictures, and
// the generic allocator behind it.
#include <gtest/gtest.h>

#include "KitMemory.h"
#include "NullVideoDriver.h"
#include "NullVideoRender.h"

namespace UMC {
namespace {

// Init on a 100 by 10 RGB32 picture yields eight buffers in system memory and no window, and the
// frames then come from one block, back to back.
TEST(NULLVideoRender, LendsKitLaidOutFramesAndDrawsNothing) {
    NULLVideoRender render;
    VideoRenderParams params;
    params.color_format = RGB32;
    params.width = 100;
    params.height = 10;
    params.disp = params.range = {0, 0, 100, 10};
    ASSERT_EQ(render.Init(&params), UMC_OK);
    EXPECT_EQ(render.GetBufferCount(), 8);
    EXPECT_EQ(render.GetDriver().memoryType, VIDEO_DRV_SYSTEM_MEMORY);
    EXPECT_EQ(render.GetWindow(), nullptr);
    VideoData first;
    ASSERT_EQ(render.LockInputBuffer(&first), UMC_OK);
    // Four bytes a pixel make 400 bytes, which is 12.5 times 32, so the row is rounded up to 13
    // times 32.
    EXPECT_EQ(first.GetPlanePitch(0), 416u);  // 400 bytes on the kit's 32-byte alignment
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first.GetPlanePointer(0)) % kKitAlignment, 0u);
    // The time set before the unlock is the one GetRenderFrame reports below; no time is set on
    // the second frame.
    first.SetTime(0.25);
    ASSERT_EQ(render.UnLockInputBuffer(&first), UMC_OK);
    VideoData second;
    ASSERT_EQ(render.LockInputBuffer(&second), UMC_OK);
    // One frame spans pitch times height, 416 times 10 = 4160 bytes, so the second frame starts
    // right where the first ends.
    EXPECT_EQ(second.GetPlanePointer(0) - first.GetPlanePointer(0), 416 * 10);
    ASSERT_EQ(render.UnLockInputBuffer(&second), UMC_OK);
    double time = 0;
    // The take yields the oldest filled frame, the first one with its 0.25.
    ASSERT_EQ(render.GetRenderFrame(&time), UMC_OK);
    EXPECT_EQ(time, 0.25);
    EXPECT_EQ(render.RenderFrame(), UMC_OK);
    EXPECT_EQ(render.ShowLastFrame(), UMC_OK);

    // Parameters that are not VideoRenderParams are refused with the same status as a null
    // pointer.
    MediaReceiverParams wrong;
    EXPECT_EQ(render.Init(&wrong), UMC_ERR_NULL_PTR);
}

TEST(NULLVideoRender, GenericAllocatorRefusesWhatCannotBeLaidOut) {
    struct Case {
        const char* what;
        size_t frameSize;
        size_t alignment;
        int32_t minCount, maxCount, memoryType;
        Status expected;
        int32_t frames;
    };
    // Each failing case leaves all eight surfaces null, while alignment 0 still lays frames out.
    const Case cases[] = {
        {"eight frames", 1000, 32, 4, 8, VIDEO_DRV_SYSTEM_MEMORY, UMC_OK, 8},
        {"no alignment", 1000, 0, 4, 8, VIDEO_DRV_SYSTEM_MEMORY, UMC_OK, 8},
        {"frames of no bytes", 0, 32, 4, 8, VIDEO_DRV_SYSTEM_MEMORY, UMC_ERR_FAILED, 0},
        {"min above max", 1000, 32, 5, 4, VIDEO_DRV_SYSTEM_MEMORY, UMC_ERR_FAILED, 0},
        {"no frames asked", 1000, 32, 0, 0, VIDEO_DRV_SYSTEM_MEMORY, UMC_ERR_FAILED, 0},
        {"driver surfaces", 1000, 32, 4, 8, VIDEO_DRV_DRIVER_SURFACES, UMC_ERR_FAILED, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VideoDriver driver;
        VideoDrvParams params;
        ASSERT_EQ(NULLVideoDrvInit(&driver, &params), UMC_OK);
        VideoDrvBlock block;
        block.frameSize = c.frameSize;
        block.alignment = c.alignment;
        // Zeroed so that the count below stops at the first surface the allocator left unset.
        void* surfaces[8] = {};
        void* aux[8] = {};
        EXPECT_EQ(GenericCreateBuffers(&driver, c.minCount, c.maxCount, surfaces, aux, c.memoryType, &block),
                  c.expected);
        int32_t frames = 0;
        while (frames < 8 && surfaces[frames]) ++frames;
        EXPECT_EQ(frames, c.frames);
        // Neighbours lie exactly frameSize apart even at alignment 32, although 1000 is no
        // multiple of 32, so frames after the first are not each moved to a 32-byte boundary.
        for (int32_t i = 1; i < frames; ++i)
            EXPECT_EQ(static_cast<uint8_t*>(surfaces[i]) - static_cast<uint8_t*>(surfaces[i - 1]),
                      static_cast<ptrdiff_t>(c.frameSize));
        // All eight slots are handed back even after a failure, and the block's base is null
        // afterwards.
        GenericFreeBuffers(&driver, 8, surfaces, aux);
        EXPECT_EQ(driver.block.base, nullptr);
    }
    VideoDriver driver;
    void* surfaces[8] = {};
    // A null block description is refused with UMC_ERR_NULL_PTR even on a driver that
    // NULLVideoDrvInit never set up.
    EXPECT_EQ(GenericCreateBuffers(&driver, 4, 8, surfaces, nullptr, VIDEO_DRV_SYSTEM_MEMORY, nullptr),
              UMC_ERR_NULL_PTR);
    EXPECT_EQ(NULLVideoDrvInit(&driver, nullptr), UMC_ERR_NULL_PTR);
}

}  // namespace
}  // namespace UMC
