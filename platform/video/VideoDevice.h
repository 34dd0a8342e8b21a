// The software video device that stands in for a Direct3D device: a back buffer that drawing goes
// to, cleared to a colour, and presented to the preview surface registered for the device's window.
#pragma once

#include <cstdint>
#include <memory>

#include "PreviewSurface.h"
#include "Texture.h"
#include "VideoExport.h"
#include "WindowHandle.h"

namespace plat {

class PLAT_VIDEO_API VideoDevice {
public:
    // Null when no preview surface is registered for the window (there is nothing to draw to) or
    // the back buffer cannot be had. A back-buffer width or height of 0 takes the surface's.
    static std::unique_ptr<VideoDevice> create(WindowHandle window, int32_t backBufferWidth,
                                               int32_t backBufferHeight);

    WindowHandle window() const { return m_Window; }
    Texture& backBuffer() { return *m_BackBuffer; }
    // The window surface's rectangle now; the back buffer's at the origin once the surface is gone.
    Rect windowRect() const;
    // Every back-buffer pixel this colour (0xXXRRGGBB).
    void clear(uint32_t colour) { m_BackBuffer->fill(colour); }
    // Every back-buffer pixel outside the top-left `width` x `height` rectangle this colour, for a
    // picture about to cover that rectangle: the covered pixels are not written twice.
    void clearAround(int32_t width, int32_t height, uint32_t colour) {
        m_BackBuffer->fillAround(width, height, colour);
    }
    // Hands the back buffer to the window's surface, which scales it to its own size. False when
    // no surface is registered for the window any more (nothing was shown).
    bool present();
    // Hands a picture of the back buffer's own size to the surface in its place: what drawing it
    // into the back buffer unscaled and untinted, then presenting, would show, without that copy.
    bool present(const Texture& picture);

private:
    VideoDevice(WindowHandle window, std::unique_ptr<Texture> backBuffer)
        : m_Window(window), m_BackBuffer(std::move(backBuffer)) {}

    WindowHandle m_Window;
    std::unique_ptr<Texture> m_BackBuffer;
};

}  // namespace plat
