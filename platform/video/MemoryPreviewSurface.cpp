/*
 * Implements the in-memory preview surface. Every method takes the one mutex, so renderer threads
 * can present while a test reads. present copies the picture packed, with the fourth byte set to
 * 0xFF, and lastPicture returns a copy of it.
 */
#include "MemoryPreviewSurface.h"

#include <cstring>

namespace plat {

Rect MemoryPreviewSurface::rect() const {
    std::lock_guard lock(m_Mutex);
    return m_Rect;
}

void MemoryPreviewSurface::setRect(Rect rect) {
    std::lock_guard lock(m_Mutex);
    m_Rect = rect;
}

void MemoryPreviewSurface::present(const uint8_t* rgb32, int32_t width, int32_t height, size_t pitch) {
    std::lock_guard lock(m_Mutex);
    ++m_Presents;
    // A null picture records an empty 0 x 0 picture but still counts as a present.
    m_Last.width = rgb32 ? width : 0;
    m_Last.height = rgb32 ? height : 0;
    m_Last.pixels.resize(static_cast<size_t>(m_Last.width) * static_cast<size_t>(m_Last.height));
    // The destination pitch is width x 4, so rows are packed as Picture::at indexes them.
    if (rgb32)
        copyOpaqueRows(reinterpret_cast<uint8_t*>(m_Last.pixels.data()),
                       static_cast<size_t>(m_Last.width) * sizeof(uint32_t), rgb32, pitch, m_Last.width,
                       m_Last.height);
}

int MemoryPreviewSurface::presentCount() const {
    std::lock_guard lock(m_Mutex);
    return m_Presents;
}

MemoryPreviewSurface::Picture MemoryPreviewSurface::lastPicture() const {
    std::lock_guard lock(m_Mutex);
    return m_Last;
}

}  // namespace plat
