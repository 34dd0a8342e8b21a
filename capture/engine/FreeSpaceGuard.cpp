// Free space of the recording folder, posted to the program.
#include "FreeSpaceGuard.h"

#include "Log.h"
#include "Utf16.h"

namespace capture {

// Reports the free space of the recording folder, as asked through m_FreeBytes, against the limit
// in bytes.
FreeSpaceGuard::Verdict FreeSpaceGuard::Check(const std::u16string& folder) {
    const std::string utf8Folder = plat::toUtf8(folder);
    const std::optional<uint64_t> available = m_FreeBytes(utf8Folder);
    if (!available) {
        // The exchange returns the earlier flag, so only the first failure of a run is logged; the
        // store below arms the log again once a query answers.
        if (!m_QueryFailing.exchange(true))
            plat::log(plat::LogLevel::Warn, "capture",
                      "free space of %s cannot be queried; recording goes on", utf8Folder.c_str());
        return Verdict::Unknown;
    }
    m_QueryFailing.store(false);
    const auto megabytes = static_cast<int32_t>(static_cast<uint32_t>(*available >> 20));
    // Equal to the limit counts as full; with a limit of 0 only a disk with no byte left is full.
    if (*available <= m_Limit.load()) {
        m_Notifier.postStatus(CAPN_DISK_FULL_MB, megabytes);
        return Verdict::Full;
    }
    m_Notifier.postStatus(CAPN_DISK_FREE_MB, megabytes);
    return Verdict::Enough;
}

}  // namespace capture
