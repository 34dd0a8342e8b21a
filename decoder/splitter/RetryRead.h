// A read that waits for data: tries again, yielding between tries, while the reader is short of
// data and neither the reader's nor the caller's stop flag is set. With the reader's invalid-break
// flag set it gives up once data has been missing for more than two seconds.
#pragma once

#include <atomic>
#include <cstdint>

#include "Clock.h"
#include "DataReader.h"

namespace UMC {

constexpr uint32_t kInvalidBreakMs = 2000;

Status RetryRead(DataReader& reader, void* dst, uint32_t* len, const plat::Clock& clock,
                 const std::atomic<bool>* stop = nullptr);

} // namespace UMC
