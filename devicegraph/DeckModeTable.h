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
};

// The mode written for each DeckCode.
constexpr DeckModeRow DECK_MODES_WRITTEN[] = {
    {DECK_RECORD, plat::devices::ED_MODE_RECORD},
    {DECK_RECORD_PAUSE, plat::devices::ED_MODE_RECORD_FREEZE},
    {DECK_STEP_FWD, plat::devices::ED_MODE_STEP_FWD},
    {DECK_PLAY_FASTEST_FWD, plat::devices::ED_MODE_PLAY_FASTEST_FWD},
    {DECK_STEP_REV, plat::devices::ED_MODE_STEP_REV},
    {DECK_PLAY_FASTEST_REV, plat::devices::ED_MODE_PLAY_FASTEST_REV},
    {DECK_PLAY, plat::devices::ED_MODE_PLAY},
    {DECK_PAUSE, plat::devices::ED_MODE_FREEZE},
    {DECK_STOP, plat::devices::ED_MODE_STOP},
    {DECK_REW, plat::devices::ED_MODE_REW},
    {DECK_FF, plat::devices::ED_MODE_FF},
    {DECK_PLAY_SLOWEST_FWD, plat::devices::ED_MODE_PLAY_SLOWEST_FWD},
    {DECK_PLAY_SLOWEST_REV, plat::devices::ED_MODE_PLAY_SLOWEST_REV},
};

// The DeckCode read for each mode.
constexpr DeckModeRow DECK_MODES_READ[] = {
    {DECK_RECORD, plat::devices::ED_MODE_RECORD},
    {DECK_RECORD_PAUSE, plat::devices::ED_MODE_RECORD_FREEZE},
    {DECK_STEP_FWD, plat::devices::ED_MODE_STEP_FWD},
    {DECK_PLAY_FASTEST_FWD, plat::devices::ED_MODE_PLAY_FASTEST_FWD},
    {DECK_STEP_REV, plat::devices::ED_MODE_STEP_REV},
    {DECK_PLAY_FASTEST_REV, plat::devices::ED_MODE_PLAY_FASTEST_REV},
    {DECK_PLAY, plat::devices::ED_MODE_PLAY},
    {DECK_PLAY, plat::devices::ED_MODE_THAW},
    {DECK_PAUSE, plat::devices::ED_MODE_FREEZE},
    {DECK_STOP, plat::devices::ED_MODE_STOP},
    {DECK_REW, plat::devices::ED_MODE_REW},
    {DECK_FF, plat::devices::ED_MODE_FF},
    {DECK_PLAY_SLOWEST_FWD, plat::devices::ED_MODE_PLAY_SLOWEST_FWD},
    {DECK_PLAY_SLOWEST_REV, plat::devices::ED_MODE_PLAY_SLOWEST_REV},
};

constexpr std::optional<int32_t> TransportModeOfDeckCode(int32_t deckCode) {
    for (const auto& row : DECK_MODES_WRITTEN) {
        if (row.deckCode == deckCode) return row.mode;
    }
    return std::nullopt;
}

constexpr std::optional<int32_t> DeckCodeOfTransportMode(int32_t mode) {
    for (const auto& row : DECK_MODES_READ) {
        if (row.mode == mode) return row.deckCode;
    }
    return std::nullopt;
}

static_assert(TransportModeOfDeckCode(DECK_PLAY) == plat::devices::ED_MODE_PLAY);
static_assert(!DeckCodeOfTransportMode(plat::devices::ED_MODE_RECORD_STROBE));

}  // namespace pivrex
