/*
 * A media buffer over one contiguous byte ring, with all state guarded by m_lock. A producer locks
 * room, writes into the lent region and unlocks it, and CommitInput records those bytes with their
 * times. A consumer locks the next recorded piece and, on unlocking, releases what it used. A
 * capacity of zero means not initialised. m_ended is set by an end-of-stream unlock; after that,
 * input locks fail, and an empty buffer reports end of stream.
 */
#include "RingMediaBuffer.h"

#include <algorithm>

#include "BufferSpans.h"

namespace UMC {

Status RingMediaBuffer::Init(MediaBufferParams* params) {
    BufferSizes sizes;
    // Params are read before the lock is taken or any state changes, so bad params leave the
    // buffer as it was.
    if (Status status = ReadBufferParams(params, sizes); status != UMC_OK) return status;
    std::lock_guard guard(m_lock);
    // As Close, but the ring keeps its storage when the new size is the same.
    ClearRecords();
    m_inputSize = 0;
    m_inputLocked = m_outputLocked = m_ended = false;
    if (!m_ring.Allocate(RingBytes(sizes.sample, sizes.count))) return UMC_ERR_ALLOC;
    AllocateRecords(sizes.count);
    // The preferred input size is the least room each input lock asks for.
    m_inputSize = params->m_prefInputBufferSize;
    return UMC_OK;
}

Status RingMediaBuffer::Close() {
    std::lock_guard guard(m_lock);
    m_ring.Free();
    ClearRecords();
    m_inputSize = 0;
    m_inputLocked = m_outputLocked = m_ended = false;
    return UMC_OK;
}

Status RingMediaBuffer::Reset() {
    std::lock_guard guard(m_lock);
    // Unlike Close, this keeps the storage and the preferred input size.
    m_ring.Clear();
    ClearRecords();
    m_inputLocked = m_outputLocked = m_ended = false;
    return UMC_OK;
}

Status RingMediaBuffer::LockInputBuffer(MediaData* in) { return LockInputRoom(in, 0); }

Status RingMediaBuffer::LockInputRoom(MediaData* in, size_t bytes) {
    if (!in) return UMC_ERR_NULL_PTR;
    std::lock_guard guard(m_lock);
    if (m_ring.Capacity() == 0) return UMC_ERR_NOT_INITIALIZED;
    if (m_ended) return UMC_ERR_END_OF_STREAM;
    // Asks for the larger of the preferred size and the caller's need: a preferred size of 4096
    // with 10000 asked gives 10000.
    ContiguousByteRing::Region room = FindInputRoom(std::max(m_inputSize, bytes));
    if (room.size == 0) return UMC_ERR_NOT_ENOUGH_BUFFER;
    m_inputRoom = room;
    m_inputLocked = true;
    LendRegion(*in, m_ring.Base(), room);
    return UMC_OK;
}

Status RingMediaBuffer::UnLockInputBuffer(MediaData* in, Status streamStatus) {
    std::lock_guard guard(m_lock);
    if (m_ring.Capacity() == 0) return UMC_ERR_NOT_INITIALIZED;
    const bool endMark = streamStatus == UMC_ERR_END_OF_STREAM;
    if (!in || !m_inputLocked) {
        // The end mark needs no lent room: a producer that stops marks the end however it stands.
        if (endMark) {
            m_inputLocked = false;
            m_ended = true;
            return UMC_OK;
        }
        return !in ? UMC_ERR_NULL_PTR : UMC_ERR_FAILED;
    }
    m_inputLocked = false;
    size_t size = 0;
    // The lock is released even when WrittenBytes rejects the MediaData against the lent room, and
    // then nothing is committed.
    const Status result = WrittenBytes(*in, m_ring.Base(), m_inputRoom, size)
                              ? CommitInput(*in, m_inputRoom, size, endMark)
                              : UMC_ERR_FAILED;
    // The end mark holds even when the commit failed.
    m_ended = m_ended || endMark;
    return result;
}

Status RingMediaBuffer::LockOutputBuffer(MediaData* out) {
    if (!out) return UMC_ERR_NULL_PTR;
    std::lock_guard guard(m_lock);
    if (m_ring.Capacity() == 0) return UMC_ERR_NOT_INITIALIZED;
    ContiguousByteRing::Region data;
    SplMediaData times;
    // With nothing recorded, the result is end of stream only after the end mark, and otherwise
    // not enough data.
    if (!NextOutput(times, data)) return m_ended ? UMC_ERR_END_OF_STREAM : UMC_ERR_NOT_ENOUGH_DATA;
    LendData(*out, m_ring.Base(), data);
    double start = kTimeUnknown;
    double end = kTimeUnknown;
    times.GetTime(start, end);
    out->SetTime(start, end);
    out->SetDecodingTime(times.GetDecodingTime());
    out->SetFrameType(times.GetFrameType());
    // An SplMediaData output also gets the absolute position.
    if (auto* spl = KitCast<SplMediaData>(static_cast<KitObject*>(out))) spl->SetAbsPos(times.GetAbsPos());
    m_outputData = data;
    m_outputLocked = true;
    return UMC_OK;
}

Status RingMediaBuffer::UnLockOutputBuffer(MediaData* out, OutputUnlock use) {
    std::lock_guard guard(m_lock);
    if (m_ring.Capacity() == 0) return UMC_ERR_NOT_INITIALIZED;
    if (!m_outputLocked) return UMC_ERR_FAILED;
    m_outputLocked = false;
    // Keep releases nothing from the ring and only clears the lock.
    if (use == OutputUnlock::Keep) return UMC_OK;
    if (!out) return UMC_ERR_NULL_PTR;
    size_t consumed = 0;
    // Fails, still unlocked, when ConsumedBytes cannot derive from the output what was used.
    if (!ConsumedBytes(*out, m_ring.Base(), m_outputData, consumed)) return UMC_ERR_FAILED;
    ReleaseOutput(m_outputData, consumed);
    return UMC_OK;
}

}  // namespace UMC
