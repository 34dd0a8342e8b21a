// The process-wide registry of preview surfaces by window handle.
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

}  // namespace plat
