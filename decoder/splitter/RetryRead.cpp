/*
 * Loops on ReadData until it returns anything but UMC_ERR_NOT_ENOUGH_DATA or a stop flag is set.
 */
#include "RetryRead.h"

#include <thread>

namespace UMC {

Status RetryRead(DataReader& reader, void* dst, uint32_t* len, const plat::Clock& clock,
                 const std::atomic<bool>* stop)
{
    const uint32_t wanted = *len;
    const uint32_t started = clock.milliseconds();
    for (;;) {
        *len = wanted;
        const Status status = reader.ReadData(dst, len);
        if (status != UMC_ERR_NOT_ENOUGH_DATA || reader.IsStopped() || (stop && stop->load()))
            return status;
        if (reader.GetInvalidBreak() && static_cast<uint32_t>(clock.milliseconds() - started) > kInvalidBreakMs)
            return status;
        std::this_thread::yield();
    }
}

} // namespace UMC
