// The video driver interface of the video renders: a table of plain functions (VideoDrvSpec) and the
// record (VideoDriver) that a render embeds and hands to each of them. A function left null is
// skipped by the render, which then uses its default.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "MediaData.h"
#include "UmcStatus.h"
#include "VideoScreenshotRequest.h"
#include "WindowHandle.h"

namespace UMC {

// Memory types of frame buffers.
enum VideoDrvMemoryType : int32_t {
    VIDEO_DRV_SYSTEM_MEMORY = 1,
    VIDEO_DRV_DRIVER_SURFACES = 4,
};

// What the driver's Init gets: the display rectangle as origin and size, the decoded frame size and
// the preview window (null for the null driver).
struct VideoDrvParams {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    WindowHandle window = nullptr;
};

// A block of frame buffers in system memory, as the generic allocator hands it out.
struct VideoDrvBlock {
    uint8_t* base = nullptr;
    size_t size = 0;
    size_t alignment = 0;
    size_t frameSize = 0;
    size_t pitch = 0;  // of the first plane
};

struct VideoDrvLockInfo {
    void* pixels = nullptr;
    int32_t pitch = 0;
    size_t size = 0;
    uint32_t reserved[9] = {};
};

struct VideoDrvRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

struct VideoDriver;

struct VideoDrvSpec {
    const char16_t* name = nullptr;
    int32_t recreateBuffersOnModeChange = 0;  // SetFullScreen frees and re-creates the buffers
    int32_t memoryTypes = 0;                  // mask of VideoDrvMemoryType
    Status (*Init)(VideoDriver* driver, const VideoDrvParams* params) = nullptr;
    void (*Close)(VideoDriver* driver) = nullptr;
    Status (*CreateBuffers)(VideoDriver* driver, int32_t minCount, int32_t maxCount, void** surfaces,
                            void** auxHandles, int32_t memoryType, const VideoDrvBlock* block) = nullptr;
    void (*FreeBuffers)(VideoDriver* driver, int32_t count, void** surfaces, void** auxHandles) = nullptr;
    void* (*CreateSurface)(VideoDriver* driver) = nullptr;
    void (*FreeSurface)(VideoDriver* driver, void* surface) = nullptr;
    Status (*LockSurface)(VideoDriver* driver, void* surface, VideoDrvLockInfo* info) = nullptr;
    Status (*UnlockSurface)(VideoDriver* driver, void* surface) = nullptr;
    Status (*RenderFrame)(VideoDriver* driver, void* surface, void* auxHandle,
                          const VideoDrvRect* dest) = nullptr;
    Status (*SetVideoMode)(VideoDriver* driver, const VideoDrvRect* rect, int32_t fullScreen) = nullptr;
    WindowHandle (*GetWindow)(VideoDriver* driver) = nullptr;
    Status (*RunEventLoop)(VideoDriver* driver) = nullptr;
    // Has the surface keep a decoded picture in its planes in place of RGB32 pixels written into
    // it, converted only when drawn or saved (see DeferredPicture). UMC_ERR_UNSUPPORTED for a
    // picture the driver cannot keep so; null when the driver takes written pixels only.
    Status (*DeferSurface)(VideoDriver* driver, void* surface, const VideoData* decoded,
                           int32_t hint) = nullptr;
};

// The render's side of a driver. Shown and blue back are written by API threads and read by the
// drawing thread; the screenshot request guards itself.
struct VideoDriver {
    int32_t width = 0;  // image size, set by the driver's Init
    int32_t height = 0;
    std::atomic<int32_t> shown{0};     // 1: draw the picture; 0: only the background
    std::atomic<int32_t> blueBack{0};  // 1: draw black instead of the picture
    VideoScreenshotRequest screenshot;
    int32_t memoryType = 0;
    VideoDrvBlock block;
    VideoDrvSpec spec;     // the driver's table, copied in by its Init
    void* priv = nullptr;  // the driver's own state
};

}  // namespace UMC
