// The reader of a pushed stream, over the decoder's two input rings: the stream ring on the primary
// channel, the separate PCM sound ring on the secondary one. The reader keeps the addresses of the
// decoder object's ring slots and looks the ring up at every call, so a ring the decoder object has
// freed and forgotten reads as absent. It is live and never ends: a shortfall is
// UMC_ERR_NOT_ENOUGH_DATA (the consumer tries again); nothing pushed yet, a missing ring or a bad
// channel is UMC_ERR_FAILED.
//
// Threads: PutData and PutBoth run on the API thread (serialised by the player's mutex), reads on
// the splitter's or demultiplexer's thread, GetAvailable also on the monitor thread; Close may run
// on the API thread while a read is in progress. The rings' own locks make each operation atomic;
// the reader takes no further lock. Every push, Reset and Close brings the reading thread's
// WaitForData news.
#pragma once

#include <atomic>

#include "DataReader.h"
#include "StreamRingBuffer.h"

namespace UMC {

// Where the decoder object keeps a ring; none once it has freed it.
using StreamRingSlot = std::atomic<StreamRingBuffer*>;

class StreamReaderParams : public DataReaderParams {
    UMC_CLASS_IDENTITY(StreamReaderParams, DataReaderParams)
public:
    StreamRingSlot* m_ppStreamRing = nullptr;
    StreamRingSlot* m_ppPcmRing = nullptr;  // none when the sound is not pushed separately
};

class StreamReader : public DataReader {
    UMC_CLASS_IDENTITY(StreamReader, DataReader)
public:
    StreamReader() = default;
    ~StreamReader() override;

    Status Init(DataReaderParams* params) override;
    Status Close() override;
    Status Reset() override;

    Status ReadBoth(void* dst1, uint32_t* len1, void* dst2, uint32_t* len2) override;
    Status ReadData(void* dst, uint32_t* len) override;
    Status ReadWhole(void* dst, uint32_t* len) override;
    Status PutBoth(const void* src1, int32_t len1, const void* src2, int32_t len2) override;
    Status PutData(const void* src, int32_t len) override;
    Status ReadFrameAndSecond(const uint8_t m1[2], const uint8_t m2[2], void* dst, int32_t* outLen,
                              uint32_t capacity, void* dst2, uint32_t* len2) override;
    Status ReadFrame(const uint8_t m1[2], const uint8_t m2[2], void* dst, int32_t* outLen,
                     uint32_t capacity) override;
    Status ReadSecond(void* dst, uint32_t* len) override;
    Status ReadWholeFrame(const uint8_t m1[2], const uint8_t m2[2], void* dst, int32_t* outLen,
                          uint32_t capacity) override;
    Status ReadWholeSecond(void* dst, uint32_t* len) override;
    Status ReadWholeBoth(void* dst1, uint32_t* len1, void* dst2, uint32_t* len2) override;
    Status MovePosition(int64_t distance, int32_t ch = PRIMARY_CHANNEL) override;
    uint64_t GetPosition(int32_t ch = PRIMARY_CHANNEL) override;
    uint64_t GetSize(int32_t ch = PRIMARY_CHANNEL) override;
    Status PeekData(void* dst, uint32_t* len, int32_t offset) override;
    uint64_t GetAvailable(int32_t ch = PRIMARY_CHANNEL) override;
    bool GetRingMode() override;
    Status SetRingMode(bool mode) override;
    bool IsLive() override { return true; }

private:
    // A read of the stream ring by `take` (Read or ReadWhole).
    Status ReadStream(void* dst, uint32_t* len, bool (StreamRingBuffer::*take)(void*, uint32_t*));
    Status FrameBy(StreamRingBuffer::Take take, const uint8_t m1[2], const uint8_t m2[2], void* dst,
                   int32_t* outLen, uint32_t capacity);
    Status SecondBy(StreamRingBuffer::Take take, void* dst, uint32_t* len);
    Status BothBy(StreamRingBuffer::Take take, void* dst1, uint32_t* len1, void* dst2, uint32_t* len2);
    StreamRingBuffer* StreamRing() const;
    StreamRingBuffer* PcmRing() const;
    StreamRingBuffer* ChannelRing(int32_t ch) const;  // none for a bad channel or a missing ring

    // Written by Init and Close (API thread), read afresh by every operation.
    std::atomic<StreamRingSlot*> m_pStreamRing{nullptr};
    std::atomic<StreamRingSlot*> m_pPcmRing{nullptr};
    std::atomic<bool> m_bHasData{false};  // set by the pushes, cleared by Close
};

}  // namespace UMC
