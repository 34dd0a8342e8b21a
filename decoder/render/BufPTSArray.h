// The time table of the sound render: which presentation time each byte range of the sound ring
// holds. Entries stay sorted by position and do not overlap; a newer entry written over an older
// one trims it.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "UmcStatus.h"

namespace UMC {

class BufPTSArray {
public:
    struct sPtsEntry {
        double dPts;     // seconds
        uint32_t uiPos;  // byte offset in the ring
        uint32_t uiLen;  // bytes
        bool operator==(const sPtsEntry&) const = default;
    };

    // Drops every entry and stores the seconds per byte.
    Status Init(double secondsPerByte);
    void SetNorm(double secondsPerByte);
    // Records `length` bytes at `position` with the time of their first byte. An entry at that
    // position with that time grows or shrinks to the length; otherwise a new entry goes in.
    Status Add(uint32_t position, uint32_t length, double time);
    // The time of the byte at `position`: the entry that holds or precedes it (its time, plus the
    // bytes into it when it holds it); -1 when the table is empty.
    double GetTime(uint32_t position) const;

    std::vector<sPtsEntry> Entries() const;

private:
    void Normalize();  // under m_Lock

    mutable std::mutex m_Lock;
    std::vector<sPtsEntry> m_Entries;  // guarded by m_Lock
    double m_dNorm = 1.0;              // seconds per byte; 1.0 = not set; guarded by m_Lock
};

}  // namespace UMC
