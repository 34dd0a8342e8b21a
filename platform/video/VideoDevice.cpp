/*
 * Builds the device around a back-buffer texture sized from the window's preview surface. Each
 * call looks that surface up again, so a surface unregistered after creation makes present()
 * return false and windowRect() fall back to the back buffer's size.
 */
#include "VideoDevice.h"

namespace plat {

std::unique_ptr<VideoDevice> VideoDevice::create(WindowHandle window, int32_t backBufferWidth,
                                                 int32_t backBufferHeight) {
    std::shared_ptr<PreviewSurface> surface = previewSurfaceOf(window);
    // Negative sizes are refused outright; only an exact 0 means "take the surface's size".
    if (!surface || backBufferWidth < 0 || backBufferHeight < 0) return nullptr;
    const Rect rect = surface->rect();
    auto backBuffer = Texture::create(backBufferWidth ? backBufferWidth : rect.width(),
                                      backBufferHeight ? backBufferHeight : rect.height());
    if (!backBuffer) return nullptr;
    return std::unique_ptr<VideoDevice>(new VideoDevice(window, std::move(backBuffer)));
}

Rect VideoDevice::windowRect() const {
    if (std::shared_ptr<PreviewSurface> surface = previewSurfaceOf(m_Window)) return surface->rect();
    return Rect{0, 0, m_BackBuffer->width(), m_BackBuffer->height()};
}

bool VideoDevice::present() { return present(*m_BackBuffer); }

bool VideoDevice::present(const Texture& picture) {
    std::shared_ptr<PreviewSurface> surface = previewSurfaceOf(m_Window);
    if (!surface) return false;
    // The pitch goes along so the surface steps rows by the texture's own stride, not by width
    // times four.
    surface->present(picture.bits(), picture.width(), picture.height(), picture.pitch());
    return true;
}

}  // namespace plat
