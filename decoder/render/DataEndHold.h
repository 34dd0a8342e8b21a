// Where the timed data written into the sound ring lies, counted on without wrapping, so that the
// sound render's clock can tell the data from the silence the ring plays once the data ran out.
// Past the data the table of ring positions holds the times of an earlier lap; the clock holds at
// the data's end time there instead, and in the silence before data that came late.
//
// Threads: the render thread records writes, the clock's callers ask; one lock guards both.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>

namespace UMC {

class DataEndHold {
public:
    // Timed data (or the silence that stands for it under blue back) written at [start, end) of
    // the ring of `generation`, whose end is at `endTime`. A start past the last end leaves a gap.
    void Written(uint64_t start, uint64_t end, double endTime, uint64_t generation);
    // The time to hold at while the play cursor at `played` plays no data; none while it plays
    // data, or before any data of that ring was written.
    std::optional<double> HeldTime(uint64_t played, uint64_t generation) const;

private:
    struct Run {
        uint64_t start = 0;
        uint64_t end = 0;
        double endTime = 0.0;
    };

    mutable std::mutex m_Lock;
    bool m_bWritten = false;      // guarded by m_Lock
    uint64_t m_uiGeneration = 0;  // guarded by m_Lock
    Run m_Run;                    // the data written last without a gap; guarded by m_Lock
    std::optional<Run> m_Before;  // the run before the gap in front of m_Run; guarded by m_Lock
};

}  // namespace UMC
