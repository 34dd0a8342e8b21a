#include "ElementaryStreamIndex.h"

#include <algorithm>
#include <optional>

#include "MediaData.h"
#include "StartCode.h"

namespace UMC {

namespace {

constexpr uint32_t kScanChunk = 1 << 20;
constexpr size_t kStartCodePrefix = 3;  // 00 00 01
// A sequence header and the headers after it are small; more is no header.
constexpr uint64_t kMaxHeaderBytes = 4096;

UnitRole RoleOf(const ElementaryFormat& format, uint8_t code) {
    for (const StartCodeRole& row : format.roles)
        if (code >= row.first && code <= row.last) return row.role;
    return UnitRole::Payload;
}

// Cuts the samples as the start codes come, in file order.
class SampleCutter {
public:
    SampleCutter(const ElementaryFormat& format, std::vector<IndexEntry>& entries)
        : m_format(format), m_entries(entries) {}

    void Unit(uint64_t pos, uint8_t code) {
        const UnitRole role = RoleOf(m_format, code);
        switch (role) {
            case UnitRole::Payload:
                m_hasPayload = m_open;
                break;
            case UnitRole::Header:
            case UnitRole::RandomAccessHeader:
            case UnitRole::SequenceHeader:
                if (role == UnitRole::SequenceHeader && !m_firstSequenceHeader) m_firstSequenceHeader = pos;
                // A header in front of a picture's data still belongs to that picture.
                if (m_open && !m_hasPayload) break;
                if (!m_hasPendingStart) {
                    m_pendingStart = pos;
                    m_hasPendingStart = true;
                }
                m_keyPending = m_keyPending || role != UnitRole::Header;
                break;
            case UnitRole::Picture:
            case UnitRole::KeyPicture: {
                const uint64_t start = m_hasPendingStart ? m_pendingStart : pos;
                if (!m_firstPicture) m_firstPicture = pos;
                Close(start);
                m_start = start;
                m_key = role == UnitRole::KeyPicture || m_keyPending;
                m_open = true;
                m_hasPayload = m_format.pictureCarriesPayload;
                m_hasPendingStart = false;
                m_keyPending = false;
                break;
            }
        }
    }

    void Close(uint64_t end) {
        if (!m_open || end <= m_start || end - m_start > UINT32_MAX) return;
        IndexEntry entry;
        entry.offset = m_start;
        entry.size = static_cast<uint32_t>(end - m_start);
        entry.frameType = m_key ? TrackIndex::kKeyFrameType : P_PICTURE;
        m_entries.push_back(entry);
        m_open = false;
    }

    std::optional<uint64_t> FirstSequenceHeader() const { return m_firstSequenceHeader; }
    std::optional<uint64_t> FirstPicture() const { return m_firstPicture; }

private:
    const ElementaryFormat& m_format;
    std::vector<IndexEntry>& m_entries;
    bool m_open = false;
    bool m_hasPayload = false;
    bool m_key = false;
    uint64_t m_start = 0;
    // Where the headers in front of the next picture begin (a plain pair: gcc 12 takes an optional's
    // value for uninitialised once it is inlined here).
    uint64_t m_pendingStart = 0;
    bool m_hasPendingStart = false;
    bool m_keyPending = false;
    std::optional<uint64_t> m_firstSequenceHeader;
    std::optional<uint64_t> m_firstPicture;
};

Status ReadAt(DataReader& reader, std::mutex& lock, uint64_t pos, uint8_t* dst, uint32_t& length) {
    std::lock_guard guard(lock);
    Status status = reader.SetPosition(pos);
    if (status == UMC_OK) status = reader.ReadData(dst, &length);
    return status == UMC_ERR_END_OF_STREAM ? UMC_OK : status;
}

}  // namespace

Status BuildElementaryIndex(DataReader& reader, std::mutex& readerLock, const ElementaryFormat& format,
                            ElementaryLayout& layout) {
    layout = {};
    uint64_t size;
    {
        std::lock_guard guard(readerLock);
        size = reader.GetSize();
    }
    SampleCutter cutter(format, layout.entries);
    // No larger than the file: a small one does not pay for a megabyte of zeroed memory.
    std::vector<uint8_t> chunk(static_cast<size_t>(std::min<uint64_t>(kScanChunk, size)) + kStartCodePrefix);
    // The last bytes of the chunk before, so that a start code across two chunks is found.
    size_t carried = 0;
    for (uint64_t pos = 0; pos < size;) {
        uint32_t length = static_cast<uint32_t>(std::min<uint64_t>(kScanChunk, size - pos));
        if (ReadAt(reader, readerLock, pos, chunk.data() + carried, length) != UMC_OK || length == 0) break;
        const size_t end = carried + length;
        const uint64_t base = pos - carried;  // file offset of chunk[0]
        const std::span<const uint8_t> scanned(chunk.data(), end);
        for (size_t i = fmt::FindStartCode(scanned, 0); i != fmt::kNoStartCode;
             i = fmt::FindStartCode(scanned, i + 1))
            cutter.Unit(base + i, scanned[i + fmt::kStartCodeSize - 1]);
        carried = std::min<size_t>(kStartCodePrefix, end);
        std::copy(chunk.begin() + static_cast<ptrdiff_t>(end - carried),
                  chunk.begin() + static_cast<ptrdiff_t>(end), chunk.begin());
        pos += length;
    }
    cutter.Close(size);
    if (layout.entries.empty()) return UMC_ERR_INVALID_STREAM;

    const auto header = cutter.FirstSequenceHeader();
    const auto picture = cutter.FirstPicture();
    if (header && picture && *header < *picture && *picture - *header <= kMaxHeaderBytes) {
        layout.headers.resize(static_cast<size_t>(*picture - *header));
        uint32_t length = static_cast<uint32_t>(layout.headers.size());
        if (ReadAt(reader, readerLock, *header, layout.headers.data(), length) != UMC_OK) length = 0;
        layout.headers.resize(length);
    }
    return UMC_OK;
}

}  // namespace UMC
