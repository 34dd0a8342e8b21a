// A preview surface in memory, for tests and headless tools: it keeps a copy of the last presented
// picture and counts the presents.
#pragma once

#include <mutex>
#include <vector>

#include "PreviewSurface.h"

namespace plat {

class PLAT_VIDEO_API MemoryPreviewSurface : public PreviewSurface {
public:
    struct Picture {
        int32_t width = 0;
        int32_t height = 0;
        std::vector<uint32_t> pixels;  // width x height, rows packed; 0xXXRRGGBB
        uint32_t at(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    };

    explicit MemoryPreviewSurface(Rect rect) : m_Rect(rect) {}

    Rect rect() const override;
    void setRect(Rect rect);
    void present(const uint8_t* rgb32, int32_t width, int32_t height, size_t pitch) override;

    int presentCount() const;
    Picture lastPicture() const;

private:
    mutable std::mutex m_Mutex;
    Rect m_Rect;         // guarded by m_Mutex
    int m_Presents = 0;  // guarded by m_Mutex
    Picture m_Last;      // guarded by m_Mutex
};

}  // namespace plat
