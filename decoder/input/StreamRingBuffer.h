// The decoder's input ring: the bytes pushed into the decoder library wait here until the reading
// thread of the splitter or demultiplexer takes them. One writer and one reader per ring; the
// monitor thread also asks for the amount buffered. Every operation holds the ring's own lock.
//
// Two modes. Linear (a new ring): every write replaces the content from the start and reads run up
// to the end of what was written. Wrapping (a playing live stream): a circular buffer with lap
// counters that never refuses a write that fits; a writer more than a lap ahead overwrites unread
// bytes (there is no flow control). In wrapping mode no take ever leaves the ring without a
// readable byte: the last readable byte stays until more arrives.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "PageBuffer.h"

namespace UMC {

class StreamRingBuffer {
public:
    // The ring of `size` bytes, zero-filled, in linear mode; none for size 0 or when the memory
    // cannot be had.
    static std::unique_ptr<StreamRingBuffer> Create(uint32_t size);

    StreamRingBuffer(const StreamRingBuffer&) = delete;
    StreamRingBuffer& operator=(const StreamRingBuffer&) = delete;

    // How a take treats the last readable byte: kept back (the rule of every take), or given to a
    // caller that knows it asks for a whole unit (a fixed-size picture or sound chunk, a span whose
    // end marker was found), so that a pushed stream's last unit is not held back.
    enum class Take { KeepLastByte, Whole };

    // False when len exceeds the ring size: such a write would overwrite its own first bytes,
    // so it is refused whole and the ring stays as it was (the caller reports the bytes as not
    // accepted). len 0 or no src: nothing, true.
    bool Write(const void* src, uint32_t len);
    // *len in: bytes wanted; out: bytes delivered. A refusal leaves *len and dst as they were.
    bool Read(void* dst, uint32_t* len);
    // Read for a caller that knows the bytes it asks for are a whole unit (a DV frame has a fixed
    // size): it may take the last readable byte too, so the stream's last unit is not held back.
    bool ReadWhole(void* dst, uint32_t* len);
    // Read or ReadWhole, as `take` says.
    bool ReadWith(void* dst, uint32_t* len, Take take);
    // Read in two steps, for a caller that takes nothing unless a second read also succeeds: the
    // bytes Read would deliver, left in the ring until CommitRead(*len, ticket) takes them. Only
    // the reading thread takes bytes, so they are still the next ones then, unless a Reset came in
    // between: then the commit takes nothing from what was written since.
    bool ReadUncommitted(void* dst, uint32_t* len, uint32_t* ticket, Take take = Take::KeepLastByte);
    void CommitRead(uint32_t len, uint32_t ticket, Take take = Take::KeepLastByte);
    // The next span that starts with marker1 and ends with marker2, both markers included, into
    // dst. Bytes before marker1 are consumed with the span. A span longer than `capacity` is
    // refused (*outLen = 0); it is dropped up to the next marker1 inside it, so the reader moves on.
    bool ReadBetweenMarkers(const uint8_t marker1[2], const uint8_t marker2[2], void* dst, int32_t* outLen,
                            uint32_t capacity, Take take = Take::KeepLastByte);
    // Copies *len bytes at `offset` from the read position; nothing is consumed.
    bool Peek(int32_t offset, void* dst, uint32_t* len);
    bool Consume(int64_t len);
    uint32_t GetAvailable();
    // Offsets, laps and counters to 0, the data zeroed; the mode stays.
    void Reset();

    bool GetMode();  // true: wrapping
    // The switch to wrapping keeps the unread bytes of linear mode readable.
    void SetMode(bool wrapping);
    uint32_t GetSize() const { return m_Size; }
    // Read laps x size + read offset: the bytes consumed since the ring was last emptied.
    uint64_t GetReadPosition();
    // Wrapping mode: the bytes consumed since read position `position` become unread again, for a
    // reader that has to start over from there. False, and nothing moves, when they are no longer
    // all in the ring (written over, or consumed before the ring was last emptied), in linear
    // mode, or when `position` lies ahead of the read position.
    bool Rewind(uint64_t position);

private:
    StreamRingBuffer(plat::PageBuffer data, uint32_t size);

    void CountLinearContent();
    bool TakeAllowed(uint64_t start, uint64_t len, Take take = Take::KeepLastByte) const;
    bool ConsumeLocked(uint64_t len, Take take = Take::KeepLastByte);
    bool CopyReadable(uint8_t* dst, uint32_t* len, Take take = Take::KeepLastByte);
    void AdvanceRead(uint32_t len, Take take = Take::KeepLastByte);
    void CopyOut(uint64_t start, uint64_t len, uint8_t* dst) const;
    uint64_t ReadableFrom(uint32_t start) const;
    bool FindMarker(uint32_t start, const uint8_t marker[2], uint64_t from, uint64_t* distance) const;
    uint64_t WritePosition() const { return uint64_t{m_WriteLaps} * m_Size + m_WriteOffset; }
    uint64_t ReadPosition() const { return uint64_t{m_ReadLaps} * m_Size + m_ReadOffset; }
    uint32_t Wrap(uint64_t position) const { return static_cast<uint32_t>(position % m_Size); }

    std::mutex m_Lock;
    const plat::PageBuffer m_Pages;  // its bytes guarded by m_Lock, like every field below
    const uint32_t m_Size;
    bool m_Wrapping = false;
    uint32_t m_ReadOffset = 0;
    uint32_t m_ReadLaps = 0;
    uint32_t m_WriteOffset = 0;  // linear mode: the bytes written, up to the size
    uint32_t m_WriteLaps = 0;
    // Bytes written (in wrapping mode, or in linear mode before the switch) and not yet consumed;
    // 64-bit, as an overtaken reader lets it grow past the size.
    uint64_t m_Available = 0;
    uint32_t m_Resets = 0;  // tells a commit that its bytes were emptied away

    // How far the last marker read searched, so that a reader waiting for a picture's end scans
    // each arrived byte once rather than all waiting bytes at every round. It holds while the read
    // position, the markers and the searched bytes stay as they were.
    struct MarkerSearch {
        bool valid = false;
        uint64_t readPosition = 0;
        uint8_t marker1[2] = {};
        uint8_t marker2[2] = {};
        uint64_t startFrom = 0;  // from the read position: the start marker, or where to search on
        bool startFound = false;
        uint64_t endFrom = 0;  // from the start marker: the end marker, or where to search on
    };
    MarkerSearch m_Search;
};

}  // namespace UMC
