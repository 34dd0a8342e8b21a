// The "DX(video driver)" table: draws the preview with the software video device in place of
// Direct3D 9. Each frame buffer is one texture the video decode thread writes directly; a draw is
// one sprite covering the window, scaled from the video size to the window size; blue back draws
// black; a pending screenshot saves the frame being drawn as a BMP file at the video's own size. A
// frame whose decoded picture waits in its planes is drawn from them, scaled once to the window.
#pragma once

#include "VideoDriver.h"

namespace UMC {

extern const VideoDrvSpec DXVideoDrvSpec;

Status DXVideoDrvInit(VideoDriver* driver, const VideoDrvParams* params);
void DXVideoDrvClose(VideoDriver* driver);
Status DXVideoDrvCreateBuffers(VideoDriver* driver, int32_t minCount, int32_t maxCount, void** surfaces,
                               void** textures, int32_t memoryType, const VideoDrvBlock* block);
void DXVideoDrvFreeBuffers(VideoDriver* driver, int32_t count, void** surfaces, void** textures);
Status DXVideoDrvLockSurface(VideoDriver* driver, void* surface, VideoDrvLockInfo* info);
Status DXVideoDrvUnlockSurface(VideoDriver* driver, void* surface);
Status DXVideoDrvRenderFrame(VideoDriver* driver, void* surface, void* texture, const VideoDrvRect* dest);
Status DXVideoDrvSetVideoMode(VideoDriver* driver, const VideoDrvRect* rect, int32_t fullScreen);
WindowHandle DXVideoDrvGetWindow(VideoDriver* driver);
Status DXVideoDrvDeferSurface(VideoDriver* driver, void* surface, const VideoData* decoded, int32_t hint);

}  // namespace UMC
