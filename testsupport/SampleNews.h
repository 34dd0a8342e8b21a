// A test consumer's wait for a splitter's next sample. The splitter's news of a sample on the track
// wakes it at once; rounds that bring no news (empty samples, the end of a stream) end it after a
// short bound, and a splitter that gives no news at all is asked again after a brief pause.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

#include "Splitter.h"

namespace testsupport {

inline void AwaitSampleNews(UMC::Splitter& splitter, uint32_t track) {
    constexpr uint32_t kNewsWaitMs = 2;
    if (splitter.WaitForSample(track, kNewsWaitMs) == UMC::UMC_ERR_NOT_IMPLEMENTED)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}

}  // namespace testsupport
