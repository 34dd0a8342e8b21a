// What the sample and linear buffers share: a contiguous byte ring, the lock that guards its
// bookkeeping, the lent input room and output data, the end mark, and the rules of locking and
// unlocking. The derived buffers keep their own records of what was committed (whole samples, or
// times of pieces of a byte stream). One producer thread and one consumer thread may work at the
// same time; Init, Reset and Close need both to be idle.
#pragma once

#include <mutex>

#include "ContiguousByteRing.h"
#include "MediaBuffer.h"

namespace UMC {

class RingMediaBuffer : public MediaBuffer {
    UMC_CLASS_IDENTITY(RingMediaBuffer, MediaBuffer)
public:
    ~RingMediaBuffer() override = default;

    // UMC_ERR_NULL_PTR without params, UMC_ERR_INIT for a size or count of 0, UMC_ERR_ALLOC.
    Status Init(MediaBufferParams* params) override;
    Status Close() override;
    // UMC_ERR_NOT_ENOUGH_BUFFER when full, UMC_ERR_END_OF_STREAM after the end mark.
    Status LockInputBuffer(MediaData* in) override;
    // The record's data must start where the lent room starts (UMC_ERR_FAILED otherwise, nothing
    // committed).
    Status UnLockInputBuffer(MediaData* in, Status streamStatus = UMC_OK) override;
    Status LockOutputBuffer(MediaData* out) override;
    Status UnLockOutputBuffer(MediaData* out, OutputUnlock use = OutputUnlock::Consume) override;
    Status Reset() override;

protected:
    RingMediaBuffer() = default;

    // The hooks below run with m_lock held.
    // Ring bytes and record count for the sizes asked for.
    virtual size_t RingBytes(size_t sampleSize, size_t count) const = 0;
    virtual void AllocateRecords(size_t count) = 0;
    virtual void ClearRecords() = 0;
    // Room of at least `minimum` bytes (size 0: full).
    virtual ContiguousByteRing::Region FindInputRoom(size_t minimum) = 0;
    // Commits `size` bytes written at the start of `room` with the record's times (or, for an
    // end mark without bytes, nothing).
    virtual Status CommitInput(const MediaData& in, ContiguousByteRing::Region room, size_t size,
                               bool endMark) = 0;
    // The data to lend the consumer (false: nothing to lend), with its times, frame type and
    // byte position.
    virtual bool NextOutput(SplMediaData& out, ContiguousByteRing::Region& data) = 0;
    // The consumer used `consumed` bytes of the lent data.
    virtual void ReleaseOutput(ContiguousByteRing::Region data, size_t consumed) = 0;

    // Room of at least max(preferred input size, bytes), for producers that know a sample's size.
    Status LockInputRoom(MediaData* in, size_t bytes);

    std::mutex m_lock;
    // Guarded by m_lock: the ring's bookkeeping (its bytes belong to the side that holds them),
    // the derived records, the lock states and the end mark.
    ContiguousByteRing m_ring;
    size_t m_inputSize = 0;  // the preferred input size

private:
    bool m_inputLocked = false;
    ContiguousByteRing::Region m_inputRoom;
    bool m_outputLocked = false;
    ContiguousByteRing::Region m_outputData;
    bool m_ended = false;
};

}  // namespace UMC
