#include "KessaDeckTable.h"

#include "AvcFrame.h"
#include "SharedTypes.h"

namespace capture::avc {

namespace {

constexpr KessaDeckCommand kCommands[] = {
    {DECK_RECORD, fmt::AVC_OPCODE_RECORD, fmt::AVC_RECORD_RECORD},
    {DECK_RECORD_PAUSE, fmt::AVC_OPCODE_RECORD, fmt::AVC_RECORD_PAUSE},
    {DECK_PLAY_FASTEST_FWD, fmt::AVC_OPCODE_PLAY, fmt::AVC_PLAY_FASTEST_FORWARD},
    {DECK_PLAY_FASTEST_REV, fmt::AVC_OPCODE_PLAY, fmt::AVC_PLAY_FASTEST_REVERSE},
    {DECK_PLAY, fmt::AVC_OPCODE_PLAY, fmt::AVC_PLAY_FORWARD},
    {DECK_PAUSE, fmt::AVC_OPCODE_PLAY, fmt::AVC_PLAY_FORWARD_PAUSE},
    {DECK_STOP, fmt::AVC_OPCODE_WIND, fmt::AVC_WIND_STOP},
    {DECK_REW, fmt::AVC_OPCODE_WIND, fmt::AVC_WIND_REWIND},
    {DECK_FF, fmt::AVC_OPCODE_WIND, fmt::AVC_WIND_FAST_FORWARD},
};

struct KessaDeckState {
    int32_t code;
    uint8_t opcode;
    uint8_t firstOperand;
    uint8_t lastOperand;
};

// A paused deck reads back as forward pause, which is DECK_STEP_FWD, never DECK_PAUSE.
constexpr KessaDeckState kStates[] = {
    {DECK_RECORD, fmt::AVC_OPCODE_RECORD, fmt::AVC_RECORD_RECORD, fmt::AVC_RECORD_RECORD},
    {DECK_RECORD_PAUSE, fmt::AVC_OPCODE_RECORD, fmt::AVC_RECORD_PAUSE, fmt::AVC_RECORD_PAUSE},
    {DECK_STEP_FWD, fmt::AVC_OPCODE_PLAY, fmt::AVC_PLAY_FORWARD_PAUSE, fmt::AVC_PLAY_FORWARD_PAUSE},
    {DECK_PLAY_FASTEST_FWD, fmt::AVC_OPCODE_PLAY, fmt::AVC_PLAY_X1, fmt::AVC_PLAY_FASTEST_FORWARD},
    {DECK_STEP_REV, fmt::AVC_OPCODE_PLAY, fmt::AVC_PLAY_REVERSE_PAUSE, fmt::AVC_PLAY_REVERSE_PAUSE},
    {DECK_PLAY_FASTEST_REV, fmt::AVC_OPCODE_PLAY, fmt::AVC_PLAY_X1_REVERSE, fmt::AVC_PLAY_FASTEST_REVERSE},
    {DECK_PLAY, fmt::AVC_OPCODE_PLAY, fmt::AVC_PLAY_FORWARD, fmt::AVC_PLAY_FORWARD},
    {DECK_STOP, fmt::AVC_OPCODE_WIND, fmt::AVC_WIND_STOP, fmt::AVC_WIND_STOP},
    {DECK_REW, fmt::AVC_OPCODE_WIND, fmt::AVC_WIND_REWIND, fmt::AVC_WIND_REWIND},
    {DECK_FF, fmt::AVC_OPCODE_WIND, fmt::AVC_WIND_FAST_FORWARD, fmt::AVC_WIND_FAST_FORWARD},
    {DECK_PLAY_SLOWEST_FWD, fmt::AVC_OPCODE_PLAY, fmt::AVC_PLAY_SLOWEST_FORWARD,
     fmt::AVC_PLAY_SLOW_FORWARD_1},
    {DECK_PLAY_SLOWEST_REV, fmt::AVC_OPCODE_PLAY, fmt::AVC_PLAY_SLOWEST_REVERSE,
     fmt::AVC_PLAY_SLOW_REVERSE_1},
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
