// A queue of whole samples: each sample the producer commits keeps its bytes together in a byte ring
// and has its own record (times, decoding time, frame type, a SplMediaData's byte position), so that the
// consumer gets exactly the samples that were put in, in order, in place. A sample committed with no bytes is
// an empty sample (a round that produced nothing still counts).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "RingMediaBuffer.h"

namespace UMC {

class SampleBuffer : public RingMediaBuffer {
    UMC_CLASS_IDENTITY(SampleBuffer, RingMediaBuffer)
public:
    SampleBuffer() = default;
    ~SampleBuffer() override { SampleBuffer::Close(); }
    SampleBuffer(const SampleBuffer&) = delete;
    SampleBuffer& operator=(const SampleBuffer&) = delete;

    // Init: room for numberOfFrames samples of up to max(input size, output size) bytes each.
    // LockInputBuffer: room of the preferred input size (the record's buffer may be larger);
    // UMC_ERR_NOT_ENOUGH_BUFFER when every record is taken or no such room is free.
    // LockOutputBuffer: the oldest sample; locking again before unlocking gives the same sample.

    // Room for one sample of at least `bytes` bytes; a sample larger than half the ring may have
    // to wait until the ring is empty.
    using RingMediaBuffer::LockInputRoom;

    // Samples queued (the one locked for output included).
    size_t GetSampleCount();
    // Bytes of the queued samples (the rest of a partly consumed one included).
    size_t GetQueuedBytes();
    // The byte position of the oldest queued sample; none while the queue is empty.
    std::optional<uint64_t> GetOldestPosition();
    // The largest sample the ring can ever take.
    size_t GetCapacity();

private:
    struct SampleRecord {
        size_t offset = 0;
        size_t size = 0;
        double start = kTimeUnknown;
        double end = kTimeUnknown;
        double dts = kTimeUnknown;
        FrameType frameType = NONE_PICTURE;
        uint64_t position = 0;  // a SplMediaData's byte position
    };

    size_t RingBytes(size_t sampleSize, size_t count) const override;
    void AllocateRecords(size_t count) override;
    void ClearRecords() override;
    ContiguousByteRing::Region FindInputRoom(size_t minimum) override;
    Status CommitInput(const MediaData& in, ContiguousByteRing::Region room, size_t size,
                       bool endMark) override;
    bool NextOutput(SplMediaData& out, ContiguousByteRing::Region& data) override;
    void ReleaseOutput(ContiguousByteRing::Region data, size_t consumed) override;

    // Guarded by m_lock.
    std::vector<SampleRecord> m_records;  // a ring of m_records.size() entries
    size_t m_first = 0;
    size_t m_count = 0;
    size_t m_queuedBytes = 0;
};

}  // namespace UMC
