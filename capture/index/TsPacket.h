// One 188-byte MPEG-2 transport packet (ISO/IEC 13818-1, 2.4.3.2): header fields, the
// adaptation field and the payload, each bounded by the packet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace capture {

class TsPacket {
public:
    static constexpr size_t kSize = 188;
    static constexpr uint8_t kSyncByte = 0x47;

    explicit TsPacket(std::span<const uint8_t, kSize> bytes) : m_Bytes(bytes) {}

    std::span<const uint8_t, kSize> bytes() const { return m_Bytes; }
    bool sync() const { return m_Bytes[0] == kSyncByte; }
    bool payloadUnitStart() const { return (m_Bytes[1] & 0x40) != 0; }
    int32_t pid() const { return (m_Bytes[1] & 0x1F) << 8 | m_Bytes[2]; }
    bool hasAdaptationField() const { return (m_Bytes[3] & kAdaptationBit) != 0; }
    bool hasPayload() const { return (m_Bytes[3] & kPayloadBit) != 0; }

    // The adaptation field after its length byte; empty when there is none or its length
    // passes the packet's end.
    std::span<const uint8_t> adaptationField() const {
        if (!hasAdaptationField()) return {};
        const size_t length = m_Bytes[kHeaderSize];
        if (kHeaderSize + 1 + length > kSize) return {};
        return m_Bytes.subspan(kHeaderSize + 1, length);
    }
    // Offset of the adaptation field's end in the packet (kHeaderSize when there is none); 0 when
    // its length passes the packet's end.
    size_t adaptationFieldEnd() const {
        if (!hasAdaptationField()) return kHeaderSize;
        const size_t end = kHeaderSize + 1 + m_Bytes[kHeaderSize];
        return end <= kSize ? end : 0;
    }
    // The payload; empty when there is none or the adaptation field leaves no room.
    std::span<const uint8_t> payload() const {
        if (!hasPayload()) return {};
        const size_t start = adaptationFieldEnd();
        if (start == 0) return {};
        return m_Bytes.subspan(start);
    }

private:
    static constexpr size_t kHeaderSize = 4;
    static constexpr uint8_t kAdaptationBit = 0x20;
    static constexpr uint8_t kPayloadBit = 0x10;

    std::span<const uint8_t, kSize> m_Bytes;
};

}  // namespace capture
