// The pending screenshot of a video render: an API thread asks for one, the drawing thread takes
// it at its next draw. Path and pending state change together under one lock, so a draw never sees
// a half-written path.
#pragma once

#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace UMC {

class VideoScreenshotRequest {
public:
    // UTF-16 units of a path, terminator included.
    static constexpr size_t kPathCapacity = 260;

    // False (and nothing asked) when the path leaves no room for its terminator.
    bool Request(std::u16string_view path) {
        if (path.size() >= kPathCapacity) return false;
        std::lock_guard lock(m_Mutex);
        m_Path.assign(path);
        m_bPending = true;
        return true;
    }

    // The pending path, which is then no longer pending.
    std::optional<std::u16string> Take() {
        std::lock_guard lock(m_Mutex);
        if (!m_bPending) return std::nullopt;
        m_bPending = false;
        return std::move(m_Path);
    }

    bool IsPending() const {
        std::lock_guard lock(m_Mutex);
        return m_bPending;
    }

private:
    mutable std::mutex m_Mutex;
    bool m_bPending = false;  // guarded by m_Mutex
    std::u16string m_Path;    // guarded by m_Mutex
};

}  // namespace UMC
