/*
 * Runs deck transport commands and reads deck state, device mode and timecode. For a Kessa it uses
 * vendor frames; for other converters it uses the device interface. The choice rests on the model
 * ConverterControl stored, read atomically so polling threads may call here. Device calls go
 * through the DeviceGuard, either by a Scope that may hold no device or by call(), which reports
 * whether a device was there.
 */
#include "DeckControl.h"

#include "AvcVendorFrame.h"
#include "KessaDeckTable.h"

namespace capture::avc {

namespace {

AvcVendorFrame kessaStatus(uint8_t function, uint8_t dataLength, int frameLength) {
    return AvcVendorFrame::statusRequest(MODEL_KESSA, fmt::VENDOR_PAGE_STATUS, function, dataLength,
                                         frameLength);
}

}  // namespace

bool DeckControl::isKessa() const { return m_Converter.model() == MODEL_KESSA; }

int DeckControl::DeckCommand(int32_t code) {
    if (isKessa()) {
        const std::optional<fmt::AvcTransportPair> command = findKessaDeckCommand(code);
        if (!command) return 0;
        AvcVendorFrame frame =
            AvcVendorFrame::control(MODEL_KESSA, fmt::VENDOR_PAGE_SETTINGS, fmt::VENDOR_FN_DECK_COMMAND,
                                    {command->opcode, command->operand});
        if (!m_Converter.channel().SendVendorCommand(frame)) return 0;
        // The deck confirms by echoing the transport command it took.
        return frame.at(fmt::VF_DATA) == command->opcode && frame.at(fmt::VF_DATA + 1) == command->operand
                   ? 1
                   : 0;
    }
    DeviceGuard::Scope scope(m_Guard);
    IPIVREX* device = scope.device();
    if (!device) return 0;
    // Retried up to DECK_CALL_ATTEMPTS times; no device gives 0 at once.
    for (int attempt = 0; attempt < DECK_CALL_ATTEMPTS; ++attempt)
        if (SUCCEEDED(device->SetDeckMode(code))) return 1;
    return 0;
}

int DeckControl::GetDeckStatus(int32_t* state) {
    if (isKessa()) {
        AvcVendorFrame frame = kessaStatus(fmt::VENDOR_FN_DECK_STATUS, 2, VF_LENGTH_TWO_BYTES);
        if (!m_Converter.channel().SendVendorCommand(frame)) return 0;
        const auto opcode = frame.at(fmt::VF_DATA);
        const auto operand = frame.at(fmt::VF_DATA + 1);
        if (!opcode || !operand) return 0;
        *state = mapKessaDeckState(*opcode, *operand);
        return 1;
    }
    DeviceGuard::Scope scope(m_Guard);
    IPIVREX* device = scope.device();
    if (!device) return 0;
    for (int attempt = 0; attempt < DECK_CALL_ATTEMPTS; ++attempt) {
        // Seeding with the caller's value means a successful call that writes nothing leaves
        // *state unchanged.
        int deck = *state;  // a device may succeed without writing
        if (SUCCEEDED(device->GetDeckMode(&deck))) {
            *state = deck;
            return 1;
        }
    }
    return 0;
}

int32_t DeckControl::GetDeviceMode() { return ReadDeviceMode().value_or(DEVICE_MODE_UNKNOWN); }

std::optional<int32_t> DeckControl::ReadDeviceMode() {
    if (isKessa()) return readKessaDeviceMode();
    int mode = DEVICE_MODE_UNKNOWN;
    HRESULT hr = E_FAIL;
    // Only exactly S_OK counts; other success codes yield nothing, as does a missing device.
    if (!m_Guard.call([&](IPIVREX& device) { hr = device.GetDeviceType(&mode); }) || hr != S_OK)
        return std::nullopt;
    return mode;
}

std::optional<int32_t> DeckControl::readKessaDeviceMode() {
    AvcVendorFrame frame = kessaStatus(fmt::VENDOR_FN_DEVICE_MODE, 4, VF_LENGTH_FOUR_BYTES);
    // A converter that does not answer counts as one answering four 0xFF bytes.
    const bool answered = m_Converter.channel().SendVendorCommand(frame);
    // An answered frame missing a byte also reads as 0xFF.
    const uint8_t subunit = answered ? frame.at(fmt::VF_DATA).value_or(0xFF) : 0xFF;
    const uint8_t secondSource = answered ? frame.at(fmt::VF_DATA + 1).value_or(0xFF) : 0xFF;
    // A second-source byte other than 0xFF makes the second query decide; its failure yields
    // nothing rather than unknown.
    if (secondSource != 0xFF) {
        AvcVendorFrame second = kessaStatus(fmt::VENDOR_FN_DEVICE_MODE_SECOND, 1, VF_LENGTH_ONE_BYTE);
        if (!m_Converter.channel().SendVendorCommand(second)) return std::nullopt;
        const auto value = second.at(fmt::VF_DATA);
        if (!value) return std::nullopt;
        if (*value == fmt::VENDOR_SECOND_SOURCE_CAMERA) return DEVICE_MODE_CAMERA;
        if (*value == fmt::VENDOR_SECOND_SOURCE_VCR) return DEVICE_MODE_VCR;
        return DEVICE_MODE_UNKNOWN;
    }
    if (subunit == fmt::AVC_SUBUNIT_TAPE) return DEVICE_MODE_VCR;
    if (subunit == fmt::AVC_SUBUNIT_CAMERA) return DEVICE_MODE_CAMERA;
    // Without an answer both bytes read 0xFF, so if the subunit matched neither constant the
    // result is nothing; unknown needs an answer carrying both bytes.
    if (!answered || !frame.at(fmt::VF_DATA + 1)) return std::nullopt;
    return DEVICE_MODE_UNKNOWN;
}

PackedTimecode DeckControl::GetKessaTimecode() {
    AvcVendorFrame frame = kessaStatus(fmt::VENDOR_FN_TIMECODE, 4, VF_LENGTH_FOUR_BYTES);
    // 0xFFFFFFFF marks no timecode, also returned when any of the four bytes is missing.
    if (!m_Converter.channel().SendVendorCommand(frame)) return 0xFFFFFFFFu;
    const auto frames = frame.at(fmt::VF_DATA);
    const auto seconds = frame.at(fmt::VF_DATA + 1);
    const auto minutes = frame.at(fmt::VF_DATA + 2);
    const auto hours = frame.at(fmt::VF_DATA + 3);
    if (!frames || !seconds || !minutes || !hours) return 0xFFFFFFFFu;
    // Each field is masked before packing: hours 0x01, minutes 0x23, seconds 0xC5, frames 0x12
    // give 0x01234512, the top bit of the seconds byte dropped.
    return uint32_t(*hours & 0x3F) << 24 | uint32_t(*minutes & 0x7F) << 16 | uint32_t(*seconds & 0x7F) << 8 |
           uint32_t(*frames & 0x3F);
}

PackedTimecode DeckControl::GetDeviceTimecode() {
    int timecode = static_cast<int>(TIMECODE_UNKNOWN);  // a reader may succeed without writing
    // The call's result is ignored: without a device, or when the device writes nothing,
    // TIMECODE_UNKNOWN comes back.
    m_Guard.call([&](IPIVREX& device) { device.GetTimecode(&timecode); });
    return static_cast<PackedTimecode>(timecode);
}

}  // namespace capture::avc
