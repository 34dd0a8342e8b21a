// The player's statistics under their own lock: the player's threads update them, the monitor
// thread copies them whole. The lock is taken last and held only for the copy or the update.
#pragma once

#include <mutex>

#include "PlayerStat.h"

namespace player {

class StatBlock {
public:
    template <class Change>
    void Update(Change change) {
        std::lock_guard lock(m_Lock);
        change(m_Stat);
    }
    PlayerStat Get() {
        std::lock_guard lock(m_Lock);
        return m_Stat;
    }
    void Clear() {
        std::lock_guard lock(m_Lock);
        m_Stat = PlayerStat{};
    }

private:
    std::mutex m_Lock;
    PlayerStat m_Stat;  // guarded by m_Lock
};

}  // namespace player
