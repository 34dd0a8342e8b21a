#include "KessaDeckTable.h"

#include "SharedTypes.h"

namespace capture::avc {

namespace {

// clang-format off
constexpr KessaDeckCommand kCommands[] = {
    {DECK_RECORD, AVC_OPCODE_RECORD, 0x75},            // record
    {DECK_RECORD_PAUSE, AVC_OPCODE_RECORD, 0x7D},      // record pause
    {DECK_PLAY_FASTEST_FWD, AVC_OPCODE_PLAY, 0x3F},    // fastest forward
    {DECK_PLAY_FASTEST_REV, AVC_OPCODE_PLAY, 0x4F},    // fastest reverse
    {DECK_PLAY, AVC_OPCODE_PLAY, 0x75},                // forward
    {DECK_PAUSE, AVC_OPCODE_PLAY, 0x7D},               // forward pause
    {DECK_STOP, AVC_OPCODE_WIND, 0x60},                // stop
    {DECK_REW, AVC_OPCODE_WIND, 0x65},                 // rewind
    {DECK_FF, AVC_OPCODE_WIND, 0x75},                  // fast forward
};
// clang-format on

struct KessaDeckState {
    int32_t code;
    uint8_t opcode;
    uint8_t firstOperand;
    uint8_t lastOperand;
};

// A paused deck reads back as forward pause, which is DECK_STEP_FWD, never DECK_PAUSE.
constexpr KessaDeckState kStates[] = {
    {DECK_RECORD, AVC_OPCODE_RECORD, 0x75, 0x75},
    {DECK_RECORD_PAUSE, AVC_OPCODE_RECORD, 0x7D, 0x7D},
    {DECK_STEP_FWD, AVC_OPCODE_PLAY, 0x7D, 0x7D},
    {DECK_PLAY_FASTEST_FWD, AVC_OPCODE_PLAY, 0x38, 0x3F},
    {DECK_STEP_REV, AVC_OPCODE_PLAY, 0x6D, 0x6D},
    {DECK_PLAY_FASTEST_REV, AVC_OPCODE_PLAY, 0x48, 0x4F},
    {DECK_PLAY, AVC_OPCODE_PLAY, 0x75, 0x75},
    {DECK_STOP, AVC_OPCODE_WIND, 0x60, 0x60},
    {DECK_REW, AVC_OPCODE_WIND, 0x65, 0x65},
    {DECK_FF, AVC_OPCODE_WIND, 0x75, 0x75},
    {DECK_PLAY_SLOWEST_FWD, AVC_OPCODE_PLAY, 0x31, 0x37},
    {DECK_PLAY_SLOWEST_REV, AVC_OPCODE_PLAY, 0x41, 0x47},
};

}  // namespace

const KessaDeckCommand* findKessaDeckCommand(int32_t code) {
    for (const KessaDeckCommand& row : kCommands)
        if (row.code == code) return &row;
    return nullptr;
}

int32_t mapKessaDeckState(uint8_t opcode, uint8_t operand) {
    for (const KessaDeckState& row : kStates)
        if (row.opcode == opcode && operand >= row.firstOperand && operand <= row.lastOperand)
            return row.code;
    return DECK_STATUS_UNKNOWN;
}

}  // namespace capture::avc
