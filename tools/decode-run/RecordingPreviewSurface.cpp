/*
 * Wraps the memory preview surface: each present is timed and classed as picture or all-black
 * before being passed on. The notes are appended under a mutex, and readers get a copy.
 */
#include "RecordingPreviewSurface.h"

#include <cstring>

namespace decoderun {
namespace {

constexpr uint32_t kColourBits = 0x00FFFFFF;

bool allBlack(const uint8_t* rgb32, int32_t width, int32_t height, size_t pitch) {
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = rgb32 + static_cast<size_t>(y) * pitch;
        for (int32_t x = 0; x < width; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, row + static_cast<size_t>(x) * 4, sizeof pixel);
            // The loaded value's top byte is masked off, so only the other three bytes decide.
            if (pixel & kColourBits) return false;
        }
    }
    return true;
}

}  // namespace

RecordingPreviewSurface::RecordingPreviewSurface(plat::Rect rect, const plat::Clock& clock)
    : plat::MemoryPreviewSurface(rect), m_Clock(clock) {}

void RecordingPreviewSurface::present(const uint8_t* rgb32, int32_t width, int32_t height, size_t pitch) {
    // The time is taken before the base present runs; a null picture counts as black.
    const Present note{m_Clock.nanoseconds(), rgb32 && !allBlack(rgb32, width, height, pitch)};
    plat::MemoryPreviewSurface::present(rgb32, width, height, pitch);
    std::lock_guard lock(m_LogMutex);
    m_Presents.push_back(note);
}

std::vector<RecordingPreviewSurface::Present> RecordingPreviewSurface::presents() const {
    std::lock_guard lock(m_LogMutex);
    // Returns a copy, so callers read it without holding the lock.
    return m_Presents;
}

}  // namespace decoderun
