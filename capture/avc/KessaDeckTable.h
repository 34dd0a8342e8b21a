// DeckCode against the transport modes of the AV/C tape subunit, whose commands a Kessa carries
// in its deck frames and whose states it reports.
#pragma once

#include <cstdint>
#include <optional>

#include "AvcTransport.h"

namespace capture::avc {

// The transport command a deck code is sent as, or nothing for a code a Kessa is not sent.
std::optional<fmt::AvcTransportPair> findKessaDeckCommand(int32_t code);
// The deck code of a transport state read back; DECK_STATUS_UNKNOWN for any other pair.
int32_t mapKessaDeckState(uint8_t opcode, uint8_t operand);

}  // namespace capture::avc
