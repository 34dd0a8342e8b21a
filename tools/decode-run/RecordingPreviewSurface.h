// The in-memory preview surface decode-run registers for its preview window: it keeps the last
// picture as the memory surface does, and notes when each present came and whether it showed a
// picture or only black (blue back, a hidden surface), so a run can tell the pictures' times.
//
// Threads: present() runs on the library's render threads; the readers may run on any thread.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "Clock.h"
#include "MemoryPreviewSurface.h"

namespace decoderun {

class RecordingPreviewSurface : public plat::MemoryPreviewSurface {
public:
    struct Present {
        int64_t ns;    // clock nanoseconds
        bool picture;  // false: every pixel was black
    };

    RecordingPreviewSurface(plat::Rect rect, const plat::Clock& clock);

    void present(const uint8_t* rgb32, int32_t width, int32_t height, size_t pitch) override;
    std::vector<Present> presents() const;

private:
    const plat::Clock& m_Clock;
    mutable std::mutex m_LogMutex;
    std::vector<Present> m_Presents;  // guarded by m_LogMutex
};

}  // namespace decoderun
