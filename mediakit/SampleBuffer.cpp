#include "SampleBuffer.h"

#include <algorithm>

#include "BufferSpans.h"

namespace UMC {

SampleBuffer::~SampleBuffer() { SampleBuffer::Close(); }

Status SampleBuffer::Init(MediaBufferParams* params)
{
    BufferSizes sizes;
    if (Status status = ReadBufferParams(params, sizes); status != UMC_OK)
        return status;
    Close();
    std::lock_guard guard(m_lock);
    // One sample more than asked for: the tail skipped at the wrap is never larger than one sample.
    if (!m_ring.Allocate(sizes.sample * (sizes.count + 1)))
        return UMC_ERR_ALLOC;
    m_records.assign(sizes.count, SampleRecord{});
    m_inputSize = sizes.sample;
    return UMC_OK;
}

Status SampleBuffer::Close()
{
    std::lock_guard guard(m_lock);
    m_ring.Free();
    m_records.clear();
    m_first = m_count = m_inputSize = 0;
    m_inputLocked = m_outputLocked = m_ended = false;
    return UMC_OK;
}

Status SampleBuffer::LockInputBuffer(MediaData* in)
{
    if (!in)
        return UMC_ERR_NULL_PTR;
    std::lock_guard guard(m_lock);
    if (m_records.empty())
        return UMC_ERR_NOT_INITIALIZED;
    if (m_ended)
        return UMC_ERR_END_OF_STREAM;
    if (m_count == m_records.size())
        return UMC_ERR_NOT_ENOUGH_BUFFER;
    ContiguousByteRing::Region region = m_ring.FreeRegion(m_inputSize);
    if (region.size == 0)
        return UMC_ERR_NOT_ENOUGH_BUFFER;
    m_inputRegion = region;
    m_inputLocked = true;
    LendRegion(*in, m_ring.Base(), region);
    return UMC_OK;
}

Status SampleBuffer::UnLockInputBuffer(MediaData* in, Status streamStatus)
{
    std::lock_guard guard(m_lock);
    if (m_records.empty())
        return UMC_ERR_NOT_INITIALIZED;
    const bool endMark = streamStatus == UMC_ERR_END_OF_STREAM;
    if (!in) {
        if (!endMark)
            return UMC_ERR_NULL_PTR;
        m_inputLocked = false;
        m_ended = true;
        return UMC_OK;
    }
    if (!m_inputLocked)
        return m_ended ? UMC_ERR_END_OF_STREAM : UMC_ERR_FAILED;
    m_inputLocked = false;
    size_t size = 0;
    if (!WrittenBytes(*in, m_ring.Base(), m_inputRegion, size))
        return UMC_ERR_FAILED;
    // The end mark alone (no bytes) adds no empty sample.
    if (!(endMark && size == 0)) {
        if (!m_ring.Commit(m_inputRegion.offset, size))
            return UMC_ERR_FAILED;
        SampleRecord& record = m_records[(m_first + m_count) % m_records.size()];
        record = {m_inputRegion.offset, size, kTimeUnknown, kTimeUnknown, in->GetFrameType()};
        in->GetTime(record.start, record.end);
        ++m_count;
    }
    m_ended = m_ended || endMark;
    return UMC_OK;
}

Status SampleBuffer::LockOutputBuffer(MediaData* out)
{
    if (!out)
        return UMC_ERR_NULL_PTR;
    std::lock_guard guard(m_lock);
    if (m_records.empty())
        return UMC_ERR_NOT_INITIALIZED;
    if (m_count == 0)
        return m_ended ? UMC_ERR_END_OF_STREAM : UMC_ERR_NOT_ENOUGH_DATA;
    const SampleRecord& record = m_records[m_first];
    LendData(*out, m_ring.Base(), {record.offset, record.size});
    out->SetTime(record.start, record.end);
    out->SetFrameType(record.frameType);
    m_outputLocked = true;
    return UMC_OK;
}

Status SampleBuffer::UnLockOutputBuffer(MediaData* out, OutputUnlock use)
{
    std::lock_guard guard(m_lock);
    if (m_records.empty())
        return UMC_ERR_NOT_INITIALIZED;
    if (!m_outputLocked || m_count == 0)
        return UMC_ERR_FAILED;
    m_outputLocked = false;
    if (use == OutputUnlock::Keep)
        return UMC_OK;
    if (!out)
        return UMC_ERR_NULL_PTR;
    SampleRecord& record = m_records[m_first];
    size_t consumed = 0;
    if (!ConsumedBytes(*out, m_ring.Base(), {record.offset, record.size}, consumed))
        return UMC_ERR_FAILED;
    if (consumed < record.size) {
        // The rest stays the next sample, its times still those of the sample.
        m_ring.Release(consumed);
        record.offset += consumed;
        record.size -= consumed;
        return UMC_OK;
    }
    m_ring.Release(record.size);
    m_first = (m_first + 1) % m_records.size();
    --m_count;
    return UMC_OK;
}

Status SampleBuffer::Reset()
{
    std::lock_guard guard(m_lock);
    m_ring.Clear();
    m_first = m_count = 0;
    m_inputLocked = m_outputLocked = m_ended = false;
    return UMC_OK;
}

} // namespace UMC
