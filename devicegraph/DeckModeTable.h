// DeckCode <-> transport mode, both ways. Writing knows one mode per code; reading also maps
// THAW to PLAY. Codes and modes outside the tables have no counterpart.
#pragma once

#include <cstdint>
#include <optional>

#include "ExternalDevice.h"
#include "SharedTypes.h"

namespace pivrex {

struct DeckModeRow {
    int32_t deckCode;
    int32_t mode;
    bool written;  // the mode written for the code; every row is read back as the code
};

constexpr DeckModeRow DECK_MODES[] = {
    {DECK_RECORD, plat::devices::ED_MODE_RECORD, true},
    {DECK_RECORD_PAUSE, plat::devices::ED_MODE_RECORD_FREEZE, true},
    {DECK_STEP_FWD, plat::devices::ED_MODE_STEP_FWD, true},
    {DECK_PLAY_FASTEST_FWD, plat::devices::ED_MODE_PLAY_FASTEST_FWD, true},
    {DECK_STEP_REV, plat::devices::ED_MODE_STEP_REV, true},
    {DECK_PLAY_FASTEST_REV, plat::devices::ED_MODE_PLAY_FASTEST_REV, true},
    {DECK_PLAY, plat::devices::ED_MODE_PLAY, true},
    {DECK_PLAY, plat::devices::ED_MODE_THAW, false},
    {DECK_PAUSE, plat::devices::ED_MODE_FREEZE, true},
    {DECK_STOP, plat::devices::ED_MODE_STOP, true},
    {DECK_REW, plat::devices::ED_MODE_REW, true},
    {DECK_FF, plat::devices::ED_MODE_FF, true},
    {DECK_PLAY_SLOWEST_FWD, plat::devices::ED_MODE_PLAY_SLOWEST_FWD, true},
    {DECK_PLAY_SLOWEST_REV, plat::devices::ED_MODE_PLAY_SLOWEST_REV, true},
};

constexpr std::optional<int32_t> TransportModeOfDeckCode(int32_t deckCode) {
    for (const auto& row : DECK_MODES) {
        if (row.written && row.deckCode == deckCode) return row.mode;
    }
    return std::nullopt;
}

constexpr std::optional<int32_t> DeckCodeOfTransportMode(int32_t mode) {
    for (const auto& row : DECK_MODES) {
        if (row.mode == mode) return row.deckCode;
    }
    return std::nullopt;
}

static_assert(TransportModeOfDeckCode(DECK_PLAY) == plat::devices::ED_MODE_PLAY);
static_assert(!DeckCodeOfTransportMode(plat::devices::ED_MODE_RECORD_STROBE));

}  // namespace pivrex
