// A simulated AV/C unit (see SimAvcUnit.h). Commands follow the AV/C Digital Interface Command
// Set: ctype, subunit, opcode, operands; a VENDOR-DEPENDENT command carries the 24-bit company
// id and, for the maker's converters, model, page, function, data length and data. Transport
// commands and states are those of formats/AvcTransport, as a real deck's are.
#include "SimAvcUnit.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "AvcFrame.h"
#include "AvcTransport.h"
#include "ByteReader.h"
#include "ConverterSettings.h"
#include "TavrinVendor.h"

namespace plat::devices::sim {
namespace {

// Rows of VENDOR_SETTINGS are matched with modelBit(model()), which shifts 1 by the model number,
// so each bit here must sit at its model's number.
enum ModelBit : uint8_t { PRO = 1 << 1, MINI = 1 << 2, KESSA = 1 << 3, ALL = PRO | MINI | KESSA };
// READ_WRITE is WRITE | READ. converterFunction tests the two bits separately for control and
// status requests.
enum Access : uint8_t { WRITE = 1, READ = 2, READ_WRITE = 3 };

// One row of the vendor settings table. It gives the page and function that address the setting,
// the models that have it, whether it can be written, read or both, and the value each unit starts
// with.
struct VendorSetting {
    uint8_t page;
    uint8_t function;
    uint8_t models;
    uint8_t access;
    uint8_t initial;
};

// The settings each model keeps (one data byte each).
constexpr VendorSetting VENDOR_SETTINGS[] = {
    {fmt::VENDOR_PAGE_SETTINGS, fmt::VENDOR_FN_SETTING_00, ALL, WRITE, 0x00},
    {fmt::VENDOR_PAGE_SETTINGS, fmt::VENDOR_FN_SETTING_02, ALL, READ_WRITE, 0x00},
    {fmt::VENDOR_PAGE_SETTINGS, fmt::VENDOR_FN_SETTING_01, PRO, READ_WRITE, 0x00},
    {fmt::VENDOR_PAGE_SETTINGS, fmt::VENDOR_FN_INPUT, MINI | KESSA, READ_WRITE, 0x00},
    {fmt::VENDOR_PAGE_SETTINGS, fmt::VENDOR_FN_SETTING_2E, KESSA, READ_WRITE, 0x00},
    {fmt::VENDOR_PAGE_SETTINGS, fmt::VENDOR_FN_SETTING_0A, MINI | KESSA, READ_WRITE, 0x00},
    {fmt::VENDOR_PAGE_SETTINGS, fmt::VENDOR_FN_SETTING_16, MINI | KESSA, READ_WRITE, 0x00},
    {fmt::VENDOR_PAGE_STATUS, fmt::VENDOR_FN_STATUS_1B, MINI | KESSA, READ, 0x00},
    {fmt::VENDOR_PAGE_STATUS, fmt::VENDOR_FN_STATUS_25, MINI | KESSA, READ, 0x00},
    {fmt::VENDOR_PAGE_STATUS, fmt::VENDOR_FN_STATUS_10, MINI | KESSA, READ, 0x00},
};

// Model 0 maps to bit 0, which no row carries, so it can never match a setting.
uint8_t modelBit(int32_t model) { return static_cast<uint8_t>(1u << model); }

}  // namespace

// A unit with a transport starts in play; any other unit starts in stop. Model 0 keeps no
// settings. Otherwise the unit copies the rows for its model in table order, and the values
// captured by the store function follow that same order.
SimAvcUnit::SimAvcUnit(SimAvcRole role, std::string firmware)
    : m_Role(role), m_Firmware(std::move(firmware)), m_Mode(hasTransport() ? ED_MODE_PLAY : ED_MODE_STOP) {
    const int32_t m = model();
    if (m == 0) return;
    for (const auto& row : VENDOR_SETTINGS) {
        if (row.models & modelBit(m)) m_Settings.push_back({row.page, row.function, row.initial});
    }
}

// Only the three converter roles have a model; every other role, decks and cameras included,
// returns MODEL_NONE.
int32_t SimAvcUnit::model() const {
    switch (m_Role) {
        case SimAvcRole::TavrinPro:
            return MODEL_TAVRIN_PRO;
        case SimAvcRole::TavrinMini:
            return MODEL_TAVRIN_MINI;
        case SimAvcRole::Kessa:
            return MODEL_KESSA;
        default:
            return MODEL_NONE;
    }
}

int32_t SimAvcUnit::deviceType() const { return hasTransport() ? ED_DEVTYPE_VCR : ED_DEVTYPE_CAMERA; }

// Cameras have no transport, so they refuse every mode. A mode with no AV/C equivalent is refused
// too. The stored mode is mapped back from the AV/C mode, and a rewind request raises a flag that
// takeRewound reports once.
HRESULT SimAvcUnit::putMode(int32_t mode) {
    if (!hasTransport()) return E_FAIL;
    const std::optional<fmt::AvcTransportMode> avc = AvcTransportModeOf(mode);
    if (!avc) return E_FAIL;
    m_Mode = EdModeOf(*avc);
    if (mode == ED_MODE_REW) m_Rewound = true;
    return S_OK;
}

// A unit without a transport always streams. A Kessa whose input setting is nonzero streams
// whatever its transport mode. Otherwise the unit streams only in play.
bool SimAvcUnit::streaming() const {
    if (!hasTransport()) return true;
    if (m_Role == SimAvcRole::Kessa) {
        const Setting* input = findSetting(fmt::VENDOR_PAGE_SETTINGS, fmt::VENDOR_FN_INPUT);
        if (input && input->value != 0) return true;
    }
    return m_Mode == ED_MODE_PLAY;
}

void SimAvcUnit::endOfTape() {
    if (hasTransport()) m_Mode = ED_MODE_STOP;
}

// Reads the flag and clears it in one step, so each rewind is reported once.
bool SimAvcUnit::takeRewound() { return std::exchange(m_Rewound, false); }

SimAvcUnit::Setting* SimAvcUnit::findSetting(uint8_t page, uint8_t function) {
    for (auto& s : m_Settings) {
        if (s.page == page && s.function == function) return &s;
    }
    return nullptr;
}

// The const overload reuses the mutable search and only reads the result.
const SimAvcUnit::Setting* SimAvcUnit::findSetting(uint8_t page, uint8_t function) const {
    return const_cast<SimAvcUnit*>(this)->findSetting(page, function);
}

std::optional<uint8_t> SimAvcUnit::setting(uint8_t page, uint8_t function) const {
    const Setting* s = findSetting(page, function);
    return s ? std::optional<uint8_t>(s->value) : std::nullopt;
}

bool SimAvcUnit::setSetting(uint8_t page, uint8_t function, uint8_t value) {
    Setting* s = findSetting(page, function);
    if (!s) return false;
    s->value = value;
    return true;
}

// The response starts as a copy of the command, truncated to the shorter span, and its first byte
// is then replaced by the response code. A frame too short to hold an opcode goes to
// vendorCommand, whose reader then fails and answers not-implemented. The short-circuit also keeps
// command[VF_OPCODE] from being read in that case.
void SimAvcUnit::transact(std::span<const uint8_t> command, std::span<uint8_t> response, size_t* length,
                          PackedTimecode timecode) {
    const size_t n = std::min(command.size(), response.size());
    std::memcpy(response.data(), command.data(), n);
    *length = n;
    const bool vendor = n <= fmt::VF_OPCODE || command[fmt::VF_OPCODE] == fmt::AVC_OPCODE_VENDOR_DEPENDENT;
    response[0] = vendor ? vendorCommand(command.first(n), response.first(n), timecode)
                         : unitCommand(command.first(n), response.first(n), timecode);
}

// A mode with no AV/C row yields a state pair of 0xFF bytes.
fmt::AvcTransportPair SimAvcUnit::transportState() const {
    const std::optional<fmt::AvcTransportMode> mode = AvcTransportModeOf(m_Mode);
    return mode ? fmt::AvcTransportRowOf(*mode).state : fmt::AvcTransportPair{0xFF, 0xFF};
}

// Converts the mode to a state and back again. A state that maps to no mode reads as 0.
int32_t SimAvcUnit::readMode() const {
    const std::optional<fmt::AvcTransportMode> read = fmt::AvcTransportModeOfState(transportState());
    return read ? EdModeOf(*read) : 0;
}

// A status request for subunit info is answered for every role. Tape status and control requests
// are served only for the plain deck role; others get not-implemented.
uint8_t SimAvcUnit::unitCommand(std::span<const uint8_t> command, std::span<uint8_t> response,
                                PackedTimecode timecode) {
    const uint8_t ctype = command[0];
    const uint8_t subunit = command[1];
    const uint8_t opcode = command[fmt::VF_OPCODE];
    auto stable = [](bool written) {
        return written ? fmt::AVC_RESPONSE_STABLE : fmt::AVC_RESPONSE_REJECTED;
    };
    if (subunit == fmt::AVC_SUBUNIT_UNIT && ctype == fmt::AVC_CTYPE_STATUS &&
        opcode == fmt::AVC_OPCODE_SUBUNIT_INFO)
        return stable(fmt::WriteAvcSubunitInfo(response, deviceType() == ED_DEVTYPE_VCR
                                                             ? fmt::AVC_SUBUNIT_TYPE_TAPE
                                                             : fmt::AVC_SUBUNIT_TYPE_CAMERA));
    // A plain deck's tape subunit; a Kessa's deck is driven through the Kessa's own functions.
    if (subunit != fmt::AVC_SUBUNIT_TAPE || m_Role != SimAvcRole::Deck)
        return fmt::AVC_RESPONSE_NOT_IMPLEMENTED;
    if (ctype == fmt::AVC_CTYPE_STATUS && opcode == fmt::AVC_OPCODE_TRANSPORT_STATE)
        return stable(fmt::WriteAvcTransportState(response, transportState()));
    if (ctype == fmt::AVC_CTYPE_STATUS && opcode == fmt::AVC_OPCODE_TIME_CODE)
        return stable(fmt::WriteAvcTimeCode(response, timecode));
    constexpr size_t kOperand = fmt::VF_OPCODE + 1;
    // A control request needs one operand after the opcode. The opcode and operand pair chooses
    // the transport mode, and the request is accepted even when putMode refuses it.
    if (ctype == fmt::AVC_CTYPE_CONTROL && command.size() > kOperand) {
        const std::optional<fmt::AvcTransportMode> mode =
            fmt::AvcTransportModeOfCommand({opcode, command[kOperand]});
        if (!mode) return fmt::AVC_RESPONSE_NOT_IMPLEMENTED;
        putMode(EdModeOf(*mode));
        return fmt::AVC_RESPONSE_ACCEPTED;
    }
    return fmt::AVC_RESPONSE_NOT_IMPLEMENTED;
}

// Frames not addressed to this maker's converter answer not-implemented, as does any unit without
// a model. Past that header, a malformed frame is rejected instead.
uint8_t SimAvcUnit::vendorCommand(std::span<const uint8_t> command, std::span<uint8_t> response,
                                  PackedTimecode timecode) {
    const int32_t m = model();
    fmt::ByteReader r(command);
    const uint8_t ctype = r.u8();
    const uint8_t subunit = r.u8();
    const uint8_t opcode = r.u8();
    const uint32_t companyId = r.u24be();
    if (r.failed() || m == 0 || subunit != fmt::AVC_SUBUNIT_UNIT ||
        opcode != fmt::AVC_OPCODE_VENDOR_DEPENDENT || companyId != TAVRIN_VENDOR_COMPANY_ID ||
        (ctype != fmt::AVC_CTYPE_CONTROL && ctype != fmt::AVC_CTYPE_STATUS))
        return fmt::AVC_RESPONSE_NOT_IMPLEMENTED;

    const uint8_t reserved = r.u8();
    const uint8_t addressed = r.u8();
    if (r.failed()) return fmt::AVC_RESPONSE_REJECTED;
    // The model query is recognised only by its two marker bytes together with its exact length,
    // and only as a status request. The model is written into the echoed frame.
    if (reserved == fmt::VF_MODEL_QUERY_BYTE && addressed == fmt::VF_MODEL_QUERY_BYTE &&
        command.size() == static_cast<size_t>(fmt::VF_LENGTH_MODEL_QUERY)) {
        if (ctype != fmt::AVC_CTYPE_STATUS) return fmt::AVC_RESPONSE_REJECTED;
        response[fmt::VF_RESERVED] = 0x00;
        response[fmt::VF_MODEL] = static_cast<uint8_t>(m);
        return fmt::AVC_RESPONSE_STABLE;
    }
    if (addressed != m) return fmt::AVC_RESPONSE_REJECTED;

    const uint8_t page = r.u8();
    r.u8();  // reserved
    const uint8_t function = r.u8();
    const uint8_t dataLength = r.u8();
    // Takes dataLength bytes; a frame shorter than the declared length sets the reader's failure
    // flag. The answer span sits over the echoed data in the response, so unanswered bytes keep
    // what the command sent.
    const auto data = r.take(dataLength);
    if (r.failed()) return fmt::AVC_RESPONSE_REJECTED;
    return converterFunction(ctype, page, function, data, response.subspan(fmt::VF_DATA, dataLength),
                             timecode);
}

// Special functions are tried first: firmware for any model, then the Kessa's hold, store, deck
// command and status functions. Anything else falls through to the one-byte settings table.
uint8_t SimAvcUnit::converterFunction(uint8_t ctype, uint8_t page, uint8_t function,
                                      std::span<const uint8_t> data, std::span<uint8_t> answer,
                                      PackedTimecode timecode) {
    const bool control = ctype == fmt::AVC_CTYPE_CONTROL;
    const bool kessa = m_Role == SimAvcRole::Kessa;
    const uint8_t ok = control ? fmt::AVC_RESPONSE_ACCEPTED : fmt::AVC_RESPONSE_STABLE;

    if (page == fmt::VENDOR_PAGE_STATUS && function == fmt::VENDOR_FN_FIRMWARE && !control &&
        data.size() == fmt::VENDOR_FIRMWARE_CHARS) {
        // Firmware text is padded with spaces to VENDOR_FIRMWARE_CHARS. A 3-character firmware,
        // for example, fills the rest of the field with spaces.
        for (size_t i = 0; i < fmt::VENDOR_FIRMWARE_CHARS; ++i)
            answer[i] = i < m_Firmware.size() ? static_cast<uint8_t>(m_Firmware[i]) : ' ';
        return ok;
    }
    if (kessa && page == fmt::VENDOR_PAGE_SETTINGS && control && data.size() == 1) {
        if (function == fmt::VENDOR_FN_HOLD) {
            m_Held = data[0] != 0;
            return ok;
        }
        if (function == fmt::VENDOR_FN_STORE) {
            // Store needs the confirmation byte. It then snapshots every setting value in
            // m_Settings order.
            if (data[0] != TAVRIN_STORE_SETTINGS_CONFIRMATION) return fmt::AVC_RESPONSE_REJECTED;
            std::vector<uint8_t> stored;
            for (const auto& s : m_Settings) stored.push_back(s.value);
            m_Stored = std::move(stored);
            return ok;
        }
    }
    if (kessa && page == fmt::VENDOR_PAGE_SETTINGS && function == fmt::VENDOR_FN_DECK_COMMAND && control &&
        data.size() == 2) {
        const std::optional<fmt::AvcTransportMode> mode = fmt::AvcTransportModeOfCommand({data[0], data[1]});
        // Only transport modes marked as Kessa commands can be set this way.
        if (!mode || !fmt::AvcTransportRowOf(*mode).kessaCommand) return fmt::AVC_RESPONSE_REJECTED;
        putMode(EdModeOf(*mode));
        return ok;  // the answer echoes opcode and operand
    }
    if (kessa && page == fmt::VENDOR_PAGE_STATUS && !control) {
        if (function == fmt::VENDOR_FN_DECK_STATUS && data.size() == 2) {
            const fmt::AvcTransportPair state = transportState();
            answer[0] = state.opcode;
            answer[1] = state.operand;
            return ok;
        }
        if (function == fmt::VENDOR_FN_DEVICE_MODE && data.size() == 4) {
            answer[0] = fmt::AVC_SUBUNIT_TAPE;
            std::fill(answer.begin() + 1, answer.end(), 0xFF);
            return ok;
        }
        if (function == fmt::VENDOR_FN_DEVICE_MODE_SECOND && data.size() == 1) {
            answer[0] = fmt::VENDOR_SECOND_SOURCE_VCR;
            return ok;
        }
        if (function == fmt::VENDOR_FN_TIMECODE && data.size() == 4) {
            // The packed time code is written low byte first: 0x00000001 becomes 01 00 00 00.
            for (size_t i = 0; i < 4; ++i) answer[i] = static_cast<uint8_t>(timecode >> (8 * i));
            return ok;
        }
    }

    // One-byte settings of the model.
    Setting* s = findSetting(page, function);
    if (!s || data.size() != 1) return fmt::AVC_RESPONSE_REJECTED;
    uint8_t models = 0, access = 0;
    for (const auto& row : VENDOR_SETTINGS) {
        if (row.page == page && row.function == function) {
            models = row.models;
            access = row.access;
        }
    }
    if (!(models & modelBit(model()))) return fmt::AVC_RESPONSE_REJECTED;
    if (control) {
        // Control writes need the WRITE bit, and status reads need the READ bit.
        if (!(access & WRITE)) return fmt::AVC_RESPONSE_REJECTED;
        s->value = data[0];
        return ok;
    }
    if (!(access & READ)) return fmt::AVC_RESPONSE_REJECTED;
    answer[0] = s->value;
    return ok;
}

}  // namespace plat::devices::sim
