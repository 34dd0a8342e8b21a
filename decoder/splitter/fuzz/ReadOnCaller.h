// The raw splitters' reading driven from the fuzz target's own thread: rounds of reading, then
// every sample of both tracks taken, until the source has nothing more for now. No thread and no
// wait, so an input costs only the work of its bytes.
#pragma once

#include <cstddef>

#include "RawSplitter.h"

namespace splitterfuzz {

// Bounds only a stream that keeps the splitter busy without end (each pass reads or takes).
constexpr size_t kRoundsPerPass = 64;
constexpr size_t kMaxPasses = 4096;

inline void ReadAndTake(UMC::RawSplitter& splitter) {
    UMC::MediaData data;
    for (size_t pass = 0; pass < kMaxPasses; ++pass) {
        const UMC::RawSplitter::CallerRead read = splitter.ReadOnCaller(kRoundsPerPass);
        for (uint32_t track = 0; track < UMC::RawSplitter::kTrackCount; ++track) {
            while (splitter.GetNextData(&data, track) == UMC::UMC_OK) {}
        }
        if (read != UMC::RawSplitter::CallerRead::Again) return;
    }
}

}  // namespace splitterfuzz
