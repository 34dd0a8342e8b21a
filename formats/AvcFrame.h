// AV/C frames (AV/C Digital Interface Command Set): the frame sizes, the command types and
// response codes of byte 0, the subunits addressed in byte 1, the tape recorder/player subunit's
// transport commands and operands (AV/C Tape Recorder/Player Subunit), and the layout of a
// VENDOR-DEPENDENT frame as the maker's converters use it: the unit addressed, the 24-bit
// company_ID, then model, page and function ahead of the data, with the converters' functions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fmt {

// The smallest frame (ctype, subunit, opcode) and the largest an FCP register carries.
constexpr size_t AVC_FRAME_MIN = 3;
constexpr size_t AVC_FRAME_CAPACITY = 512;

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

// subunit_type values, and the address byte of a subunit (subunit_type << 3 | subunit_ID).
constexpr uint8_t AVC_SUBUNIT_TYPE_TAPE = 0x04;    // tape recorder/player
constexpr uint8_t AVC_SUBUNIT_TYPE_CAMERA = 0x07;  // video camera
constexpr uint8_t AvcSubunitAddress(uint8_t type, uint8_t id = 0) {
    return static_cast<uint8_t>(type << 3 | id);
}
constexpr uint8_t AVC_SUBUNIT_TAPE = AvcSubunitAddress(AVC_SUBUNIT_TYPE_TAPE);
constexpr uint8_t AVC_SUBUNIT_CAMERA = AvcSubunitAddress(AVC_SUBUNIT_TYPE_CAMERA);
constexpr uint8_t AVC_SUBUNIT_UNIT = 0xFF;

// Unit commands.
constexpr uint8_t AVC_OPCODE_VENDOR_DEPENDENT = 0x00;
constexpr uint8_t AVC_OPCODE_OUTPUT_PLUG_SIGNAL_FORMAT = 0x18;
constexpr uint8_t AVC_OPCODE_SUBUNIT_INFO = 0x31;

// Tape subunit commands. A TRANSPORT STATE answer names the state as the command that leads to
// it: RECORD, PLAY or WIND in the opcode place, then that command's operand.
constexpr uint8_t AVC_OPCODE_TIME_CODE = 0x51;
constexpr uint8_t AVC_OPCODE_RECORD = 0xC2;
constexpr uint8_t AVC_OPCODE_PLAY = 0xC3;
constexpr uint8_t AVC_OPCODE_WIND = 0xC4;
constexpr uint8_t AVC_OPCODE_TRANSPORT_STATE = 0xD0;

// Operands of TIME CODE and TRANSPORT STATE status commands.
constexpr uint8_t AVC_OPERAND_TIME_CODE_STATUS = 0x71;
constexpr uint8_t AVC_OPERAND_TRANSPORT_STATE = 0x7F;

// Operands of RECORD.
constexpr uint8_t AVC_RECORD_RECORD = 0x75;
constexpr uint8_t AVC_RECORD_PAUSE = 0x7D;

// Operands of PLAY: the forward speeds run from SLOWEST_FORWARD up through X1 to
// FASTEST_FORWARD, the reverse ones likewise.
constexpr uint8_t AVC_PLAY_NEXT_FRAME = 0x30;
constexpr uint8_t AVC_PLAY_SLOWEST_FORWARD = 0x31;
constexpr uint8_t AVC_PLAY_SLOW_FORWARD_1 = 0x37;
constexpr uint8_t AVC_PLAY_X1 = 0x38;
constexpr uint8_t AVC_PLAY_FAST_FORWARD_1 = 0x39;
constexpr uint8_t AVC_PLAY_FASTEST_FORWARD = 0x3F;
constexpr uint8_t AVC_PLAY_PREVIOUS_FRAME = 0x40;
constexpr uint8_t AVC_PLAY_SLOWEST_REVERSE = 0x41;
constexpr uint8_t AVC_PLAY_SLOW_REVERSE_1 = 0x47;
constexpr uint8_t AVC_PLAY_X1_REVERSE = 0x48;
constexpr uint8_t AVC_PLAY_FAST_REVERSE_1 = 0x49;
constexpr uint8_t AVC_PLAY_FASTEST_REVERSE = 0x4F;
constexpr uint8_t AVC_PLAY_REVERSE_PAUSE = 0x6D;
constexpr uint8_t AVC_PLAY_FORWARD = 0x75;
constexpr uint8_t AVC_PLAY_FORWARD_PAUSE = 0x7D;

// Operands of WIND.
constexpr uint8_t AVC_WIND_STOP = 0x60;
constexpr uint8_t AVC_WIND_REWIND = 0x65;
constexpr uint8_t AVC_WIND_FAST_FORWARD = 0x75;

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

// The STATUS frame that asks for the model ends after the model byte; it carries this byte in
// the reserved and model places, and the answer names the model.
constexpr uint8_t VF_MODEL_QUERY_BYTE = 0xFF;
constexpr int VF_LENGTH_MODEL_QUERY = static_cast<int>(VF_MODEL) + 1;

// Pages of the vendor functions.
constexpr uint8_t VENDOR_PAGE_SETTINGS = 0x00;
constexpr uint8_t VENDOR_PAGE_STATUS = 0x01;

// Functions of a Kessa beyond its one-byte settings. The deck functions carry a tape subunit's
// transport pair (opcode, operand) as their data; the device mode's first data byte is the
// address byte of the subunit the first source shows, the second source's mode a byte of its own.
constexpr uint8_t VENDOR_FN_FIRMWARE = 0x00;  // page 1, every model: VENDOR_FIRMWARE_CHARS characters
constexpr uint8_t VENDOR_FN_TIMECODE = 0x08;  // page 1: frames, seconds, minutes, hours
constexpr uint8_t VENDOR_FN_INPUT = 0x10;     // page 0: the input; 0 is the deck
constexpr uint8_t VENDOR_FN_DECK_STATUS = 0x15;
constexpr uint8_t VENDOR_FN_DEVICE_MODE_SECOND = 0x2C;
constexpr uint8_t VENDOR_FN_HOLD = 0x2F;
constexpr uint8_t VENDOR_FN_DECK_COMMAND = 0x30;
constexpr uint8_t VENDOR_FN_STORE = 0x3F;
constexpr uint8_t VENDOR_FN_DEVICE_MODE = 0x70;
constexpr size_t VENDOR_FIRMWARE_CHARS = 5;
constexpr uint8_t VENDOR_SECOND_SOURCE_VCR = 0x00;
constexpr uint8_t VENDOR_SECOND_SOURCE_CAMERA = AVC_SUBUNIT_CAMERA;

}  // namespace fmt
