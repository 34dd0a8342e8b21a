// The AV/C interfaces of a bound unit. Commands are those of the AV/C command set for tape
// recorder/player subunits: a CONTROL to the tape subunit for each transport mode, TRANSPORT STATE
// and TIME CODE status, SUBUNIT INFO for the unit's mode (tape or camera).
#include "FireWireDeviceInstance.h"

#include <libavc1394/avc1394.h>

#include <array>

#include "AvcFrame.h"
#include "FireWireSourceFilter.h"
#include "SharedTypes.h"

namespace plat::devices::firewire {
namespace {

constexpr uint8_t SUBUNIT_TAPE = AVC1394_SUBUNIT_VCR << 3;  // tape recorder/player, id 0
constexpr uint8_t SUBUNIT_TYPE_TAPE = AVC1394_SUBUNIT_VCR;
constexpr uint8_t SUBUNIT_TYPE_CAMERA = AVC1394_SUBUNIT_VIDEO_CAMERA;
constexpr uint8_t SUBUNIT_INFO_PAGE_0 = 0x07;  // page 0, extension code 7
constexpr size_t SUBUNIT_INFO_ENTRIES = 4;     // operands 1..4: subunit_type << 3 | max_subunit_ID

// Transport modes and the tape subunit's command for each; `first..last` are the operands a
// TRANSPORT STATE answer reports for the mode (the command's own operand among them).
struct TransportRow {
    int32_t mode;
    uint8_t opcode;
    uint8_t operand;
    uint8_t first;
    uint8_t last;
};
constexpr TransportRow TRANSPORT_MODES[] = {
    {ED_MODE_PLAY, AVC1394_VCR_CMD_PLAY, AVC1394_VCR_OPERAND_PLAY_FORWARD, 0x75, 0x75},
    {ED_MODE_FREEZE, AVC1394_VCR_CMD_PLAY, AVC1394_VCR_OPERAND_PLAY_FORWARD_PAUSE, 0x7D, 0x7D},
    {ED_MODE_STEP_FWD, AVC1394_VCR_CMD_PLAY, AVC1394_VCR_OPERAND_PLAY_NEXT_FRAME, 0x30, 0x30},
    {ED_MODE_STEP_REV, AVC1394_VCR_CMD_PLAY, AVC1394_VCR_OPERAND_PLAY_PREVIOUS_FRAME, 0x40, 0x40},
    {ED_MODE_PLAY_SLOWEST_FWD, AVC1394_VCR_CMD_PLAY, AVC1394_VCR_OPERAND_PLAY_SLOWEST_FORWARD, 0x31, 0x38},
    {ED_MODE_PLAY_FASTEST_FWD, AVC1394_VCR_CMD_PLAY, AVC1394_VCR_OPERAND_PLAY_FASTEST_FORWARD, 0x39, 0x3F},
    {ED_MODE_PLAY_SLOWEST_REV, AVC1394_VCR_CMD_PLAY, AVC1394_VCR_OPERAND_PLAY_SLOWEST_REVERSE, 0x41, 0x48},
    {ED_MODE_PLAY_FASTEST_REV, AVC1394_VCR_CMD_PLAY, AVC1394_VCR_OPERAND_PLAY_FASTEST_REVERSE, 0x49, 0x4F},
    {ED_MODE_STOP, AVC1394_VCR_CMD_WIND, AVC1394_VCR_OPERAND_WIND_STOP, 0x60, 0x60},
    {ED_MODE_REW, AVC1394_VCR_CMD_WIND, AVC1394_VCR_OPERAND_WIND_REWIND, 0x65, 0x65},
    {ED_MODE_FF, AVC1394_VCR_CMD_WIND, AVC1394_VCR_OPERAND_WIND_FAST_FORWARD, 0x75, 0x75},
    {ED_MODE_RECORD, AVC1394_VCR_CMD_RECORD, AVC1394_VCR_OPERAND_RECORD_RECORD, 0x75, 0x75},
    {ED_MODE_RECORD_FREEZE, AVC1394_VCR_CMD_RECORD, AVC1394_VCR_OPERAND_RECORD_PAUSE, 0x7D, 0x7D},
};

const TransportRow* commandOf(int32_t mode) {
    if (mode == ED_MODE_THAW) mode = ED_MODE_PLAY;
    for (const auto& row : TRANSPORT_MODES)
        if (row.mode == mode) return &row;
    return nullptr;
}

const TransportRow* modeOf(uint8_t opcode, uint8_t operand) {
    for (const auto& row : TRANSPORT_MODES)
        if (row.opcode == opcode && operand >= row.first && operand <= row.last) return &row;
    return nullptr;
}

using Frame = std::array<uint8_t, FCP_FRAME_CAPACITY>;

// One command; the answer's code, or nothing when no answer came.
std::optional<uint8_t> ask(FireWireUnit& unit, std::span<const uint8_t> command, Frame& answer, size_t* length) {
    if (unit.transact(command, answer, length) != AvcOutcome::Answered || *length < AVC_FRAME_MIN) return {};
    return answer[0];
}

// A STATUS command: true when the unit answered STABLE with at least the command's length.
bool askStatus(FireWireUnit& unit, std::span<const uint8_t> command, Frame& answer, size_t* length) {
    return ask(unit, command, answer, length) == fmt::AVC_RESPONSE_STABLE && *length >= command.size();
}

class UnitExternalDevice : public ExternalDevice {
public:
    explicit UnitExternalDevice(std::shared_ptr<FireWireUnit> unit) : m_Unit(std::move(unit)) {}
    HRESULT getCapability(int32_t capability, int32_t* value, double* dvalue) override {
        if (value == nullptr) return E_POINTER;
        HRESULT hr = E_NOTIMPL;
        if (capability == ED_DEVCAP_DEVICE_TYPE) hr = deviceType(value);
        if (capability == ED_DEVCAP_NORMAL_RATE && m_Unit->stream() == UnitStream::Dv) {
            if (!m_Unit->present()) return E_FAIL;
            *value = m_Unit->is50Hz() ? ED_RATE_25 : ED_RATE_2997;
            hr = S_OK;
        }
        if (SUCCEEDED(hr) && dvalue) *dvalue = *value;
        return hr;
    }

private:
    // A camcorder lists a tape subunit in VCR mode and a camera subunit in camera mode.
    HRESULT deviceType(int32_t* value) {
        const std::array<uint8_t, 8> command = {fmt::AVC_CTYPE_STATUS, fmt::AVC_SUBUNIT_UNIT, AVC1394_CMD_SUBUNIT_INFO,
                                                SUBUNIT_INFO_PAGE_0, 0xFF, 0xFF, 0xFF, 0xFF};
        Frame answer{};
        size_t length = 0;
        if (!askStatus(*m_Unit, command, answer, &length)) return E_FAIL;
        bool camera = false;
        for (size_t i = 0; i < SUBUNIT_INFO_ENTRIES; ++i) {
            const uint8_t type = answer[4 + i] >> 3;
            if (type == SUBUNIT_TYPE_TAPE) {
                *value = ED_DEVTYPE_VCR;
                return S_OK;
            }
            camera = camera || type == SUBUNIT_TYPE_CAMERA;
        }
        if (!camera) return E_FAIL;
        *value = ED_DEVTYPE_CAMERA;
        return S_OK;
    }

