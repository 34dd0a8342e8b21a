// AV/C transport modes, unit and tape subunit commands, and views of their answers.
#include "AvcTransport.h"

#include <algorithm>
#include <iterator>

#include "ByteReader.h"

namespace fmt {
namespace {

// Offsets in a frame: byte 0 ctype or response, 1 subunit, 2 opcode, operands from 3.
constexpr size_t kOpcode = 2;
constexpr size_t kOperand0 = 3;
constexpr size_t kOperand1 = 4;
constexpr size_t kOperand2 = 5;

// SUBUNIT INFO page 0 (extension code 7) answers four entries (operands 1..4), each
// subunit_type << 3 | max_subunit_ID.
constexpr uint8_t kSubunitInfoPage0 = 0x07;
constexpr size_t kSubunitInfoEntries = 4;
// Operands that a command does not set are filled with this byte.
constexpr uint8_t kUnusedOperand = 0xFF;

// OUTPUT PLUG SIGNAL FORMAT: operand 1 is the CIP FMT with its two top bits set, operand 2 the
// first FDF byte.
constexpr uint8_t kOutputPlug0 = 0x00;
constexpr uint8_t kFmtMask = 0x3F;
constexpr uint8_t kFmtMpeg2Ts = 0x20;  // IEC 61883-4
constexpr uint8_t kFdf50_60 = 0x80;    // IEC 61883-2: set for 625/50

// ctype, subunit, opcode, then the operands given and 0xFF for the rest of `size`.
AvcCommand Command(uint8_t ctype, uint8_t subunit, uint8_t opcode, std::initializer_list<uint8_t> operands,
                   size_t size) {
    AvcCommand c;
    // Filling with 0xFF first marks every operand the caller did not give as unused. The answer
    // later writes its values into those places.
    c.bytes.fill(kUnusedOperand);
    c.bytes[0] = ctype;
    c.bytes[1] = subunit;
    c.bytes[kOpcode] = opcode;
    std::copy(operands.begin(), operands.end(), c.bytes.begin() + kOperand0);
    // size is how many bytes of the frame are sent: 4 for ctype, subunit, opcode and one operand,
    // or 8 when the answer needs room for operands 1 to 4.
    c.size = size;
    return c;
}

}  // namespace

const AvcTransportRow& AvcTransportRowOf(AvcTransportMode mode) {
    // Linear search of kAvcTransportModes that returns the first row with this mode.
    const auto* row = std::find_if(std::begin(kAvcTransportModes), std::end(kAvcTransportModes),
                                   [&](const AvcTransportRow& r) { return r.mode == mode; });
    return *row;
}

std::optional<AvcTransportMode> AvcTransportModeOfState(AvcTransportPair state) {
    // Only rows marked readBack map a state. The first row whose opcode matches and whose operand
    // range holds the operand wins, so the table order decides any overlap.
    for (const AvcTransportRow& row : kAvcTransportModes)
        if (row.readBack && row.state.opcode == state.opcode && state.operand >= row.firstOperand &&
            state.operand <= row.lastOperand)
            return row.mode;
    return std::nullopt;
}

std::optional<AvcTransportMode> AvcTransportModeOfCommand(AvcTransportPair command) {
    for (const AvcTransportRow& row : kAvcTransportModes)
        if (row.command == command) return row.mode;
    return std::nullopt;
}

AvcCommand AvcTransportControlCommand(AvcTransportMode mode) {
    const AvcTransportPair command = AvcTransportRowOf(mode).command;
    return Command(AVC_CTYPE_CONTROL, AVC_SUBUNIT_TAPE, command.opcode, {command.operand}, 4);
}

AvcCommand AvcTransportStateCommand() {
    return Command(AVC_CTYPE_STATUS, AVC_SUBUNIT_TAPE, AVC_OPCODE_TRANSPORT_STATE,
                   {AVC_OPERAND_TRANSPORT_STATE}, 4);
}

AvcCommand AvcTimeCodeCommand() {
    // Operands 1 to 4 stay at 0xFF; the answer fills them with the time code that ReadAvcTimeCode
    // reads.
    return Command(AVC_CTYPE_STATUS, AVC_SUBUNIT_TAPE, AVC_OPCODE_TIME_CODE, {AVC_OPERAND_TIME_CODE_STATUS},
                   8);
}

AvcCommand AvcSubunitInfoCommand() {
    // Operands 1 to 4 are the four placeholders that the SUBUNIT INFO answer fills with subunit
    // entries.
    return Command(AVC_CTYPE_STATUS, AVC_SUBUNIT_UNIT, AVC_OPCODE_SUBUNIT_INFO, {kSubunitInfoPage0}, 8);
}

AvcCommand AvcOutputPlugSignalFormatCommand() {
    return Command(AVC_CTYPE_STATUS, AVC_SUBUNIT_UNIT, AVC_OPCODE_OUTPUT_PLUG_SIGNAL_FORMAT, {kOutputPlug0},
                   8);
}

std::optional<AvcTransportPair> ReadAvcTransportState(std::span<const uint8_t> answer) {
    // At least 4 bytes are needed. Per the header comment, the answer's opcode and operand 0 are
    // the state pair.
    if (answer.size() <= kOperand0) return std::nullopt;
    return AvcTransportPair{answer[kOpcode], answer[kOperand0]};
}

std::optional<uint32_t> ReadAvcTimeCode(std::span<const uint8_t> answer) {
    if (answer.size() < kOperand1 + 4) return std::nullopt;
    ByteReader r(answer.subspan(kOperand1));
    // Big-endian from operand 1, the same byte order that WriteAvcTimeCode uses.
    return r.u32be();
}

std::optional<AvcSubunits> ReadAvcSubunitInfo(std::span<const uint8_t> answer) {
    if (answer.size() < kOperand1 + kSubunitInfoEntries) return std::nullopt;
    AvcSubunits subunits;
    for (size_t i = 0; i < kSubunitInfoEntries; ++i) {
        // An unused 0xFF entry gives type 0x1F, which is neither tape nor camera.
        const uint8_t type = answer[kOperand1 + i] >> 3;
        subunits.tape = subunits.tape || type == AVC_SUBUNIT_TYPE_TAPE;
        subunits.camera = subunits.camera || type == AVC_SUBUNIT_TYPE_CAMERA;
    }
    return subunits;
}

std::optional<AvcSignalFormat> ReadAvcOutputPlugSignalFormat(std::span<const uint8_t> answer) {
    if (answer.size() <= kOperand2) return std::nullopt;
    AvcSignalFormat format;
    format.mpeg2Ts = (answer[kOperand1] & kFmtMask) == kFmtMpeg2Ts;
    // FDF is only read when the format is not MPEG-2 TS. For example, operand 1 = 0xE0 masks to
    // 0x20, so the format is TS and system625 stays false.
    format.system625 = !format.mpeg2Ts && (answer[kOperand2] & kFdf50_60) != 0;
    return format;
}

bool WriteAvcTransportState(std::span<uint8_t> answer, AvcTransportPair state) {
    if (answer.size() <= kOperand0) return false;
    answer[kOpcode] = state.opcode;
    answer[kOperand0] = state.operand;
    return true;
}

bool WriteAvcTimeCode(std::span<uint8_t> answer, uint32_t timecode) {
    if (answer.size() < kOperand1 + 4) return false;
    // i = 0 shifts by 24, so the most significant byte goes into operand 1.
    for (size_t i = 0; i < 4; ++i) answer[kOperand1 + i] = static_cast<uint8_t>(timecode >> (24 - 8 * i));
    return true;
}

bool WriteAvcSubunitInfo(std::span<uint8_t> answer, uint8_t subunitType) {
    if (answer.size() < kOperand1 + kSubunitInfoEntries) return false;
    answer[kOperand1] = AvcSubunitAddress(subunitType);
    // Only the first entry names a subunit, with ID 0. The other three are marked unused.
    std::fill_n(answer.begin() + kOperand1 + 1, kSubunitInfoEntries - 1, kUnusedOperand);
    return true;
}

}  // namespace fmt
