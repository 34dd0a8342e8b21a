// libavcodec's and libavformat's own messages go through the platform log rather than straight to
// stderr: they obey the level chosen there (PLAT_LOG_LEVEL, a tool's --log), and a stream that makes
// a decoder complain on every packet (a damaged tape) cannot flood it.
//
// libav calls ERROR what it met in the data and went past (a damaged block, a packet without a
// picture): to this system that is a warning, since playing goes on. Only its FATAL and PANIC are
// errors; its WARNING is info, its INFO debug, and what it says more verbosely is not logged.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

#include "Clock.h"
#include "Log.h"

namespace UMC {

// At most `perSecond` lines in each second of the clock; the lines held back are counted, and the
// next line let through says how many there were.
class AvLogLimiter {
public:
    AvLogLimiter(const plat::Clock& clock, uint32_t perSecond);

    struct Admission {
        bool pass = false;
        uint64_t heldBack = 0;  // lines held back since the last one let through (when it passes)
    };
    Admission Admit();

private:
    const plat::Clock& m_Clock;
    const uint32_t m_PerSecond;
    std::mutex m_Mutex;
    std::optional<uint32_t> m_WindowStartMs;  // guarded by m_Mutex
    uint32_t m_InWindow = 0;                  // guarded by m_Mutex
    uint64_t m_HeldBack = 0;                  // guarded by m_Mutex
};

// The platform level of a libav level; nothing for what is not logged.
std::optional<plat::LogLevel> PlatformLevelOfAv(int avLevel);

// Hands libav's messages to the platform log from now on, as whole lines under the component
// "libav", limited to a few lines a second; idempotent. Undone by RestoreAvLog (a library that
// installed it and is unloaded must not leave libav calling into it).
void RouteAvLogToPlatformLog();
void RestoreAvLog();

}  // namespace UMC
