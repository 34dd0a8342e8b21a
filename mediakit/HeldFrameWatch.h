// Watches the bytes given to a libavcodec parser for a frame the parser holds back although it is
// whole: for the kinds whose header gives the frame's length (AC-3), the parser ends a frame only
// where the next one's header begins, so a stream's last frame would wait for ever.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace UMC {

class HeldFrameWatch {
public:
    // codecId: an AVCodecID; a kind whose parser holds nothing back is never reported.
    explicit HeldFrameWatch(int codecId = 0) { SetCodec(codecId); }
    void SetCodec(int codecId);

    // The parser took `used` bytes at `data` (null: a drain, no bytes).
    void Took(const uint8_t* data, size_t used);
    // The parser completed a frame, or starts afresh.
    void Restart() { m_unframed = 0; }
    // Bytes given to the parser since it last completed a frame.
    size_t Unframed() const { return m_unframed; }
    // Whether those bytes are exactly one whole frame, which the parser still holds.
    bool HoldsWholeFrame() const;

private:
    using FrameBytesOf = bool (*)(const std::array<uint8_t, 8>& head, size_t& bytes);
    FrameBytesOf m_frameBytes = nullptr;
    size_t m_unframed = 0;
    std::array<uint8_t, 8> m_head{};  // the first of those bytes
};

}  // namespace UMC
