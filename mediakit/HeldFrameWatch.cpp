// Frame lengths from the headers of the kinds whose libavcodec parser holds a whole frame back.
#include "HeldFrameWatch.h"

#include <algorithm>
#include <span>

#include "Ac3SyncInfo.h"

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace UMC {

namespace {

// Reads the frame length from the first 8 bytes of an AC-3 frame. It returns false, leaving
// `bytes` untouched, when the sync info does not parse.
bool Ac3FrameBytes(const std::array<uint8_t, 8>& head, size_t& bytes) {
    fmt::Ac3SyncInfo sync;
    if (fmt::ReadAc3SyncInfo(std::span<const uint8_t>(head), sync) != fmt::ParseStatus::Ok) return false;
    bytes = sync.frameBytes;
    return true;
}

struct FrameLengthRow {
    int codecId;
    bool (*frameBytes)(const std::array<uint8_t, 8>& head, size_t& bytes);
};
// Only the codecs listed here get a length reader. Any other id leaves m_frameBytes null, so
// HoldsWholeFrame is false for it.
constexpr FrameLengthRow kFrameLengths[] = {
    {AV_CODEC_ID_AC3, &Ac3FrameBytes},
};

}  // namespace

void HeldFrameWatch::SetCodec(int codecId) {
    m_frameBytes = nullptr;
    for (const FrameLengthRow& row : kFrameLengths)
        if (row.codecId == codecId) m_frameBytes = row.frameBytes;
    // Changing codec also starts a fresh count, so bytes counted under the old codec are not
    // measured against the new one.
    m_unframed = 0;
}

void HeldFrameWatch::Took(const uint8_t* data, size_t used) {
    // Only the first 8 bytes since the last restart are kept, while the count grows on every call.
    // For example, calls with 5 bytes and then 10 bytes copy 5 and then 3, and leave m_unframed at
    // 15.
    if (data && m_unframed < m_head.size()) {
        const size_t n = std::min(used, m_head.size() - m_unframed);
        std::copy_n(data, n, m_head.begin() + static_cast<std::ptrdiff_t>(m_unframed));
    }
    m_unframed += used;
}

bool HeldFrameWatch::HoldsWholeFrame() const {
    size_t bytes = 0;
    // All 8 header bytes must be present, and the header's length must equal the exact count. For
    // example, a 1536-byte frame is reported only once exactly 1536 bytes are unframed.
    return m_frameBytes && m_unframed >= m_head.size() && m_frameBytes(m_head, bytes) && bytes == m_unframed;
}

}  // namespace UMC
