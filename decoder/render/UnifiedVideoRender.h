// The video render over a video driver: buffer creation, surface locking and drawing go through the
// driver's table; it adds screenshots and the blue back (black instead of the picture).
//
// RenderFrame runs on the sync/render thread and, when blue back is switched on, on an API thread;
// the driver's drawing is serialised between them.
#pragma once

#include <mutex>

#include "BaseVideoRender.h"
#include "VideoDriver.h"

namespace UMC {

class UnifiedVideoRenderParams : public VideoRenderParams {
    UMC_CLASS_IDENTITY(UnifiedVideoRenderParams, VideoRenderParams)
public:
    const VideoDrvSpec* pDrvSpec = nullptr;
    int32_t iMemoryType = VIDEO_DRV_DRIVER_SURFACES;
    const VideoDrvBlock* pBlock = nullptr;  // for the driver's buffer creation
    const VideoDrvParams* pDrvParams = nullptr;
};

class UnifiedVideoRender : public BaseVideoRender {
    UMC_CLASS_IDENTITY(UnifiedVideoRender, BaseVideoRender)
public:
    // Fewest buffers a driver has to create.
    static constexpr int32_t kMinFrameBuffers = 4;

    UnifiedVideoRender() = default;
    ~UnifiedVideoRender() override;

    Status Init(MediaReceiverParams* params) override;
    Status Close() override;
    Status RenderFrame() override;
    Status ShowLastFrame() override;
    Status SetFullScreen(void* context, bool full) override;
    Status ScreenShot(const char16_t* path) override;
    Status SetBlueBack(bool on) override;
    // Called with the ring lock held, for the buffer at the write index.
    int32_t LockSurface(uint8_t** pixels) override;
    bool UnlockSurface() override;
    Status DeferConversion(const VideoData& decoded, int32_t hint) override;
    WindowHandle GetWindow() override;
    Status RunEventLoop() override;

    const VideoDriver& GetDriver() const { return m_Driver; }

protected:
    // For the concrete renders' Init: the output template from the parameters (their template, or
    // one made of their width, height and colour format).
    Status InitOutputTemplate(const VideoRenderParams& params);
    // The Unified Init with the parameters, a driver table and the driver's parameters made of the
    // display rectangle, the template's size and the window.
    Status InitWithDriver(const VideoRenderParams& params, const VideoDrvSpec& spec, int32_t memoryType,
                          const VideoDrvBlock* block, WindowHandle window);

    VideoDriver m_Driver;

private:
    // Called with the ring lock held.
    Status CreateBuffersLocked(int32_t memoryType, const VideoDrvBlock* block);
    void FreeBuffersLocked();
    VideoDrvRect DestinationLocked() const;
    Status Draw(void* surface, void* aux, const VideoDrvRect* dest);

    std::mutex m_DrawLock;  // one driver draw at a time
};

}  // namespace UMC
