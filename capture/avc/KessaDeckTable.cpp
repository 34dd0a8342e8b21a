/*
 * Translates between the program's deck codes and the AV/C tape subunit's transport modes. One
 * table pairs each deck code with a mode, and the two functions walk it in opposite directions. An
 * outgoing code goes to its mode's transport row for the command a Kessa is sent. An incoming
 * state pair goes to the mode it names and back to a code.
 */
#include "KessaDeckTable.h"

#include "SharedTypes.h"

namespace capture::avc {

namespace {

struct DeckCodeMode {
    int32_t code;
    fmt::AvcTransportMode mode;
};

// Each mode appears in one row only, so a state read back maps to one code; a mode with no row
// here reads back as DECK_STATUS_UNKNOWN.
constexpr DeckCodeMode kDeckCodes[] = {
    {DECK_RECORD, fmt::AvcTransportMode::Record},
    {DECK_RECORD_PAUSE, fmt::AvcTransportMode::RecordPause},
    {DECK_STEP_FWD, fmt::AvcTransportMode::StepForward},
    {DECK_PLAY_FASTEST_FWD, fmt::AvcTransportMode::PlayFastestForward},
    {DECK_STEP_REV, fmt::AvcTransportMode::StepReverse},
    {DECK_PLAY_FASTEST_REV, fmt::AvcTransportMode::PlayFastestReverse},
    {DECK_PLAY, fmt::AvcTransportMode::Play},
    {DECK_PAUSE, fmt::AvcTransportMode::ForwardPause},
    {DECK_STOP, fmt::AvcTransportMode::Stop},
    {DECK_REW, fmt::AvcTransportMode::Rewind},
    {DECK_FF, fmt::AvcTransportMode::FastForward},
    {DECK_PLAY_SLOWEST_FWD, fmt::AvcTransportMode::PlaySlowestForward},
    {DECK_PLAY_SLOWEST_REV, fmt::AvcTransportMode::PlaySlowestReverse},
};

}  // namespace

std::optional<fmt::AvcTransportPair> findKessaDeckCommand(int32_t code) {
    for (const DeckCodeMode& row : kDeckCodes) {
        if (row.code != code) continue;
        const fmt::AvcTransportRow& transport = fmt::AvcTransportRowOf(row.mode);
        // A listed code whose transport row has no Kessa command ends at nullopt, the same as a
        // code not in the table.
        if (transport.kessaCommand) return transport.command;
    }
    return std::nullopt;
}

int32_t mapKessaDeckState(uint8_t opcode, uint8_t operand) {
    // A pair that names no mode gives an empty optional, which equals no row's mode, so the loop
    // finds nothing and DECK_STATUS_UNKNOWN is returned.
    const std::optional<fmt::AvcTransportMode> mode = fmt::AvcTransportModeOfState({opcode, operand});
    for (const DeckCodeMode& row : kDeckCodes)
        if (mode == row.mode) return row.code;
    return DECK_STATUS_UNKNOWN;
}

}  // namespace capture::avc