    std::shared_ptr<FireWireUnit> m_Unit;
};

class UnitTransport : public Transport {
public:
    explicit UnitTransport(std::shared_ptr<FireWireUnit> unit) : m_Unit(std::move(unit)) {}

    HRESULT getMode(int32_t* mode) override {
        if (mode == nullptr) return E_POINTER;
        const std::array<uint8_t, 4> command = {fmt::AVC_CTYPE_STATUS, SUBUNIT_TAPE, AVC1394_VCR_CMD_TRANSPORT_STATE,
                                                AVC1394_VCR_OPERAND_TRANSPORT_STATE};
        Frame answer{};
        size_t length = 0;
        // The answer names the state as the command that leads to it: opcode, then operand.
        if (!askStatus(*m_Unit, command, answer, &length)) return E_FAIL;
        const TransportRow* row = modeOf(answer[2], answer[3]);
        *mode = row ? row->mode : 0;  // 0: a state without a transport mode
        return S_OK;
    }

    HRESULT putMode(int32_t mode) override {
        const TransportRow* row = commandOf(mode);
        if (!row) return E_FAIL;
        const std::array<uint8_t, 4> command = {fmt::AVC_CTYPE_CONTROL, SUBUNIT_TAPE, row->opcode, row->operand};
        Frame answer{};
        size_t length = 0;
        return ask(*m_Unit, command, answer, &length) == fmt::AVC_RESPONSE_ACCEPTED ? S_OK : E_FAIL;
    }

protected:
    AvcOutcome avcTransaction(std::span<const uint8_t> command, std::span<uint8_t> response,
                              size_t* responseLength) override {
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
        const std::array<uint8_t, 8> command = {fmt::AVC_CTYPE_STATUS,
                                                SUBUNIT_TAPE,
                                                AVC1394_VCR_CMD_TIME_CODE,
                                                AVC1394_VCR_OPERAND_TIME_CODE_STATUS,
                                                0xFF,
                                                0xFF,
                                                0xFF,
                                                0xFF};
        Frame answer{};
        size_t length = 0;
        if (!askStatus(*m_Unit, command, answer, &length)) return E_FAIL;
        // Operands 1..4: hours, minutes, seconds, frames in BCD; all 0xFF when the tape has none.
        const PackedTimecode packed = PackedTimecode(answer[4]) << 24 | PackedTimecode(answer[5]) << 16 |
                                      PackedTimecode(answer[6]) << 8 | answer[7];
        sample->dwFrames = packed == 0xFFFFFFFFu ? TIMECODE_UNKNOWN : (packed & TIMECODE_MASK);
        return S_OK;
    }

private:
    std::shared_ptr<FireWireUnit> m_Unit;
};

}  // namespace

HRESULT FireWireDeviceInstance::filter(std::shared_ptr<Filter>* out) {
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
