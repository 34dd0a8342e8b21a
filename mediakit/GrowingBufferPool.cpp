#include "GrowingBufferPool.h"

#include <climits>

namespace UMC {
namespace {

// Sizes grow in steps, so that pictures that vary a little in size do not renew the pool each time.
constexpr size_t kSizeStep = 64 * 1024;

}  // namespace

AVBufferRef* GrowingBufferPool::Get(size_t size) {
    if (size == 0 || size > static_cast<size_t>(INT_MAX) - kSizeStep) return nullptr;
    if (!m_pool || size > m_size) {
        const size_t rounded = (size + kSizeStep - 1) / kSizeStep * kSizeStep;
        m_pool.reset(av_buffer_pool_init(rounded, av_buffer_alloc));
        m_size = m_pool ? rounded : 0;
        if (!m_pool) return nullptr;
    }
    return av_buffer_pool_get(m_pool.get());
}

}  // namespace UMC
