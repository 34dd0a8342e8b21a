// The least a live stream had waiting over the monitor's last second. The capture side pushes a
// portion every 200 ms, so one round's figure swings by a whole portion with the moment it is
// taken; the floor between pushes says how far the preview is behind whatever that moment.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace decoder {

class BacklogFloor {
public:
    static constexpr size_t kRounds = 10;  // one second of 100 ms rounds: five pushes

    void Add(uint64_t waiting);
    // The least of the rounds added since the last Reset (at most kRounds of them); 0 before any.
    uint64_t Floor() const;
    void Reset() { m_Count = 0; }

private:
    std::array<uint64_t, kRounds> m_Rounds{};
    size_t m_Next = 0;
    size_t m_Count = 0;
};

}  // namespace decoder
