// The raw splitters' look-ahead into their input during discovery: a window of the next
// 288,000 bytes from a remembered position, and skipping forward. Every reader call is made
// under the splitter's reader lock.
#pragma once

#include <cstdint>
#include <mutex>

#include "Clock.h"
#include "DataReader.h"

namespace UMC {

class SourceCursor {
public:
    static constexpr uint32_t kWindowBytes = 288000;

    void Attach(DataReader* reader, std::mutex* readerLock, const plat::Clock* clock);
    void Detach() { Attach(nullptr, nullptr, nullptr); }

    // The window at the cursor into buffer (kWindowBytes long). A reader that supplies fewer
    // bytes fails the peek (UMC_ERR_NOT_ENOUGH_DATA when it said nothing worse).
    Status PeekWindow(uint8_t* buffer);
    // Consumes n bytes at the cursor (read into buffer, at least n bytes long).
    Status SkipBytes(uint8_t* buffer, uint32_t n);
    uint64_t Position() const { return m_position; }

private:
    DataReader* m_pReader = nullptr;
    std::mutex* m_pReaderLock = nullptr;
    const plat::Clock* m_pClock = nullptr;
    uint64_t m_position = 0;
};

}  // namespace UMC
