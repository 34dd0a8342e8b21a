// The decoder's input ring: linear and wrapping modes, the take rule, reads between two-byte markers.
#include "StreamRingBuffer.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <utility>

namespace UMC {

std::unique_ptr<StreamRingBuffer> StreamRingBuffer::Create(uint32_t size) {
    if (size == 0) return nullptr;
    // Pages from the system, not filled: only bytes written are ever read, filling tens of
    // megabytes costs time and makes every page resident before the stream needs it, and huge
    // pages spare most of the faults of the first lap.
    plat::PageBuffer data(size);
    if (!data) return nullptr;
    return std::unique_ptr<StreamRingBuffer>(new (std::nothrow) StreamRingBuffer(std::move(data), size));
}

StreamRingBuffer::StreamRingBuffer(plat::PageBuffer data, uint32_t size)
    : m_Pages(std::move(data)), m_Size(size) {}

// Wrapping mode: n bytes from the logical position start (beyond the end it stands for start - size)
// may be taken only when at least one readable byte remains after them, or, for a whole unit, when
// they end at the write offset at the latest.
bool StreamRingBuffer::TakeAllowed(uint64_t start, uint64_t len, Take take) const {
    if (len > m_Size) return false;
    const bool lapsDiffer = m_ReadLaps != m_WriteLaps;
    const uint64_t end = start + len;
    const bool whole = take == Take::Whole;
    if (end < m_Size) return lapsDiffer || end < m_WriteOffset || (whole && end == m_WriteOffset);
    return lapsDiffer && (end - m_Size < m_WriteOffset || (whole && end - m_Size == m_WriteOffset));
}

// Callers have passed the take rule (or the linear bounds), so len is at most the size.
void StreamRingBuffer::CopyOut(uint64_t start, uint64_t len, uint8_t* dst) const {
    const uint32_t from = Wrap(start);
    const uint64_t first = std::min<uint64_t>(len, m_Size - from);
    std::memcpy(dst, m_Pages.data() + from, first);
    std::memcpy(dst + first, m_Pages.data(), len - first);
}

bool StreamRingBuffer::Write(const void* src, uint32_t len) {
    if (!src || len == 0) return true;
    std::lock_guard lock(m_Lock);
    if (len > m_Size) return false;
    const auto* bytes = static_cast<const uint8_t*>(src);
    if (!m_Wrapping) {
        std::memcpy(m_Pages.data(), bytes, len);
        m_WriteOffset = len;
        m_Search.valid = false;
        return true;
    }
    if (uint64_t{m_WriteOffset} + len < m_Size) {
        std::memcpy(m_Pages.data() + m_WriteOffset, bytes, len);
        m_WriteOffset += len;
    } else {
        const uint32_t first = m_Size - m_WriteOffset;
        std::memcpy(m_Pages.data() + m_WriteOffset, bytes, first);
        std::memcpy(m_Pages.data(), bytes + first, len - first);
        m_WriteOffset = len - first;
        ++m_WriteLaps;
    }
    m_Available += len;
    return true;
}

bool StreamRingBuffer::ConsumeLocked(uint64_t len, Take take) {
    if (!m_Wrapping) {
        if (m_ReadOffset + len >= m_WriteOffset) return false;
        m_ReadOffset += static_cast<uint32_t>(len);
        return true;
    }
    if (!TakeAllowed(m_ReadOffset, len, take)) return false;
    const uint64_t next = m_ReadOffset + len;
    if (next >= m_Size) ++m_ReadLaps;
    m_ReadOffset = Wrap(next);
    m_Available -= std::min(m_Available, len);
    return true;
}

bool StreamRingBuffer::Consume(int64_t len) {
    if (len <= 0 || len > m_Size) return false;
    std::lock_guard lock(m_Lock);
    return ConsumeLocked(static_cast<uint64_t>(len));
}

// Linear mode delivers what is there up to the end of what was written, also nothing; wrapping mode
// delivers all that was asked for under the take rule or refuses.
bool StreamRingBuffer::CopyReadable(uint8_t* dst, uint32_t* len, Take take) {
    if (!m_Wrapping) {
        const uint32_t count =
            m_ReadOffset < m_WriteOffset ? std::min(*len, m_WriteOffset - m_ReadOffset) : 0;
        std::memcpy(dst, m_Pages.data() + m_ReadOffset, count);
        *len = count;
        return true;
    }
    const uint32_t n = *len;
    if (static_cast<int32_t>(n) <= 0 || n > m_Available) return false;
    if (!TakeAllowed(m_ReadOffset, n, take)) return false;
    CopyOut(m_ReadOffset, n, dst);
    return true;
}

void StreamRingBuffer::AdvanceRead(uint32_t len, Take take) {
    if (m_Wrapping) {
        ConsumeLocked(len, take);
        return;
    }
    const uint32_t readable = m_ReadOffset < m_WriteOffset ? m_WriteOffset - m_ReadOffset : 0;
    m_ReadOffset += std::min(len, readable);
}

bool StreamRingBuffer::ReadWith(void* dst, uint32_t* len, Take take) {
    if (!dst || !len) return false;
    std::lock_guard lock(m_Lock);
    if (!CopyReadable(static_cast<uint8_t*>(dst), len, take)) return false;
    AdvanceRead(*len, take);
    return true;
}

bool StreamRingBuffer::Read(void* dst, uint32_t* len) { return ReadWith(dst, len, Take::KeepLastByte); }

bool StreamRingBuffer::ReadWhole(void* dst, uint32_t* len) { return ReadWith(dst, len, Take::Whole); }

bool StreamRingBuffer::ReadUncommitted(void* dst, uint32_t* len, uint32_t* ticket, Take take) {
    if (!dst || !len || !ticket) return false;
    std::lock_guard lock(m_Lock);
    *ticket = m_Resets;
    return CopyReadable(static_cast<uint8_t*>(dst), len, take);
}

void StreamRingBuffer::CommitRead(uint32_t len, uint32_t ticket, Take take) {
    std::lock_guard lock(m_Lock);
    if (ticket == m_Resets) AdvanceRead(len, take);
}

bool StreamRingBuffer::Peek(int32_t offset, void* dst, uint32_t* len) {
    if (!dst || !len || static_cast<int32_t>(*len) <= 0 || offset < 0) return false;
    auto* out = static_cast<uint8_t*>(dst);
    std::lock_guard lock(m_Lock);
    const uint64_t start = uint64_t{m_ReadOffset} + static_cast<uint32_t>(offset);
    if (!m_Wrapping) {
        // The available counter counts wrapping-mode writes only; linear peeks are bounded by what
        // was written.
        if (start + *len >= m_WriteOffset) {
            if (start >= m_WriteOffset) {
                *len = 0;
                return false;
            }
            *len = static_cast<uint32_t>(m_WriteOffset - start);
        }
        std::memcpy(out, m_Pages.data() + start, *len);
        return true;
    }
    if (*len > m_Available || !TakeAllowed(start, *len)) return false;
    CopyOut(start, *len, out);
    return true;
}

// The length of the search region from start: up to the write offset, wrapping at the end of the
// data when start lies beyond the write offset.
uint64_t StreamRingBuffer::ReadableFrom(uint32_t start) const {
    return start <= m_WriteOffset ? m_WriteOffset - start : uint64_t{m_Size} - start + m_WriteOffset;
}

// The distance from start of the first position at or after `from` whose byte and the byte after it
// (after the last byte of the data comes the first) both lie in the search region and equal the
// marker. Not found: *distance is where a later search may go on, the region's last byte, as a
// marker may start there whose second byte has not arrived yet.
bool StreamRingBuffer::FindMarker(uint32_t start, const uint8_t marker[2], uint64_t from,
                                  uint64_t* distance) const {
    const uint64_t region = ReadableFrom(start);
    uint64_t d = from;
    while (d + 1 < region) {
        const uint32_t p = Wrap(start + d);
        const uint64_t piece = std::min<uint64_t>(region - 1 - d, m_Size - p);
        const auto* hit = static_cast<const uint8_t*>(std::memchr(m_Pages.data() + p, marker[0], piece));
        if (!hit) {
            d += piece;
            continue;
        }
        const uint64_t at = d + static_cast<uint64_t>(hit - (m_Pages.data() + p));
        if (m_Pages.data()[Wrap(start + at + 1)] == marker[1]) {
            *distance = at;
            return true;
        }
        d = at + 1;
    }
    *distance = d;
    return false;
}

bool StreamRingBuffer::ReadBetweenMarkers(const uint8_t marker1[2], const uint8_t marker2[2], void* dst,
                                          int32_t* outLen, uint32_t capacity, Take take) {
    if (!marker1 || !marker2 || !dst || !outLen) return false;
    std::lock_guard lock(m_Lock);
    if (m_ReadOffset == m_WriteOffset || !m_Wrapping) {
        *outLen = 0;
        return false;
    }
    // The bytes searched before are still the same ones while the reader has not moved and the
    // writer has not come round onto them.
    const uint64_t read = ReadPosition();
    const uint64_t written = WritePosition();
    const bool resume = m_Search.valid && m_Search.readPosition == read && written >= read &&
                        written - read < m_Size && std::memcmp(m_Search.marker1, marker1, 2) == 0 &&
                        std::memcmp(m_Search.marker2, marker2, 2) == 0;
    if (!resume) {
        m_Search = {};
        m_Search.readPosition = read;
        std::memcpy(m_Search.marker1, marker1, 2);
        std::memcpy(m_Search.marker2, marker2, 2);
    }
    m_Search.valid = true;
    uint64_t garbage = 0;
    const bool startFound = FindMarker(m_ReadOffset, marker1, m_Search.startFrom, &garbage);
    if (startFound != m_Search.startFound) m_Search.endFrom = 0;
    m_Search.startFrom = garbage;
    m_Search.startFound = startFound;
    if (!startFound) return false;
    const uint32_t spanStart = Wrap(m_ReadOffset + garbage);
    // The end marker is searched from the start marker itself, so equal markers never frame a span.
    uint64_t toEndMarker = 0;
    const bool endFound = FindMarker(spanStart, marker2, m_Search.endFrom, &toEndMarker);
    m_Search.endFrom = toEndMarker;
    if (!endFound || toEndMarker == 0) return false;
    const uint64_t span = toEndMarker + 2;
    if (span > capacity || span > INT32_MAX) {
        // A lost end marker merges pictures into one span too long for the destination. Drop it up
        // to the next start marker inside it so that the next read resumes there.
        uint64_t next = 0;
        uint64_t drop = garbage + span;
        const bool restart = FindMarker(Wrap(spanStart + 1), marker1, 0, &next) && 1 + next < span;
        if (restart) drop = garbage + 1 + next;
        if (ConsumeLocked(drop) && restart && 1 + next < toEndMarker) {
            // The first end marker after a next start before it is the same one, so the next
            // round need not search the bytes up to it again.
            m_Search.readPosition = ReadPosition();
            m_Search.startFrom = 0;
            m_Search.endFrom = toEndMarker - (1 + next);
        }
        *outLen = 0;
        return false;
    }
    // The bytes before the start marker go with the span, so the read offset ends after the span.
    if (!TakeAllowed(m_ReadOffset, garbage + span, take)) return false;
    CopyOut(spanStart, span, static_cast<uint8_t*>(dst));
    ConsumeLocked(garbage + span, take);
    *outLen = static_cast<int32_t>(span);
    return true;
}

uint32_t StreamRingBuffer::GetAvailable() {
    std::lock_guard lock(m_Lock);
    if (m_ReadLaps == m_WriteLaps) return m_ReadOffset < m_WriteOffset ? m_WriteOffset - m_ReadOffset : 0;
    // A writer that has overtaken the reader reports 0 until the reader catches up.
    return m_ReadOffset > m_WriteOffset ? m_Size - m_ReadOffset + m_WriteOffset : 0;
}

void StreamRingBuffer::Reset() {
    std::lock_guard lock(m_Lock);
    m_ReadOffset = m_ReadLaps = m_WriteOffset = m_WriteLaps = 0;
    m_Available = 0;
    ++m_Resets;
    m_Search.valid = false;
}

bool StreamRingBuffer::GetMode() {
    std::lock_guard lock(m_Lock);
    return m_Wrapping;
}

void StreamRingBuffer::SetMode(bool wrapping) {
    std::lock_guard lock(m_Lock);
    if (wrapping && !m_Wrapping) CountLinearContent();
    m_Wrapping = wrapping;
    m_Search.valid = false;
}

// Linear writes leave the available counter alone, so without this the bytes pushed before the
// switch (a stream's first chunk) would not be readable in wrapping mode until as many more came.
// The unread linear bytes lie between the read and the write offset on one lap. A read offset
// beyond a later, shorter rewrite has nothing readable (as in linear mode): the writer continues
// there, so the stale bytes after it are never delivered and the position never goes back.
void StreamRingBuffer::CountLinearContent() {
    m_WriteOffset = std::max(m_WriteOffset, m_ReadOffset);
    m_WriteLaps = m_ReadLaps;
    m_Available = m_WriteOffset - m_ReadOffset;
    // A write or read that reached the end of the data stands at the start of the next lap.
    for (auto [offset, laps] :
         {std::pair{&m_ReadOffset, &m_ReadLaps}, std::pair{&m_WriteOffset, &m_WriteLaps}}) {
        if (*offset == m_Size) {
            *offset = 0;
            ++*laps;
        }
    }
}

uint64_t StreamRingBuffer::GetReadPosition() {
    std::lock_guard lock(m_Lock);
    return ReadPosition();
}

bool StreamRingBuffer::Rewind(uint64_t position) {
    std::lock_guard lock(m_Lock);
    if (!m_Wrapping) return false;
    const uint64_t read = ReadPosition();
    const uint64_t written = WritePosition();
    // A lap or more back, bytes were written over (an overtaken reader's too), or a full ring
    // would look empty to the offsets.
    if (position > read || written - position >= m_Size) return false;
    m_ReadLaps = static_cast<uint32_t>(position / m_Size);
    m_ReadOffset = Wrap(position);
    m_Available = written - position;
    m_Search.valid = false;
    return true;
}

}  // namespace UMC
