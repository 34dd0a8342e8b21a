// A video driver table for ring tests: it creates as many buffers as asked (with gaps where asked),
// keeps count of live buffers and draws, and can refuse locks.
#pragma once

#include <array>
#include <atomic>
#include <set>
#include <vector>

#include "UnifiedVideoRender.h"
#include "VideoRenderSteps.h"

namespace UMC::test {

struct FakeVideoDriver {
    static constexpr int32_t kWidth = 16;
    static constexpr int32_t kHeight = 8;
    static constexpr int32_t kPitch = kWidth * 4 + 32;  // not width x 4: the reported one must be used

    // Which of the eight buffers CreateBuffers makes.
    std::array<bool, 8> create{true, true, true, true, true, true, true, true};
    bool refuseLocks = false;
    std::set<void*> live;
    std::atomic<int> draws{0};
    std::atomic<int> blackDraws{0};
    std::array<std::vector<uint8_t>, 8> memory;

    static FakeVideoDriver*& Current() {
        static FakeVideoDriver* current = nullptr;
        return current;
    }

    static Status CreateBuffers(VideoDriver* driver, int32_t, int32_t maxCount, void** surfaces, void** aux,
                                int32_t, const VideoDrvBlock*) {
        FakeVideoDriver& self = *Current();
        driver->memoryType = VIDEO_DRV_DRIVER_SURFACES;
        for (int32_t i = 0; i < maxCount; ++i) {
            surfaces[i] = aux[i] = nullptr;
            if (!self.create[static_cast<size_t>(i)]) continue;
            self.memory[static_cast<size_t>(i)].assign(kPitch * kHeight, 0);
            surfaces[i] = self.memory[static_cast<size_t>(i)].data();
            self.live.insert(surfaces[i]);
        }
        return UMC_OK;
    }
    static void FreeBuffers(VideoDriver*, int32_t count, void** surfaces, void** aux) {
        for (int32_t i = 0; i < count; ++i) {
            Current()->live.erase(surfaces[i]);
            surfaces[i] = aux[i] = nullptr;
        }
    }
    static Status LockSurface(VideoDriver*, void* surface, VideoDrvLockInfo* info) {
        if (Current()->refuseLocks) return UMC_OK;  // pitch stays 0
        info->pixels = surface;
        info->pitch = kPitch;
        return UMC_OK;
    }
    static Status RenderFrame(VideoDriver* driver, void*, void*, const VideoDrvRect*) {
        ++Current()->draws;
        if (driver->blueBack == 1) ++Current()->blackDraws;
        return UMC_OK;
    }

    FakeVideoDriver() {
        Current() = this;
        spec.name = u"fake";
        spec.memoryTypes = VIDEO_DRV_DRIVER_SURFACES;
        spec.CreateBuffers = CreateBuffers;
        spec.FreeBuffers = FreeBuffers;
        spec.LockSurface = LockSurface;
        spec.RenderFrame = RenderFrame;
    }
    ~FakeVideoDriver() { Current() = nullptr; }

    VideoDrvSpec spec;
};

// The Unified render on the fake driver, with a look at its semaphores.
class ProbedVideoRender : public UnifiedVideoRender {
public:
    Status InitOn(const FakeVideoDriver& driver, RenderRect display = {0, 0, 640, 480}) {
        UnifiedVideoRenderParams params;
        params.color_format = RGB32;
        params.width = FakeVideoDriver::kWidth;
        params.height = FakeVideoDriver::kHeight;
        params.disp = params.range = display;
        params.pDrvSpec = &driver.spec;
        m_OutDataTemplate.Init(FakeVideoDriver::kWidth, FakeVideoDriver::kHeight, RGB32);
        return Init(&params);
    }
    // A ring of four buffers whose two credits are spent on frames at 0 and 0.04 s.
    ::testing::AssertionResult InitFullRingOfFour(FakeVideoDriver& driver) {
        driver.create = {true, true, true, true, false, false, false, false};
        if (InitOn(driver) != UMC_OK || Produce(*this, 0.0) != UMC_OK || Produce(*this, 0.04) != UMC_OK ||
            FreeCredits() != 0)
            return ::testing::AssertionFailure() << "the ring of four did not fill";
        return ::testing::AssertionSuccess();
    }
    int64_t FreeCredits() {
        std::lock_guard ring(m_RingLock);
        return m_pFreeSemaphore ? m_pFreeSemaphore->count() : -1;
    }
    int64_t FilledCount() {
        std::lock_guard ring(m_RingLock);
        return m_pFilledSemaphore ? m_pFilledSemaphore->count() : -1;
    }
    // How many hold the semaphores: above 1 while someone waits on them (or is about to).
    long FreeSemaphoreUsers() {
        std::lock_guard ring(m_RingLock);
        return m_pFreeSemaphore.use_count();
    }
    long FilledSemaphoreUsers() {
        std::lock_guard ring(m_RingLock);
        return m_pFilledSemaphore.use_count();
    }
};

}  // namespace UMC::test
