// A byte stream between one producer thread and one consumer thread: the producer commits pieces
// of any size, the consumer takes the bytes in any amounts, in place. A piece committed with a
// start time keeps it: the consumer's data then stops before the next timed piece, so that the
// time it gets is always the time of its first byte (unknown when that byte starts no timed
// piece). Reset and Close need both sides to be idle.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "ContiguousByteRing.h"
#include "MediaBuffer.h"

namespace UMC {

class LinearBuffer : public MediaBuffer {
    UMC_CLASS_IDENTITY(LinearBuffer, MediaBuffer)
public:
    LinearBuffer() = default;
    ~LinearBuffer() override;
    LinearBuffer(const LinearBuffer&) = delete;
    LinearBuffer& operator=(const LinearBuffer&) = delete;

    // numberOfFrames x max(input size, output size) bytes, and as many timed pieces.
    // UMC_ERR_NULL_PTR without params, UMC_ERR_INIT for a size or count of 0, UMC_ERR_ALLOC.
    Status Init(MediaBufferParams* params) override;
    Status Close() override;

    // The free bytes that lie together: at least the preferred input size when that much lies
    // together, else whatever does. UMC_ERR_NOT_ENOUGH_BUFFER when no byte is free or every time
    // record is taken.
    Status LockInputBuffer(MediaData* in) override;
    // The record's data must start where the lent room starts (UMC_ERR_FAILED otherwise).
    Status UnLockInputBuffer(MediaData* in, Status streamStatus = UMC_OK) override;
    Status LockOutputBuffer(MediaData* out) override;
    Status UnLockOutputBuffer(MediaData* out, OutputUnlock use = OutputUnlock::Consume) override;
    Status Reset() override;

private:
    struct TimeRecord {
        uint64_t position = 0; // stream byte where the timed piece starts
        double start = kTimeUnknown;
        double end = kTimeUnknown;
    };

    void DropPassedTimes();

    std::mutex m_lock;
    // Guarded by m_lock: the ring's bookkeeping (its bytes belong to the side that holds them),
    // the time records, the stream positions, the lock flags and the end mark.
    ContiguousByteRing m_ring;
    std::vector<TimeRecord> m_times; // a ring of m_times.size() entries
    size_t m_firstTime = 0;
    size_t m_timeCount = 0;
    uint64_t m_written = 0; // stream bytes committed
    uint64_t m_read = 0;    // stream bytes consumed
    size_t m_inputSize = 0;
    bool m_inputLocked = false;
    ContiguousByteRing::Region m_inputRegion;
    bool m_outputLocked = false;
    ContiguousByteRing::Region m_outputRegion;
    bool m_ended = false;
};

} // namespace UMC
