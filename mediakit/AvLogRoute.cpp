#include "AvLogRoute.h"

#include <cstdarg>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

namespace UMC {
namespace {

constexpr const char* kLogComponent = "libav";
constexpr uint32_t kLinesPerSecond = 10;
constexpr uint32_t kWindowMs = 1000;
constexpr size_t kLineChars = 1024;

struct AvLevelRow {
    int atMost;  // libav levels up to this one
    plat::LogLevel level;
};

constexpr AvLevelRow kAvLevels[] = {
    {AV_LOG_FATAL, plat::LogLevel::Error},
    {AV_LOG_ERROR, plat::LogLevel::Warn},
    {AV_LOG_WARNING, plat::LogLevel::Info},
    {AV_LOG_INFO, plat::LogLevel::Debug},
};

// Never freed: libav may log while static objects are destroyed at exit (a decoder closed by
// another static's destructor, before the default callback is back), after a static limiter's mutex
// would be gone.
AvLogLimiter& Limiter() {
    static AvLogLimiter* const limiter = new AvLogLimiter(plat::systemClock(), kLinesPerSecond);
    return *limiter;
}

void OnAvLog(void* context, int avLevel, const char* format, va_list args) {
    const std::optional<plat::LogLevel> level = PlatformLevelOfAv(avLevel);
    if (!level) return;
    // libav may say one line in several calls; each thread gathers its own. A line starts with the
    // name of what said it ("h264: ..."), not with its address.
    thread_local std::string pending;
    if (pending.empty() && context) {
        const AVClass* kind = *static_cast<const AVClass* const*>(context);
        if (kind && kind->item_name) pending.append(kind->item_name(context)).append(": ");
    }
    char part[kLineChars];
    int printPrefix = 0;
    av_log_format_line2(nullptr, avLevel, format, args, part, sizeof part, &printPrefix);
    pending += part;
    if (pending.empty() || pending.back() != '\n') return;
    pending.pop_back();
    const AvLogLimiter::Admission admitted = Limiter().Admit();
    if (admitted.pass) {
        if (admitted.heldBack > 0)
            plat::log(*level, kLogComponent, "(%llu more messages left out)",
                      static_cast<unsigned long long>(admitted.heldBack));
        plat::log(*level, kLogComponent, "%s", pending.c_str());
    }
    pending.clear();
}

}  // namespace

AvLogLimiter::AvLogLimiter(const plat::Clock& clock, uint32_t perSecond)
    : m_Clock(clock), m_PerSecond(perSecond) {}

AvLogLimiter::Admission AvLogLimiter::Admit() {
    const uint32_t now = m_Clock.milliseconds();
    std::lock_guard lock(m_Mutex);
    // Unsigned difference: the millisecond count's wrap does no harm.
    if (!m_WindowStartMs || now - *m_WindowStartMs >= kWindowMs) {
        m_WindowStartMs = now;
        m_InWindow = 0;
    }
    if (m_InWindow >= m_PerSecond) {
        ++m_HeldBack;
        return {};
    }
    ++m_InWindow;
    Admission admitted{true, m_HeldBack};
    m_HeldBack = 0;
    return admitted;
}

std::optional<plat::LogLevel> PlatformLevelOfAv(int avLevel) {
    for (const AvLevelRow& row : kAvLevels)
        if (avLevel <= row.atMost) return row.level;
    return std::nullopt;
}

void RouteAvLogToPlatformLog() { av_log_set_callback(OnAvLog); }

void RestoreAvLog() { av_log_set_callback(av_log_default_callback); }

}  // namespace UMC
