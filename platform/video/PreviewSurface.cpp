// The process-wide registry of preview surfaces by window handle, and the copy surfaces make.
#include "PreviewSurface.h"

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
        const auto* in = reinterpret_cast<const uint32_t*>(src + static_cast<size_t>(y) * srcPitch);
        auto* out = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * dstPitch);
        for (int32_t x = 0; x < width; ++x) out[x] = in[x] | kOpaque;
    }
}

}  // namespace plat
