// The in-memory preview surface with a wait for presents: a test sleeps until the renderer has
// shown the pictures it expects instead of asking again and again.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "MemoryPreviewSurface.h"

namespace testsupport {

class SignallingPreviewSurface : public plat::MemoryPreviewSurface {
public:
    using MemoryPreviewSurface::MemoryPreviewSurface;

    void present(const uint8_t* rgb32, int32_t width, int32_t height, size_t pitch) override {
        MemoryPreviewSurface::present(rgb32, width, height, pitch);
        {
            std::lock_guard lock(m_Mutex);
            ++m_Presents;
        }
        m_Presented.notify_all();
    }

    // Waits until `n` presents were made in all; false when they were not within the bound.
    bool waitForPresents(int n, std::chrono::seconds bound = std::chrono::seconds(60)) {
        std::unique_lock lock(m_Mutex);
        return m_Presented.wait_for(lock, bound, [&] { return m_Presents >= n; });
    }

private:
    std::mutex m_Mutex;
    std::condition_variable m_Presented;
    int m_Presents = 0;  // guarded by m_Mutex
};

}  // namespace testsupport
