// The reader family through which every splitter and demultiplexer takes its bytes. A reader has
// two channels (the stream, and separate PCM sound), can be pushed into, delivers spans framed by
// two 2-byte markers, and says whether its source is live. Operations a reader does not offer
// answer UMC_ERR_NOT_IMPLEMENTED (queries 0 or false), so a consumer can ask any reader.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "ClassIdentity.h"
#include "Clock.h"
#include "Event.h"
#include "UmcStatus.h"

namespace UMC {

enum ReaderChannel : int32_t {
    PRIMARY_CHANNEL = 1,    // the stream
    SECONDARY_CHANNEL = 2,  // separate PCM sound
};

class DataReaderParams : public KitObject {
    UMC_CLASS_IDENTITY(DataReaderParams, KitObject)
public:
    ~DataReaderParams() override = default;
};

class DataReader : public KitObject {
    UMC_CLASS_IDENTITY(DataReader, KitObject)
public:
    ~DataReader() override = default;

    virtual Status Init(DataReaderParams* params) = 0;
    virtual Status Close() = 0;
    virtual Status Reset() = 0;

    virtual Status ReadBoth(void* dst1, uint32_t* len1, void* dst2, uint32_t* len2) {
        return UMC_ERR_NOT_IMPLEMENTED;
    }
    virtual Status ReadData(void* dst, uint32_t* len) = 0;
    // ReadData for a caller that knows the bytes it asks for are a whole unit (a fixed-size frame
    // checked by a peek): a pushed stream's ring then gives its last readable byte too.
    virtual Status ReadWhole(void* dst, uint32_t* len) { return ReadData(dst, len); }
    virtual Status PutBoth(const void* src1, int32_t len1, const void* src2, int32_t len2) {
        return UMC_ERR_NOT_IMPLEMENTED;
    }
    virtual Status PutData(const void* src, int32_t len) { return UMC_ERR_NOT_IMPLEMENTED; }
    // The next span from marker m1 to the following marker m2, both markers included, into dst that
    // holds `capacity` bytes; a longer span is refused.
    virtual Status ReadFrameAndSecond(const uint8_t m1[2], const uint8_t m2[2], void* dst, int32_t* outLen,
                                      uint32_t capacity, void* dst2, uint32_t* len2) {
        return UMC_ERR_NOT_IMPLEMENTED;
    }
    virtual Status ReadFrame(const uint8_t m1[2], const uint8_t m2[2], void* dst, int32_t* outLen,
                             uint32_t capacity) {
        return UMC_ERR_NOT_IMPLEMENTED;
    }
    virtual Status ReadSecond(void* dst, uint32_t* len) { return UMC_ERR_NOT_IMPLEMENTED; }
    // ReadFrame, ReadSecond and ReadBoth for a caller that asks for whole units (a span ends with
    // its end marker; a picture and a sound chunk have the sizes the stream was declared with): a
    // pushed stream's rings then give their last readable byte too, so the last unit is not held
    // back until more data comes.
    virtual Status ReadWholeFrame(const uint8_t m1[2], const uint8_t m2[2], void* dst, int32_t* outLen,
                                  uint32_t capacity) {
        return ReadFrame(m1, m2, dst, outLen, capacity);
    }
    virtual Status ReadWholeSecond(void* dst, uint32_t* len) { return ReadSecond(dst, len); }
    virtual Status ReadWholeBoth(void* dst1, uint32_t* len1, void* dst2, uint32_t* len2) {
        return ReadBoth(dst1, len1, dst2, len2);
    }
    virtual Status MovePosition(int64_t distance, int32_t ch = PRIMARY_CHANNEL) = 0;
    virtual uint64_t GetPosition(int32_t ch = PRIMARY_CHANNEL) = 0;
    virtual uint64_t GetSize(int32_t ch = PRIMARY_CHANNEL) = 0;
    // Forward: moves by the difference to the primary channel's position. Backward: back to the
    // start, then forward by position (a reader that cannot go back thus moves forward).
    virtual Status SetPosition(uint64_t position, int32_t ch = PRIMARY_CHANNEL) {
        const uint64_t current = GetPosition(PRIMARY_CHANNEL);
        if (position >= current) return MovePosition(static_cast<int64_t>(position - current), ch);
        SetPositionFraction(0.0);
        return MovePosition(static_cast<int64_t>(position), ch);
    }
    virtual Status SetPositionFraction(double fraction) { return UMC_ERR_NOT_IMPLEMENTED; }
    virtual Status PeekData(void* dst, uint32_t* len, int32_t offset) = 0;
    virtual uint64_t GetAvailable(int32_t ch = PRIMARY_CHANNEL) { return 0; }
    virtual bool GetRingMode() { return false; }
    virtual Status SetRingMode(bool mode) { return UMC_ERR_NOT_IMPLEMENTED; }
    virtual bool IsLive() { return false; }

    // ReadData, tried again while data is short and the stop flag is clear. With the invalid-break
    // flag set it gives up with UMC_ERR_NOT_ENOUGH_DATA once data has been missing for more than
    // 2000 ms, checked every 10,001 tries and after each wait that brought no news. Between tries
    // it waits for the reader's news (WaitForData, bounded), or runs `yield` when one is given.
    static Status ReadWithRetry(DataReader* reader, void* dst, uint32_t* len,
                                const plat::Clock& clock = plat::systemClock(),
                                const std::function<void()>& yield = {});
    // ReadWithRetry through ReadWhole: for a caller that knows the *len bytes are a whole unit (a
    // packet's payload up to its end), so that a pushed stream's last unit is not held back.
    static Status ReadWholeWithRetry(DataReader* reader, void* dst, uint32_t* len,
                                     const plat::Clock& clock = plat::systemClock());

    // A stop also ends the reading thread's wait for data.
    void SetStop(bool stop) {
        m_bStop.store(stop);
        if (stop) m_DataArrived.set();
    }
    bool IsStopped() const { return m_bStop.load(); }
    void SetInvalidBreak(bool on) { m_bInvalidBreak.store(on); }
    bool GetInvalidBreak() const { return m_bInvalidBreak.load(); }

    // For the one thread that reads a pushed source, in place of polling it: waits up to `ms` for
    // news since its last wait (bytes pushed, the rings reset or closed, a stop, WakeWaiters) and
    // takes it; true when there was news. A push before the wait is not lost: either its bytes were
    // there for the read that came up short, or it left the news for this wait. A source that is
    // never pushed into brings no news: the wait lasts its bound.
    bool WaitForData(uint32_t ms) { return m_DataArrived.waitAndReset(ms); }
    // Ends the reading thread's wait at once, for an owner that is stopping it.
    void WakeWaiters() { m_DataArrived.set(); }

protected:
    // For the pushes and whatever else changes what a read finds.
    void SignalData() { m_DataArrived.set(); }

    // Read by the reading threads, set by the player and the exports.
    std::atomic<bool> m_bStop{false};
    std::atomic<bool> m_bInvalidBreak{false};

private:
    static Status RetryRead(DataReader* reader, Status (DataReader::*read)(void*, uint32_t*), void* dst,
                            uint32_t* len, const plat::Clock& clock, const std::function<void()>& yield);

    plat::Event m_DataArrived;  // manual reset: set by the news, reset by the wait that takes it
};

}  // namespace UMC
