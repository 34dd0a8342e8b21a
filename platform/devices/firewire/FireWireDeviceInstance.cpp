// The AV/C interfaces of a bound unit: a CONTROL to the tape subunit for each transport mode,
// TRANSPORT STATE and TIME CODE status, SUBUNIT INFO for the unit's mode (tape or camera), each
// built and read by formats/AvcTransport.
#include "FireWireDeviceInstance.h"

#include <algorithm>
#include <array>

#include "AvcTransport.h"
#include "FireWireSourceFilter.h"
#include "SharedTypes.h"

namespace plat::devices::firewire {
namespace {

using Frame = std::array<uint8_t, FCP_FRAME_CAPACITY>;

// One command; the answer's code, or nothing when no answer came.
std::optional<uint8_t> ask(FireWireUnit& unit, std::span<const uint8_t> command, Frame& answer,
                           size_t* length) {
    // An answer shorter than AVC_FRAME_MIN is treated like no answer, so callers only read
    // answer[0] and the following bytes from a frame of at least minimal length.
    if (unit.transact(command, answer, length) != AvcOutcome::Answered || *length < fmt::AVC_FRAME_MIN)
        return {};
    return answer[0];
}

// The bytes of an answer.
std::span<const uint8_t> received(const Frame& answer, size_t length) {
    // Clamps a reported length that exceeds the array, so the span never reaches past the frame.
    return std::span(answer).first(std::min(length, answer.size()));
}

// A STATUS command: true when the unit answered STABLE with at least the command's length.
bool askStatus(FireWireUnit& unit, std::span<const uint8_t> command, Frame& answer, size_t* length) {
    // Requiring at least the command's length lets the readers below rely on the answer having
    // every byte position the command had.
    return ask(unit, command, answer, length) == fmt::AVC_RESPONSE_STABLE && *length >= command.size();
}

class UnitExternalDevice : public ExternalDevice {
public:
    explicit UnitExternalDevice(std::shared_ptr<FireWireUnit> unit) : m_Unit(std::move(unit)) {}
    // Only the device type and the normal rate are answered; any other capability returns
    // E_NOTIMPL, and dvalue is left untouched then.
    HRESULT getCapability(int32_t capability, int32_t* value, double* dvalue) override {
        if (value == nullptr) return E_POINTER;
        HRESULT hr = E_NOTIMPL;
        if (capability == ED_DEVCAP_DEVICE_TYPE) hr = deviceType(value);
        // The normal rate is given only for a DV stream; for other streams the call falls through
        // to E_NOTIMPL.
        if (capability == ED_DEVCAP_NORMAL_RATE && m_Unit->stream() == UnitStream::Dv) {
            if (!m_Unit->present()) return E_FAIL;
            *value = m_Unit->is50Hz() ? ED_RATE_25 : ED_RATE_2997;
            hr = S_OK;
        }
        // dvalue is optional and mirrors the integer result only on success.
        if (SUCCEEDED(hr) && dvalue) *dvalue = *value;
        return hr;
    }

private:
    // A camcorder lists a tape subunit in VCR mode and a camera subunit in camera mode.
    HRESULT deviceType(int32_t* value) {
        Frame answer{};
        size_t length = 0;
        if (!askStatus(*m_Unit, fmt::AvcSubunitInfoCommand().frame(), answer, &length)) return E_FAIL;
        const std::optional<fmt::AvcSubunits> subunits = fmt::ReadAvcSubunitInfo(received(answer, length));
        if (!subunits || !(subunits->tape || subunits->camera)) return E_FAIL;
        *value = subunits->tape ? ED_DEVTYPE_VCR : ED_DEVTYPE_CAMERA;
        return S_OK;
    }

    std::shared_ptr<FireWireUnit> m_Unit;
};

class UnitTransport : public Transport {
public:
    explicit UnitTransport(std::shared_ptr<FireWireUnit> unit) : m_Unit(std::move(unit)) {}

