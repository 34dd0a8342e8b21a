// AV/C frames (AV/C Digital Interface Command Set): the command types and response codes of
// byte 0, and the layout of a VENDOR-DEPENDENT frame as the maker's converters use it: the unit
// addressed, the 24-bit company_ID, then model, page and function ahead of the data.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fmt {

// ctype of a command (byte 0).
constexpr uint8_t AVC_CTYPE_CONTROL = 0x00;
constexpr uint8_t AVC_CTYPE_STATUS = 0x01;

// response of an answer (byte 0).
constexpr uint8_t AVC_RESPONSE_NOT_IMPLEMENTED = 0x08;
constexpr uint8_t AVC_RESPONSE_ACCEPTED = 0x09;
constexpr uint8_t AVC_RESPONSE_REJECTED = 0x0A;
constexpr uint8_t AVC_RESPONSE_IN_TRANSITION = 0x0B;
constexpr uint8_t AVC_RESPONSE_STABLE = 0x0C;
constexpr uint8_t AVC_RESPONSE_CHANGED = 0x0D;
constexpr uint8_t AVC_RESPONSE_INTERIM = 0x0F;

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

// The STATUS frame that asks for the model ends after the model byte.
constexpr int VF_LENGTH_MODEL_QUERY = static_cast<int>(VF_MODEL) + 1;

// Pages of the vendor functions.
constexpr uint8_t VENDOR_PAGE_SETTINGS = 0x00;
constexpr uint8_t VENDOR_PAGE_STATUS = 0x01;

}  // namespace fmt
