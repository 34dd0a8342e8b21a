// The video render that draws the preview through the software video device (the "DX(video
// driver)" table) into the preview surface of a window.
#pragma once

#include "UnifiedVideoRender.h"

namespace UMC {

class DXVideoRenderParams : public VideoRenderParams {
    UMC_CLASS_IDENTITY(DXVideoRenderParams, VideoRenderParams)
public:
    WindowHandle m_hWnd = nullptr;  // the preview window
};

class DXVideoRender : public UnifiedVideoRender {
    UMC_CLASS_IDENTITY(DXVideoRender, UnifiedVideoRender)
public:
    DXVideoRender() = default;
    // Only DXVideoRenderParams.
    Status Init(MediaReceiverParams* params) override;
};

}  // namespace UMC
