// Deck transport, transport state, device mode and time code of an AV/C unit. A Kessa is driven
// with AV/C transport commands wrapped in the maker's vendor frames; every other unit through the
// device object's transport control. Every device call or transaction runs under the device guard
// (a transaction with its retries under one hold), so it may come from any thread.
#pragma once

#include <cstdint>
#include <optional>

#include "ConverterControl.h"
#include "DeviceGuard.h"
#include "SharedTypes.h"

namespace capture::avc {

// Calls a deck operation of the device object gets before it counts as failed.
constexpr int DECK_CALL_ATTEMPTS = 3;

class DeckControl {
public:
    DeckControl(DeviceGuard& guard, const ConverterControl& converter)
        : m_Guard(guard), m_Converter(converter) {}

    // Body of CaptureDeckControl: 1 when the deck took the command.
    int DeckCommand(int32_t code);
    // The deck's transport state as a DeckCode: 1 with *state written, 0 when it could not be read
    // (*state untouched). On entry *state holds the state last known, which a device that answers
    // without naming a state reports again.
    int GetDeckStatus(int32_t* state);
    // DeviceMode; DEVICE_MODE_UNKNOWN when the unit is in neither mode or the query failed.
    int32_t GetDeviceMode();
    // As GetDeviceMode, but nothing when the query failed, so a failure is not taken for a mode.
    std::optional<int32_t> ReadDeviceMode();
    // Time code of a Kessa; TIMECODE_UNKNOWN (every bit set) when it did not answer.
    PackedTimecode GetKessaTimecode();
    // Time code of the device object's reader; TIMECODE_UNKNOWN when it has none or gave none.
    PackedTimecode GetDeviceTimecode();

private:
    bool isKessa() const;
    std::optional<int32_t> readKessaDeviceMode();

    DeviceGuard& m_Guard;
    const ConverterControl& m_Converter;
};

}  // namespace capture::avc
