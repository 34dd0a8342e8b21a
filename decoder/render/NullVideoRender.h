// The null video render: frames in system memory, nothing drawn. It stands in whenever the preview
// cannot be drawn, so that playback, clocks and sound go on.
#pragma once

#include "UnifiedVideoRender.h"

namespace UMC {

class NULLVideoRender : public UnifiedVideoRender {
    UMC_CLASS_IDENTITY(NULLVideoRender, UnifiedVideoRender)
public:
    NULLVideoRender() = default;
    // Any VideoRenderParams.
    Status Init(MediaReceiverParams* params) override;
};

}  // namespace UMC
