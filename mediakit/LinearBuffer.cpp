#include "LinearBuffer.h"

#include <algorithm>

#include "BufferSpans.h"

namespace UMC {

LinearBuffer::~LinearBuffer() { LinearBuffer::Close(); }

Status LinearBuffer::Init(MediaBufferParams* params)
{
    BufferSizes sizes;
    if (Status status = ReadBufferParams(params, sizes); status != UMC_OK)
        return status;
    Close();
    std::lock_guard guard(m_lock);
    if (!m_ring.Allocate(sizes.sample * sizes.count))
        return UMC_ERR_ALLOC;
    m_times.assign(sizes.count, TimeRecord{});
    m_inputSize = params->m_prefInputBufferSize;
    return UMC_OK;
}

Status LinearBuffer::Close()
{
    std::lock_guard guard(m_lock);
    m_ring.Free();
    m_times.clear();
    m_firstTime = m_timeCount = m_inputSize = 0;
    m_written = m_read = 0;
    m_inputLocked = m_outputLocked = m_ended = false;
    return UMC_OK;
}

Status LinearBuffer::LockInputBuffer(MediaData* in)
{
    if (!in)
        return UMC_ERR_NULL_PTR;
    std::lock_guard guard(m_lock);
    if (m_times.empty())
        return UMC_ERR_NOT_INITIALIZED;
    if (m_ended)
        return UMC_ERR_END_OF_STREAM;
    if (m_timeCount == m_times.size())
        return UMC_ERR_NOT_ENOUGH_BUFFER;
    ContiguousByteRing::Region region = m_ring.FreeRegion(m_inputSize);
    if (region.size == 0)
        region = m_ring.FreeRegion(1);
    if (region.size == 0)
        return UMC_ERR_NOT_ENOUGH_BUFFER;
    m_inputRegion = region;
    m_inputLocked = true;
    LendRegion(*in, m_ring.Base(), region);
    return UMC_OK;
}

Status LinearBuffer::UnLockInputBuffer(MediaData* in, Status streamStatus)
{
    std::lock_guard guard(m_lock);
    if (m_times.empty())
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
    if (size > 0) {
        if (!m_ring.Commit(m_inputRegion.offset, size))
            return UMC_ERR_FAILED;
        if (in->GetTime() != kTimeUnknown) {
            TimeRecord& record = m_times[(m_firstTime + m_timeCount) % m_times.size()];
            record.position = m_written;
            in->GetTime(record.start, record.end);
            ++m_timeCount;
        }
        m_written += size;
    }
    m_ended = m_ended || endMark;
    return UMC_OK;
}

void LinearBuffer::DropPassedTimes()
{
    while (m_timeCount > 0 && m_times[m_firstTime].position < m_read) {
        m_firstTime = (m_firstTime + 1) % m_times.size();
        --m_timeCount;
    }
}

Status LinearBuffer::LockOutputBuffer(MediaData* out)
{
    if (!out)
        return UMC_ERR_NULL_PTR;
    std::lock_guard guard(m_lock);
    if (m_times.empty())
        return UMC_ERR_NOT_INITIALIZED;
    ContiguousByteRing::Region data = m_ring.DataRegion();
    if (data.size == 0)
        return m_ended ? UMC_ERR_END_OF_STREAM : UMC_ERR_NOT_ENOUGH_DATA;
    DropPassedTimes();
    double start = kTimeUnknown;
    double end = kTimeUnknown;
    for (size_t i = 0; i < m_timeCount; ++i) {
        const TimeRecord& record = m_times[(m_firstTime + i) % m_times.size()];
        if (record.position == m_read) {
            start = record.start;
            end = record.end;
            continue;
        }
        // The data stops where the next timed piece begins.
        data.size = std::min<size_t>(data.size, record.position - m_read);
        break;
    }
    m_outputRegion = data;
    m_outputLocked = true;
    LendData(*out, m_ring.Base(), data);
    out->SetTime(start, end);
    return UMC_OK;
}

Status LinearBuffer::UnLockOutputBuffer(MediaData* out, OutputUnlock use)
{
    std::lock_guard guard(m_lock);
    if (m_times.empty())
        return UMC_ERR_NOT_INITIALIZED;
    if (!m_outputLocked)
        return UMC_ERR_FAILED;
    m_outputLocked = false;
    if (use == OutputUnlock::Keep)
        return UMC_OK;
    if (!out)
        return UMC_ERR_NULL_PTR;
    size_t consumed = 0;
    if (!ConsumedBytes(*out, m_ring.Base(), m_outputRegion, consumed))
        return UMC_ERR_FAILED;
    m_ring.Release(consumed);
    m_read += consumed;
    DropPassedTimes();
    return UMC_OK;
}

Status LinearBuffer::Reset()
{
    std::lock_guard guard(m_lock);
    m_ring.Clear();
    m_firstTime = m_timeCount = 0;
    m_written = m_read = 0;
    m_inputLocked = m_outputLocked = m_ended = false;
    return UMC_OK;
}

} // namespace UMC
