// DeckCode against the AV/C transport commands a Kessa carries in its deck frames (AV/C Tape
// Recorder/Player Subunit: opcodes RECORD, PLAY, WIND with their operands).
#pragma once

#include <cstdint>

namespace capture::avc {

struct KessaDeckCommand {
    int32_t code;
    uint8_t opcode;
    uint8_t operand;
};

// The transport command a deck code is sent as, or null for a code a Kessa is not sent.
const KessaDeckCommand* findKessaDeckCommand(int32_t code);
// The deck code of a transport state read back; DECK_STATUS_UNKNOWN for any other pair.
int32_t mapKessaDeckState(uint8_t opcode, uint8_t operand);

}  // namespace capture::avc
