// A byte stream between one producer thread and one consumer thread: the producer commits pieces
// of any size, the consumer takes the bytes in any amounts, in place. A piece committed with a
// start time keeps it: the consumer's data then stops before the next timed piece, so that the
// time it gets is always the time of its first byte (unknown when that byte starts no timed
// piece). A piece committed with no bytes adds nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "RingMediaBuffer.h"

namespace UMC {

class LinearBuffer : public RingMediaBuffer {
    UMC_CLASS_IDENTITY(LinearBuffer, RingMediaBuffer)
public:
    LinearBuffer() = default;
    ~LinearBuffer() override { LinearBuffer::Close(); }
    LinearBuffer(const LinearBuffer&) = delete;
    LinearBuffer& operator=(const LinearBuffer&) = delete;

    // Init: numberOfFrames x max(input size, output size) bytes, and as many timed pieces.
    // LockInputBuffer: the free bytes that lie together, at least the preferred input size when
    // that much lies together, else whatever does; UMC_ERR_NOT_ENOUGH_BUFFER when no byte is free
    // or every time record is taken.

private:
    struct TimeRecord {
        uint64_t position = 0;  // stream byte where the timed piece starts
        double start = kTimeUnknown;
        double end = kTimeUnknown;
    };

    size_t RingBytes(size_t sampleSize, size_t count) const override { return sampleSize * count; }
    void AllocateRecords(size_t count) override;
    void ClearRecords() override;
    ContiguousByteRing::Region FindInputRoom(size_t minimum) override;
    Status CommitInput(const MediaData& in, ContiguousByteRing::Region room, size_t size,
                       bool endMark) override;
    bool NextOutput(SplMediaData& out, ContiguousByteRing::Region& data) override;
    void ReleaseOutput(ContiguousByteRing::Region data, size_t consumed) override;
    void DropPassedTimes();

    // Guarded by m_lock.
    std::vector<TimeRecord> m_times;  // a ring of m_times.size() entries
    size_t m_firstTime = 0;
    size_t m_timeCount = 0;
    uint64_t m_written = 0;  // stream bytes committed
    uint64_t m_read = 0;     // stream bytes consumed
};

}  // namespace UMC
