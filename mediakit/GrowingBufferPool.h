// Reference-counted buffers that come back for reuse once their last reference is released, so a
// stream of pictures or packets of like size allocates only while earlier ones are still held. The
// pool's buffers are all of one size, which grows (new buffers; those in use are freed when
// released) when a larger one is asked for. Buffers are not zero-filled: their users write them
// whole.
//
// One thread uses a pool; references to its buffers may be released on any thread.
#pragma once

#include <cstddef>
#include <memory>

extern "C" {
#include <libavutil/buffer.h>
}

namespace UMC {

class GrowingBufferPool {
public:
    // A buffer of at least `size` bytes with one reference (the caller's); null when memory is short.
    AVBufferRef* Get(size_t size);

private:
    struct Uninit {
        void operator()(AVBufferPool* p) const { av_buffer_pool_uninit(&p); }
    };
    std::unique_ptr<AVBufferPool, Uninit> m_pool;
    size_t m_size = 0;  // of every buffer of m_pool
};

}  // namespace UMC
