// AV/C VENDOR-DEPENDENT frames of the maker's converters (layout in AvcFrame.h). One frame is
// both the command and, after the transaction, the response, so the buffer always holds
// AVC_FRAME_CAPACITY bytes and bytes past the frame are zero.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>

#include "AvcFrame.h"
#include "IPivrex.h"

namespace capture::avc {

// ctype of a command.
enum class AvcCtype : uint8_t { Control = fmt::AVC_CTYPE_CONTROL, Status = fmt::AVC_CTYPE_STATUS };

// Frame lengths by use.
constexpr int VF_LENGTH_ONE_BYTE = 13;
constexpr int VF_LENGTH_TWO_BYTES = 14;
constexpr int VF_LENGTH_FOUR_BYTES = 16;
constexpr int VF_LENGTH_FIRMWARE = 20;  // 5 data bytes and 3 more bytes of 0xFF

class AvcVendorFrame {
public:
    // The 8-byte STATUS frame asking for the model: reserved and model bytes 0xFF.
    static AvcVendorFrame modelQuery();
    // A STATUS frame asking dataLength bytes; every byte from offset 12 up to frameLength is 0xFF.
    static AvcVendorFrame statusRequest(uint8_t model, uint8_t page, uint8_t function, uint8_t dataLength,
                                        int frameLength);
    // A CONTROL frame writing the data bytes; the frame ends with them.
    static AvcVendorFrame control(uint8_t model, uint8_t page, uint8_t function,
                                  std::initializer_list<uint8_t> data);

    uint8_t* data() { return m_Bytes.data(); }
    const uint8_t* data() const { return m_Bytes.data(); }
    int* lengthPtr() { return &m_Length; }
    int length() const { return m_Length; }

    // Byte at an offset of the frame as it stands (command, or answer after a transaction); nothing
    // when the offset lies beyond the frame's length.
    std::optional<uint8_t> at(size_t offset) const;
    uint8_t response() const { return m_Bytes[fmt::VF_CTYPE]; }

private:
    AvcVendorFrame() = default;
    void writeHeader(AvcCtype ctype, uint8_t reserved, uint8_t model);

    std::array<uint8_t, AVC_FRAME_CAPACITY> m_Bytes{};
    int m_Length = 0;
};

}  // namespace capture::avc