    HRESULT getMode(int32_t* mode) override {
        if (mode == nullptr) return E_POINTER;
        Frame answer{};
        size_t length = 0;
        // A failed STATUS gives E_FAIL, but an answered state that maps to no transport mode still
        // returns S_OK with mode 0.
        if (!askStatus(*m_Unit, fmt::AvcTransportStateCommand().frame(), answer, &length)) return E_FAIL;
        const std::optional<fmt::AvcTransportPair> state =
            fmt::ReadAvcTransportState(received(answer, length));
        const std::optional<fmt::AvcTransportMode> read =
            state ? fmt::AvcTransportModeOfState(*state) : std::nullopt;
        *mode = read ? EdModeOf(*read) : 0;  // 0: a state without a transport mode
        return S_OK;
    }

    HRESULT putMode(int32_t mode) override {
        const std::optional<fmt::AvcTransportMode> avc = AvcTransportModeOf(mode);
        // A mode with no AV/C equivalent fails before anything is sent to the unit.
        if (!avc) return E_FAIL;
        Frame answer{};
        size_t length = 0;
        // Only ACCEPTED counts as success; any other response code, or no answer, gives E_FAIL.
        return ask(*m_Unit, fmt::AvcTransportControlCommand(*avc).frame(), answer, &length) ==
                       fmt::AVC_RESPONSE_ACCEPTED
                   ? S_OK
                   : E_FAIL;
    }

protected:
    AvcOutcome avcTransaction(std::span<const uint8_t> command, std::span<uint8_t> response,
                              size_t* responseLength) override {
        // The raw pass-through returns the unit's outcome without checking the response code or
        // the length.
        return m_Unit->transact(command, response, responseLength);
    }

private:
    std::shared_ptr<FireWireUnit> m_Unit;
};

class UnitTimecodeReader : public TimecodeReader {
public:
    explicit UnitTimecodeReader(std::shared_ptr<FireWireUnit> unit) : m_Unit(std::move(unit)) {}
    HRESULT getTimecode(TimecodeSample* sample) override {
        if (sample == nullptr) return E_POINTER;
        Frame answer{};
        size_t length = 0;
        if (!askStatus(*m_Unit, fmt::AvcTimeCodeCommand().frame(), answer, &length)) return E_FAIL;
        const std::optional<uint32_t> packed = fmt::ReadAvcTimeCode(received(answer, length));
        if (!packed) return E_FAIL;
        // The no-time-code marker becomes TIMECODE_UNKNOWN; any other value keeps only the
        // TIMECODE_MASK bits.
        sample->dwFrames = *packed == fmt::kAvcNoTimeCode ? TIMECODE_UNKNOWN : (*packed & TIMECODE_MASK);
        return S_OK;
    }

private:
    std::shared_ptr<FireWireUnit> m_Unit;
};

}  // namespace

HRESULT FireWireDeviceInstance::filter(std::shared_ptr<Filter>* out) {
    // The presence check comes first, so a gone unit fails even when a filter was already built;
    // otherwise every bind of this instance returns the same filter.
    if (!m_Unit->present()) return VFW_E_DEVICE_GONE;
    if (!m_Filter) m_Filter = std::make_shared<FireWireSourceFilter>(m_Seam, m_Unit);
    *out = m_Filter;
    return S_OK;
}

HRESULT FireWireDeviceInstance::externalDevice(std::shared_ptr<ExternalDevice>* out) {
    *out = std::make_shared<UnitExternalDevice>(m_Unit);
    return S_OK;
}

HRESULT FireWireDeviceInstance::transport(std::shared_ptr<Transport>* out) {
    *out = std::make_shared<UnitTransport>(m_Unit);
    return S_OK;
}

HRESULT FireWireDeviceInstance::timecodeReader(std::shared_ptr<TimecodeReader>* out) {
    *out = std::make_shared<UnitTimecodeReader>(m_Unit);
    return S_OK;
}

}  // namespace plat::devices::firewire
