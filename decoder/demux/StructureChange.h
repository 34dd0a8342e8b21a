// A live stream whose program (PAT or PMT) or picture size changed, as the demuxing thread or the
// player's video thread found it: the pipeline built for the old structure cannot play the new
// one and is built anew from where the new data begins. That place is a position of the stream's
// reader (the start of the last PAT before the change), known when the demuxer found the change.
#pragma once

#include <cstdint>
#include <mutex>

#include "Event.h"

namespace UMC {

class StructureChange {
public:
    static constexpr uint64_t kUnknownStart = ~uint64_t{0};

    // The first mark stands until Clear: the earliest change is where the new data begins.
    void Mark(uint64_t start = kUnknownStart);
    bool IsMarked() const { return m_Marked.isSet(); }
    // True when marked within `ms`.
    bool WaitMarked(uint32_t ms) { return m_Marked.wait(ms); }
    // Where the new data begins in the reader; kUnknownStart when not known or not marked.
    uint64_t Start() const;
    void Clear();

private:
    mutable std::mutex m_Lock;  // guards the start and orders it before the event
    plat::Event m_Marked;
    uint64_t m_uStart = kUnknownStart;
};

}  // namespace UMC
