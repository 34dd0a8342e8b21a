/*
 * Manages a record's buffer lifetime. Alloc takes an owned aligned buffer, SetBufferPointer
 * borrows memory with an optional keep-alive, and Close releases whichever is held and resets
 * every field. A copy duplicates an owned buffer but shares a borrowed one. SetDataSize and
 * MoveDataPointer keep the data span inside the buffer.
 */
#include "MediaData.h"

#include "KitMemory.h"

namespace UMC {

MediaData::MediaData(const MediaData& other) : KitObject(other) { CopyFrom(other); }

MediaData& MediaData::operator=(const MediaData& other) {
    if (this != &other) {
        Close();
        // The self-check matters because Close frees an owned buffer, which for self-assignment
        // would also be the source.
        CopyFrom(other);
    }
    return *this;
}

MediaData::~MediaData() { MediaData::Close(); }

// A copy of an owning record gets its own buffer with the data; a borrowing record shares what it
// borrows (and its keep-alive).
void MediaData::CopyFrom(const MediaData& other) {
    if (other.m_bOwned && other.m_pBufferPointer) {
        // If allocation fails, Alloc has already closed the record, so the copy is left empty with
        // unknown times rather than half filled.
        if (Alloc(other.m_nBufferSize) != UMC_OK) return;
        m_dPTSStart = other.m_dPTSStart;
        m_dPTSEnd = other.m_dPTSEnd;
        m_dDTS = other.m_dDTS;
        m_FrameType = other.m_FrameType;
        // The whole buffer is copied and the data offset kept. For example, data at offset 16 of a
        // 100-byte buffer points 16 bytes into the copy's own buffer.
        size_t offset = static_cast<size_t>(other.m_pDataPointer - other.m_pBufferPointer);
        Copy8u(other.m_pBufferPointer, m_pBufferPointer, other.m_nBufferSize);
        m_pDataPointer = m_pBufferPointer + offset;
        m_nDataSize = other.m_nDataSize;
        return;
    }
    // A borrowing copy shares the pointers and the keep-alive, and it is marked not owned, so it
    // never frees that memory.
    m_pBufferPointer = other.m_pBufferPointer;
    m_nBufferSize = other.m_nBufferSize;
    m_pDataPointer = other.m_pDataPointer;
    m_nDataSize = other.m_nDataSize;
    m_keep = other.m_keep;
    m_bOwned = false;
    m_dPTSStart = other.m_dPTSStart;
    m_dPTSEnd = other.m_dPTSEnd;
    m_dDTS = other.m_dDTS;
    m_FrameType = other.m_FrameType;
}

Status MediaData::Alloc(size_t size) {
    // Close frees any earlier owned buffer first. A size of 0 then leaves an empty record and
    // still returns UMC_OK.
    Close();
    if (size == 0) return UMC_OK;
    auto* p = static_cast<uint8_t*>(Malloc32(size));
    if (!p) return UMC_ERR_ALLOC;
    m_pBufferPointer = m_pDataPointer = p;
    m_nBufferSize = size;
    m_bOwned = true;
    return UMC_OK;
}

Status MediaData::SetBufferPointer(uint8_t* ptr, size_t size, std::shared_ptr<const void> keep) {
    Close();
    m_pBufferPointer = m_pDataPointer = ptr;
    // A null pointer forces the buffer size to 0, so SetDataSize accepts only 0 afterwards.
    m_nBufferSize = ptr ? size : 0;
    m_keep = std::move(keep);
    return UMC_OK;
}

Status MediaData::Close() {
    // Only an owned buffer is freed. Borrowed memory is let go by dropping m_keep.
    if (m_bOwned) Free32(m_pBufferPointer);
    m_bOwned = false;
    m_keep.reset();
    m_pBufferPointer = m_pDataPointer = nullptr;
    m_nBufferSize = m_nDataSize = 0;
    m_dPTSStart = m_dPTSEnd = m_dDTS = kTimeUnknown;
    m_FrameType = NONE_PICTURE;
    return UMC_OK;
}

Status MediaData::Reset() {
    // The buffer and its ownership stay, and only the data span and times are cleared.
    m_pDataPointer = m_pBufferPointer;
    m_nDataSize = 0;
    m_dPTSStart = m_dPTSEnd = m_dDTS = kTimeUnknown;
    m_FrameType = NONE_PICTURE;
    return UMC_OK;
}

Status MediaData::SetDataSize(size_t size) {
    // With no data pointer, only a size of 0 is accepted.
    if (!m_pDataPointer && size) return UMC_ERR_NULL_PTR;
    size_t offset = static_cast<size_t>(m_pDataPointer - m_pBufferPointer);
    // Comparing against the room left after the offset avoids overflowing offset + size. For
    // example, with a 100-byte buffer and the pointer moved 30 bytes, at most 70 is accepted.
    if (size > m_nBufferSize - offset) return UMC_ERR_FAILED;
    m_nDataSize = size;
    return UMC_OK;
}

Status MediaData::MoveDataPointer(size_t bytes) {
    // Moving by the whole data size is allowed and leaves a size of 0 at the data's end.
    if (bytes > m_nDataSize) return UMC_ERR_FAILED;
    m_pDataPointer += bytes;
    m_nDataSize -= bytes;
    return UMC_OK;
}

}  // namespace UMC
