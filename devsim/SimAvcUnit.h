// The AV/C side of a simulated unit on the bus: the transport state machine of a deck (or of
// the deck behind a Kessa converter), the unit's type, and its answers to AV/C commands, among
// them the maker's VENDOR-DEPENDENT commands of the converters (model, firmware version,
// settings kept per model, and the Kessa's deck command, deck status, device mode and time code).
// Not thread-safe: its device serialises every call.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "AvcTransport.h"
#include "ExternalDevice.h"
#include "SharedTypes.h"
#include "SimConfig.h"

namespace plat::devices::sim {

class SimAvcUnit {
public:
    SimAvcUnit(SimAvcRole role, std::string firmware);

    SimAvcRole role() const { return m_Role; }
    // The TavrinModel of a converter, 0 for other units.
    int32_t model() const;
    bool hasTransport() const { return m_Role == SimAvcRole::Deck || m_Role == SimAvcRole::Kessa; }
    // ED_DEVTYPE_VCR for decks and the Kessa (it drives a deck), ED_DEVTYPE_CAMERA otherwise.
    int32_t deviceType() const;

    int32_t transportMode() const { return m_Mode; }
    // The mode a deck in this mode reads back as through its TRANSPORT STATE (a pause reads as a
    // forward step); 0 for a state without a mode.
    int32_t readMode() const;
    // E_FAIL for units without a transport and for modes the deck does not take.
    HRESULT putMode(int32_t mode);
    // The stream flows: always from cameras and converters; from a deck in PLAY; from a Kessa
    // in PLAY or while its input (function 0x10) is not the deck.
    bool streaming() const;
    // The end of a tape that does not loop: the deck stops.
    void endOfTape();
    // True once after a rewind was commanded: the tape is back at its start.
    bool takeRewound();

    // One AV/C transaction; the answer has the command's length. `timecode` is the unit's time
    // code now (the Kessa and a deck report it). A deck answers SUBUNIT INFO, TRANSPORT STATE, TIME
    // CODE and the transport commands; the converters their vendor-dependent commands.
    void transact(std::span<const uint8_t> command, std::span<uint8_t> response, size_t* length,
                  PackedTimecode timecode);

    // A converter's setting, as a read of (page, function) answers it; nothing when the model
    // has no such function.
    std::optional<uint8_t> setting(uint8_t page, uint8_t function) const;
    // Sets a setting (also the read-only status functions); false when the model lacks it.
    bool setSetting(uint8_t page, uint8_t function, uint8_t value);
    bool held() const { return m_Held; }
    // The settings as last stored by the store command, when it came.
    const std::optional<std::vector<uint8_t>>& storedSettings() const { return m_Stored; }

private:
    struct Setting {
        uint8_t page;
        uint8_t function;
        uint8_t value;
    };
    Setting* findSetting(uint8_t page, uint8_t function);
    const Setting* findSetting(uint8_t page, uint8_t function) const;
    // The state a deck in the current mode reports.
    fmt::AvcTransportPair transportState() const;
    // Answer code for a unit or tape subunit command; writes operands into the response.
    uint8_t unitCommand(std::span<const uint8_t> command, std::span<uint8_t> response,
                        PackedTimecode timecode);
    // Answer code for a vendor-dependent command; writes data into the response.
    uint8_t vendorCommand(std::span<const uint8_t> command, std::span<uint8_t> response,
                          PackedTimecode timecode);
    uint8_t converterFunction(uint8_t ctype, uint8_t page, uint8_t function, std::span<const uint8_t> data,
                              std::span<uint8_t> answer, PackedTimecode timecode);

    SimAvcRole m_Role;
    std::string m_Firmware;
    int32_t m_Mode;
    bool m_Rewound = false;
    bool m_Held = false;
    std::vector<Setting> m_Settings;
    std::optional<std::vector<uint8_t>> m_Stored;
};

}  // namespace plat::devices::sim
