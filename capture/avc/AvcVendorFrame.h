// AV/C VENDOR-DEPENDENT frames (IEC 61883 / AV/C Digital Interface Command Set) as the maker's
// converters use them: the unit addressed, the maker's company_ID, then a header of model, page
// and function ahead of the data. One frame is both the command and, after the transaction, the
// response, so the buffer always holds AVC_FRAME_CAPACITY bytes and bytes past the frame are zero.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>

#include "AvcResponse.h"
#include "IPivrex.h"

namespace capture::avc {

// ctype of a command.
enum class AvcCtype : uint8_t { Control = 0x00, Status = 0x01 };

constexpr uint8_t AVC_SUBUNIT_UNIT = 0xFF;
constexpr uint8_t AVC_OPCODE_VENDOR_DEPENDENT = 0x00;

// Offsets of the vendor header.
constexpr size_t VF_CTYPE = 0;
constexpr size_t VF_SUBUNIT = 1;
constexpr size_t VF_OPCODE = 2;
constexpr size_t VF_COMPANY_ID = 3;  // 3 bytes, most significant first
constexpr size_t VF_RESERVED = 6;
constexpr size_t VF_MODEL = 7;
constexpr size_t VF_PAGE = 8;
constexpr size_t VF_RESERVED2 = 9;
constexpr size_t VF_FUNCTION = 10;
constexpr size_t VF_DATA_LENGTH = 11;
constexpr size_t VF_DATA = 12;
constexpr size_t VF_HEADER_SIZE = VF_DATA;

// Pages of the vendor functions.
constexpr uint8_t VENDOR_PAGE_SETTINGS = 0x00;
constexpr uint8_t VENDOR_PAGE_STATUS = 0x01;

// Frame lengths by use.
constexpr int VF_LENGTH_MODEL_QUERY = 8;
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
    uint8_t response() const { return m_Bytes[VF_CTYPE]; }

  private:
    AvcVendorFrame() = default;
    void writeHeader(AvcCtype ctype, uint8_t reserved, uint8_t model);

    std::array<uint8_t, AVC_FRAME_CAPACITY> m_Bytes{};
    int m_Length = 0;
};

}  // namespace capture::avc
