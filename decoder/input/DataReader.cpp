// The blocking read of the reader family: ReadData tried again until data arrives, the reader is
// stopped or, with the invalid-break flag, data has been missing too long.
#include "DataReader.h"

namespace UMC {

namespace {
// Counted tries between two looks at the clock while the invalid-break flag is set.
constexpr uint32_t kTriesBetweenChecks = 10'001;
constexpr uint32_t kInvalidBreakMs = 2000;
// The longest wait for the reader's news between two tries: a reader that is never pushed into
// brings none, and the invalid-break flag may be set while the wait goes on.
constexpr uint32_t kNewsWaitMs = 50;
}  // namespace

Status DataReader::ReadWithRetry(DataReader* reader, void* dst, uint32_t* len, const plat::Clock& clock,
                                 const std::function<void()>& yield) {
    return RetryRead(reader, &DataReader::ReadData, dst, len, clock, yield);
}

Status DataReader::ReadWholeWithRetry(DataReader* reader, void* dst, uint32_t* len,
                                      const plat::Clock& clock) {
    return RetryRead(reader, &DataReader::ReadWhole, dst, len, clock, {});
}

Status DataReader::RetryRead(DataReader* reader, Status (DataReader::*read)(void*, uint32_t*), void* dst,
                             uint32_t* len, const plat::Clock& clock, const std::function<void()>& yield) {
    if (!reader || !len) return UMC_ERR_NULL_PTR;
    const uint32_t wanted = *len;
    const uint32_t startMs = clock.milliseconds();
    uint32_t tries = 0;
    // A wait that ran its bound without news is as good as the counted tries: nothing came.
    bool quiet = false;
    for (;;) {
        *len = wanted;
        const Status result = (reader->*read)(dst, len);
        if (reader->GetInvalidBreak() && (tries++ >= kTriesBetweenChecks || quiet)) {
            // Modulo 2^32: the millisecond count wraps.
            const uint32_t waitedMs = clock.milliseconds() - startMs;
            if (result == UMC_ERR_NOT_ENOUGH_DATA && waitedMs > kInvalidBreakMs) return result;
            tries = 0;
        }
        if (result != UMC_ERR_NOT_ENOUGH_DATA || reader->IsStopped()) return result;
        // The reader's news (a push, a reset, a close, a stop) ends the wait.
        if (yield)
            yield();
        else
            quiet = !reader->WaitForData(kNewsWaitMs);
    }
}

}  // namespace UMC
