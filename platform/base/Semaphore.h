// Counting semaphore with timed acquire and reset.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "PlatformExport.h"

namespace plat {

class PLAT_BASE_API Semaphore {
public:
    explicit Semaphore(int64_t initial = 0, int64_t maximum = INT64_MAX);
    void release(int64_t count = 1);  // never exceeds the maximum
    bool acquire(uint32_t ms);        // false on time-out
    void reset();                     // count back to 0
    int64_t count() const;

private:
    mutable std::mutex m_Mutex;
    std::condition_variable m_Cond;
    int64_t m_Count;
    int64_t m_Max;
};

}  // namespace plat
