/*
 * Initialises the window-preview video render by checking the parameter type, building the output
 * template, then opening the DX driver on the window.
 */
#include "DXVideoRender.h"

#include "D3DVideoDriver.h"

namespace UMC {

Status DXVideoRender::Init(MediaReceiverParams* params) {
    auto* p = KitCast<DXVideoRenderParams>(params);
    if (!p) return UMC_ERR_NULL_PTR;
    const Status status = InitOutputTemplate(*p);
    if (status != UMC_OK) return status;
    return InitWithDriver(*p, DXVideoDrvSpec, VIDEO_DRV_DRIVER_SURFACES, nullptr, p->m_hWnd);
}

}  // namespace UMC
