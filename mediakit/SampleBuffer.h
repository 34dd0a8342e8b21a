// A queue of whole samples: each sample the producer commits keeps its bytes together in a byte ring
// and has its own record (times, frame type), so that the consumer gets exactly the samples that were
// put in, in order, in place. One producer thread and one consumer thread may work at the same time;
// Reset and Close need both to be idle.
#pragma once

#include <mutex>
#include <vector>

#include "ContiguousByteRing.h"
#include "MediaBuffer.h"

namespace UMC {

class SampleBuffer : public MediaBuffer {
    UMC_CLASS_IDENTITY(SampleBuffer, MediaBuffer)
public:
    SampleBuffer() = default;
    ~SampleBuffer() override;
    SampleBuffer(const SampleBuffer&) = delete;
    SampleBuffer& operator=(const SampleBuffer&) = delete;

    // Room for numberOfFrames samples of up to max(input size, output size) bytes each.
    // UMC_ERR_NULL_PTR without params, UMC_ERR_INIT for a size or count of 0, UMC_ERR_ALLOC
    // without memory.
    Status Init(MediaBufferParams* params) override;
    Status Close() override;

    // Room for one sample of the preferred input size (the record's buffer may be larger).
    // UMC_ERR_NOT_ENOUGH_BUFFER when every record is taken or no such room is free.
    Status LockInputBuffer(MediaData* in) override;
    // The record's data must start where the lent room starts (UMC_ERR_FAILED otherwise, nothing
    // committed); its times and frame type go with the sample.
    Status UnLockInputBuffer(MediaData* in, Status streamStatus = UMC_OK) override;
    // The oldest sample with its times and frame type. Locking again before unlocking gives the
    // same sample.
    Status LockOutputBuffer(MediaData* out) override;
    Status UnLockOutputBuffer(MediaData* out, OutputUnlock use = OutputUnlock::Consume) override;
    Status Reset() override;

private:
    struct SampleRecord {
        size_t offset = 0;
        size_t size = 0;
        double start = kTimeUnknown;
        double end = kTimeUnknown;
        FrameType frameType = NONE_PICTURE;
    };

    std::mutex m_lock;
    // Guarded by m_lock: the ring's bookkeeping (its bytes belong to the side that holds them),
    // the sample records, the lock flags and the end mark.
    ContiguousByteRing m_ring;
    std::vector<SampleRecord> m_records; // a ring of m_records.size() entries
    size_t m_first = 0;
    size_t m_count = 0;
    size_t m_inputSize = 0;
    bool m_inputLocked = false;
    ContiguousByteRing::Region m_inputRegion;
    bool m_outputLocked = false;
    bool m_ended = false;
};

} // namespace UMC
