/*
 * Keeps a ring of time records beside the byte ring, each pairing the stream offset where a timed
 * piece begins with its times. CommitInput adds a record only for a piece with a known start time.
 * NextOutput drops records that have been passed, gives out the times of a record that starts
 * exactly at m_read, and cuts the data at the next record. ReleaseOutput advances m_read.
 * Positions are counted since ClearRecords, so they are compared without wrapping.
 */
#include "LinearBuffer.h"

#include <algorithm>

namespace UMC {

void LinearBuffer::AllocateRecords(size_t count) {
    m_times.assign(count, TimeRecord{});
    ClearRecords();
}

void LinearBuffer::ClearRecords() {
    m_firstTime = m_timeCount = 0;
    m_written = m_read = 0;
}

ContiguousByteRing::Region LinearBuffer::FindInputRoom(size_t minimum) {
    // With every record slot taken, or none allocated, no room is given even when bytes are free.
    // A timed commit therefore always has a slot.
    if (m_timeCount == m_times.size()) return {};
    ContiguousByteRing::Region room = m_ring.FreeRegion(minimum);
    // Falls back to any free run at all when no run of `minimum` bytes lies together.
    return room.size != 0 ? room : m_ring.FreeRegion(1);
}

Status LinearBuffer::CommitInput(const MediaData& in, ContiguousByteRing::Region room, size_t size, bool) {
    if (size == 0) return UMC_OK;
    // A commit the ring refuses records no time and leaves m_written unchanged.
    if (!m_ring.Commit(room.offset, size)) return UMC_ERR_FAILED;
    if (in.GetTime() != kTimeUnknown) {
        TimeRecord& record = m_times[(m_firstTime + m_timeCount) % m_times.size()];
        record.position = m_written;
        in.GetTime(record.start, record.end);
        ++m_timeCount;
    }
    m_written += size;
    return UMC_OK;
}

void LinearBuffer::DropPassedTimes() {
    // A record that starts exactly at m_read stays, so NextOutput can still hand out its time.
    while (m_timeCount > 0 && m_times[m_firstTime].position < m_read) {
        m_firstTime = (m_firstTime + 1) % m_times.size();
        --m_timeCount;
    }
}

bool LinearBuffer::NextOutput(SplMediaData& out, ContiguousByteRing::Region& data) {
    data = m_ring.DataRegion();
    if (data.size == 0) return false;
    DropPassedTimes();
    for (size_t i = 0; i < m_timeCount; ++i) {
        const TimeRecord& record = m_times[(m_firstTime + i) % m_times.size()];
        // For example, with m_read at 100, records at 100 and 160, and 200 bytes queued, the
        // consumer gets the first record's times and 60 bytes.
        if (record.position == m_read) {
            out.SetTime(record.start, record.end);
            continue;
        }
        // The data stops where the next timed piece begins.
        data.size = std::min<size_t>(data.size, record.position - m_read);
        break;
    }
    return true;
}

void LinearBuffer::ReleaseOutput(ContiguousByteRing::Region, size_t consumed) {
    m_ring.Release(consumed);
    m_read += consumed;
    DropPassedTimes();
}

}  // namespace UMC
