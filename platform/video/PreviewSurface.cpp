// The process-wide registry of preview surfaces by window handle, and the copy surfaces make.
#include "PreviewSurface.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <cstring>
#include <map>
#include <mutex>

namespace plat {
namespace {

struct Registry {
    std::mutex mutex;
    std::map<WindowHandle, std::shared_ptr<PreviewSurface>> surfaces;  // guarded by mutex
};

Registry& registry() {
    static Registry instance;
    return instance;
}

}  // namespace

void registerPreviewSurface(WindowHandle window, std::shared_ptr<PreviewSurface> surface) {
    if (!surface) return unregisterPreviewSurface(window);
    std::lock_guard lock(registry().mutex);
    registry().surfaces[window] = std::move(surface);
}

void unregisterPreviewSurface(WindowHandle window) {
    std::shared_ptr<PreviewSurface> gone;  // released outside the lock
    std::lock_guard lock(registry().mutex);
    auto it = registry().surfaces.find(window);
    if (it == registry().surfaces.end()) return;
    gone = std::move(it->second);
    registry().surfaces.erase(it);
}

std::shared_ptr<PreviewSurface> previewSurfaceOf(WindowHandle window) {
    std::lock_guard lock(registry().mutex);
    auto it = registry().surfaces.find(window);
    return it == registry().surfaces.end() ? nullptr : it->second;
}

void copyOpaqueRows(uint8_t* dst, size_t dstPitch, const uint8_t* src, size_t srcPitch, int32_t width,
                    int32_t height) {
    constexpr uint32_t kOpaque = 0xFF000000u;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = src + static_cast<size_t>(y) * srcPitch;
        uint8_t* out = dst + static_cast<size_t>(y) * dstPitch;
        int32_t x = 0;
#if defined(__SSE2__)
        // Four pixels a step: the compiler leaves the plain loop scalar at this optimisation level,
        // and a picture is several megabytes per present.
        const __m128i opaque = _mm_set1_epi32(static_cast<int32_t>(kOpaque));
        for (; x + 4 <= width; x += 4) {
            const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x * 4));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x * 4), _mm_or_si128(pixels, opaque));
        }
#endif
        for (; x < width; ++x) {
            uint32_t pixel;
            std::memcpy(&pixel, in + x * 4, 4);
            pixel |= kOpaque;
            std::memcpy(out + x * 4, &pixel, 4);
        }
    }
}

}  // namespace plat
