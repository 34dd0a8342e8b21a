// The free-space guard: asks for the space left in the recording files' folder and posts it to
// the program. It only checks and tells; the recorder decides what a full disk stops.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "CaptureNotifier.h"

namespace capture {

class FreeSpaceGuard {
public:
    using FreeBytes = std::function<std::optional<uint64_t>(const std::string& utf8Folder)>;
    enum class Verdict { Enough, Full, Unknown };

    FreeSpaceGuard(CaptureNotifier& notifier, FreeBytes freeBytes, uint64_t limit)
        : m_Notifier(notifier), m_FreeBytes(std::move(freeBytes)), m_Limit(limit) {}

    // Posts CAPN_DISK_FULL_MB at or below the limit, else CAPN_DISK_FREE_MB; a failed query
    // posts nothing and is logged once until a query answers again. Any thread.
    Verdict Check(const std::u16string& folder);
    uint64_t Limit() const { return m_Limit.load(); }
    void SetLimit(uint64_t bytes) { m_Limit.store(bytes); }

private:
    CaptureNotifier& m_Notifier;
    const FreeBytes m_FreeBytes;
    std::atomic<uint64_t> m_Limit;
    std::atomic<bool> m_QueryFailing{false};
};

}  // namespace capture
