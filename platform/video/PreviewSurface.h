// The preview surface a window handle carries: where a renderer presents its pictures. The program's
// widget registers one for its preview window; tests and headless tools register an in-memory one.
// A surface is registered for a handle and looked up at every present, so a renderer keeps working
// (drawing into nothing) after its surface went away.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "VideoExport.h"
#include "WindowHandle.h"

namespace plat {

// Right and bottom are exclusive edges.
struct Rect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t width() const { return right - left; }
    int32_t height() const { return bottom - top; }
};

class PLAT_VIDEO_API PreviewSurface {
public:
    virtual ~PreviewSurface() = default;
    // The surface's rectangle on screen; its size is what a renderer scales to.
    virtual Rect rect() const = 0;
    // Called on the renderer's threads. The picture is rows of 32-bit pixels (bytes B, G, R, X),
    // `pitch` bytes apart, valid only during the call: a surface that shows it later copies it,
    // with copyOpaqueRows (X is not alpha: a decoded picture leaves it 0).
    virtual void present(const uint8_t* rgb32, int32_t width, int32_t height, size_t pitch) = 0;
};

// Copies `height` rows of `width` 32-bit pixels with each fourth byte set to 0xFF, as a widget's RGB32
// image wants them: one pass, as cheap as the plain copy.
PLAT_VIDEO_API void copyOpaqueRows(uint8_t* dst, size_t dstPitch, const uint8_t* src, size_t srcPitch,
                                   int32_t width, int32_t height);

// Replaces any surface registered for the handle; a null surface unregisters.
PLAT_VIDEO_API void registerPreviewSurface(WindowHandle window, std::shared_ptr<PreviewSurface> surface);
PLAT_VIDEO_API void unregisterPreviewSurface(WindowHandle window);
// Null when no surface is registered for the handle.
PLAT_VIDEO_API std::shared_ptr<PreviewSurface> previewSurfaceOf(WindowHandle window);

}  // namespace plat
