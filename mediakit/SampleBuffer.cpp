#include "SampleBuffer.h"

namespace UMC {

// One sample more than asked for: the tail skipped at the wrap is never larger than one sample.
size_t SampleBuffer::RingBytes(size_t sampleSize, size_t count) const { return sampleSize * (count + 1); }

void SampleBuffer::AllocateRecords(size_t count) {
    m_records.assign(count, SampleRecord{});
    m_first = m_count = m_queuedBytes = 0;
}

void SampleBuffer::ClearRecords() { m_first = m_count = m_queuedBytes = 0; }

ContiguousByteRing::Region SampleBuffer::FindInputRoom(size_t minimum) {
    if (m_count == m_records.size()) return {};
    return m_ring.FreeRegion(minimum);
}

Status SampleBuffer::CommitInput(const MediaData& in, ContiguousByteRing::Region room, size_t size,
                                 bool endMark) {
    // The end mark alone (no bytes) adds no empty sample.
    if (endMark && size == 0) return UMC_OK;
    // Empty samples in a row are one: an idle producer would otherwise fill every record with
    // nothing and make the samples it produces next wait behind them.
    if (size == 0 && m_count > 0 && m_records[(m_first + m_count - 1) % m_records.size()].size == 0)
        return UMC_OK;
    if (!m_ring.Commit(room.offset, size)) return UMC_ERR_FAILED;
    SampleRecord& record = m_records[(m_first + m_count) % m_records.size()];
    record = {room.offset, size, kTimeUnknown, kTimeUnknown, in.GetDecodingTime(), in.GetFrameType(), 0};
    in.GetTime(record.start, record.end);
    if (auto* spl = KitCast<const SplMediaData>(static_cast<const KitObject*>(&in)))
        record.position = spl->GetAbsPos();
    ++m_count;
    m_queuedBytes += size;
    return UMC_OK;
}

bool SampleBuffer::NextOutput(SplMediaData& out, ContiguousByteRing::Region& data) {
    if (m_count == 0) return false;
    const SampleRecord& record = m_records[m_first];
    data = {record.offset, record.size};
    out.SetTime(record.start, record.end);
    out.SetDecodingTime(record.dts);
    out.SetFrameType(record.frameType);
    out.SetAbsPos(record.position);
    return true;
}

void SampleBuffer::ReleaseOutput(ContiguousByteRing::Region, size_t consumed) {
    SampleRecord& record = m_records[m_first];
    if (consumed < record.size) {
        // The rest stays the next sample, its times still those of the sample.
        m_ring.Release(consumed);
        record.offset += consumed;
        record.size -= consumed;
        m_queuedBytes -= consumed;
        return;
    }
    m_ring.Release(record.size);
    m_queuedBytes -= record.size;
    m_first = (m_first + 1) % m_records.size();
    --m_count;
}

size_t SampleBuffer::GetSampleCount() {
    std::lock_guard guard(m_lock);
    return m_count;
}

size_t SampleBuffer::GetQueuedBytes() {
    std::lock_guard guard(m_lock);
    return m_queuedBytes;
}

std::optional<uint64_t> SampleBuffer::GetOldestPosition() {
    std::lock_guard guard(m_lock);
    if (m_count == 0) return std::nullopt;
    return m_records[m_first].position;
}

size_t SampleBuffer::GetCapacity() {
    std::lock_guard guard(m_lock);
    return m_ring.Capacity();
}

}  // namespace UMC
