// The video render interface: the last stage of the preview. The video decode thread borrows an
// empty frame buffer (LockInputBuffer), has a picture written into it and hands it back with its
// time (UnLockInputBuffer); the sync/render thread takes the buffers back in order
// (GetRenderFrame) and has each drawn (RenderFrame). API callers size, show, hide and screenshot
// the preview.
#pragma once

#include <cstdint>

#include "MediaData.h"
#include "MediaReceiver.h"
#include "WindowHandle.h"

namespace UMC {

// Right and bottom are exclusive edges.
struct RenderRect {
    int16_t left = 0;
    int16_t top = 0;
    int16_t right = 0;
    int16_t bottom = 0;
    bool operator==(const RenderRect&) const = default;
};

class VideoRenderParams : public MediaReceiverParams {
    UMC_CLASS_IDENTITY(VideoRenderParams, MediaReceiverParams)
public:
    ColorFormat color_format = NONE;  // NONE: the output template describes the frames
    int32_t width = 0;
    int32_t height = 0;
    VideoData out_data_template;
    RenderRect disp;
    RenderRect range;
    uint32_t lFlags = 0;
};

class VideoRender : public MediaReceiver {
    UMC_CLASS_IDENTITY(VideoRender, MediaReceiver)
public:
    ~VideoRender() override = default;

    Status Init(MediaReceiverParams* params) override { return UMC_OK; }
    Status Close() override { return UMC_OK; }
    Status Reset() override { return UMC_OK; }

    // The next filled buffer and its time in seconds (-1: none, or the end of the stream).
    virtual Status GetRenderFrame(double* time) = 0;
    // Draws the buffer GetRenderFrame took and gives the buffers taken back to the producer.
    virtual Status RenderFrame() = 0;
    virtual Status ShowLastFrame() = 0;
    virtual Status SetFullScreen(void* context, bool full) = 0;
    virtual Status ResizeDisplay(const RenderRect& display, const RenderRect& range) = 0;
    virtual Status ScreenShot(const char16_t* path) = 0;
    virtual Status SetBlueBack(bool on) = 0;
    virtual Status SetFullWindowDraw(bool full) = 0;
    virtual bool IsSurfaceShown() = 0;
    virtual void ShowSurface() = 0;
    virtual void HideSurface() = 0;
    virtual Status PrepareForRePosition() { return UMC_OK; }
    // A render that writes what it is given to a file keeps every picture: none may be skipped as
    // late, whatever the clock says.
    virtual bool TakesEveryPicture() const { return false; }
    // The buffer at the write index, for the producer; returns its pitch (0: not locked).
    virtual int32_t LockSurface(uint8_t** pixels) = 0;
    virtual bool UnlockSurface() = 0;
    // Producer thread, while a buffer is lent: the buffer keeps the decoded picture in its planes,
    // converted to RGB32 only when drawn or saved, in place of pixels written into it.
    // UMC_ERR_UNSUPPORTED when this render or the picture does not allow it: the picture is then
    // to be converted into the buffer as usual.
    virtual Status DeferConversion(const VideoData& decoded, int32_t hint) { return UMC_ERR_UNSUPPORTED; }
    virtual Status InitRender(MediaReceiverParams* params) = 0;
    virtual WindowHandle GetWindow() = 0;
    virtual Status RunEventLoop() = 0;

protected:
    VideoData m_OutDataTemplate;  // the frame layout the render expects
};

}  // namespace UMC
