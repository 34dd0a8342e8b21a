// The AV/C interfaces of a bound unit. Commands are those of the AV/C command set for tape
// recorder/player subunits: a CONTROL to the tape subunit for each transport mode, TRANSPORT STATE
// and TIME CODE status, SUBUNIT INFO for the unit's mode (tape or camera).
#include "FireWireDeviceInstance.h"

#include <algorithm>
#include <array>

#include "AvcFrame.h"
#include "ByteReader.h"
#include "FireWireSourceFilter.h"
#include "SharedTypes.h"

namespace plat::devices::firewire {
namespace {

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
    {ED_MODE_PLAY, fmt::AVC_OPCODE_PLAY, fmt::AVC_PLAY_FORWARD, fmt::AVC_PLAY_FORWARD, fmt::AVC_PLAY_FORWARD},
    {ED_MODE_FREEZE, fmt::AVC_OPCODE_PLAY, fmt::AVC_PLAY_FORWARD_PAUSE, fmt::AVC_PLAY_FORWARD_PAUSE,
     fmt::AVC_PLAY_FORWARD_PAUSE},
    {ED_MODE_STEP_FWD, fmt::AVC_OPCODE_PLAY, fmt::AVC_PLAY_NEXT_FRAME, fmt::AVC_PLAY_NEXT_FRAME,
     fmt::AVC_PLAY_NEXT_FRAME},
    {ED_MODE_STEP_REV, fmt::AVC_OPCODE_PLAY, fmt::AVC_PLAY_PREVIOUS_FRAME, fmt::AVC_PLAY_PREVIOUS_FRAME,
     fmt::AVC_PLAY_PREVIOUS_FRAME},
    {ED_MODE_PLAY_SLOWEST_FWD, fmt::AVC_OPCODE_PLAY, fmt::AVC_PLAY_SLOWEST_FORWARD,
     fmt::AVC_PLAY_SLOWEST_FORWARD, fmt::AVC_PLAY_X1},
    {ED_MODE_PLAY_FASTEST_FWD, fmt::AVC_OPCODE_PLAY, fmt::AVC_PLAY_FASTEST_FORWARD,
     fmt::AVC_PLAY_FAST_FORWARD_1, fmt::AVC_PLAY_FASTEST_FORWARD},
    {ED_MODE_PLAY_SLOWEST_REV, fmt::AVC_OPCODE_PLAY, fmt::AVC_PLAY_SLOWEST_REVERSE,
     fmt::AVC_PLAY_SLOWEST_REVERSE, fmt::AVC_PLAY_X1_REVERSE},
    {ED_MODE_PLAY_FASTEST_REV, fmt::AVC_OPCODE_PLAY, fmt::AVC_PLAY_FASTEST_REVERSE,
     fmt::AVC_PLAY_FAST_REVERSE_1, fmt::AVC_PLAY_FASTEST_REVERSE},
    {ED_MODE_STOP, fmt::AVC_OPCODE_WIND, fmt::AVC_WIND_STOP, fmt::AVC_WIND_STOP, fmt::AVC_WIND_STOP},
    {ED_MODE_REW, fmt::AVC_OPCODE_WIND, fmt::AVC_WIND_REWIND, fmt::AVC_WIND_REWIND, fmt::AVC_WIND_REWIND},
    {ED_MODE_FF, fmt::AVC_OPCODE_WIND, fmt::AVC_WIND_FAST_FORWARD, fmt::AVC_WIND_FAST_FORWARD,
     fmt::AVC_WIND_FAST_FORWARD},
    {ED_MODE_RECORD, fmt::AVC_OPCODE_RECORD, fmt::AVC_RECORD_RECORD, fmt::AVC_RECORD_RECORD,
     fmt::AVC_RECORD_RECORD},
    {ED_MODE_RECORD_FREEZE, fmt::AVC_OPCODE_RECORD, fmt::AVC_RECORD_PAUSE, fmt::AVC_RECORD_PAUSE,
     fmt::AVC_RECORD_PAUSE},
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
std::optional<uint8_t> ask(FireWireUnit& unit, std::span<const uint8_t> command, Frame& answer,
                           size_t* length) {
    if (unit.transact(command, answer, length) != AvcOutcome::Answered || *length < fmt::AVC_FRAME_MIN)
        return {};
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
        const std::array<uint8_t, 8> command = {fmt::AVC_CTYPE_STATUS,
                                                fmt::AVC_SUBUNIT_UNIT,
                                                fmt::AVC_OPCODE_SUBUNIT_INFO,
                                                SUBUNIT_INFO_PAGE_0,
                                                0xFF,
                                                0xFF,
                                                0xFF,
                                                0xFF};
        Frame answer{};
        size_t length = 0;
        if (!askStatus(*m_Unit, command, answer, &length)) return E_FAIL;
        bool camera = false;
        for (size_t i = 0; i < SUBUNIT_INFO_ENTRIES; ++i) {
            const uint8_t type = answer[4 + i] >> 3;
            if (type == fmt::AVC_SUBUNIT_TYPE_TAPE) {
                *value = ED_DEVTYPE_VCR;
                return S_OK;
            }
            camera = camera || type == fmt::AVC_SUBUNIT_TYPE_CAMERA;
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
        const std::array<uint8_t, 4> command = {fmt::AVC_CTYPE_STATUS, fmt::AVC_SUBUNIT_TAPE,
                                                fmt::AVC_OPCODE_TRANSPORT_STATE,
                                                fmt::AVC_OPERAND_TRANSPORT_STATE};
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
        const std::array<uint8_t, 4> command = {fmt::AVC_CTYPE_CONTROL, fmt::AVC_SUBUNIT_TAPE, row->opcode,
                                                row->operand};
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
                                                fmt::AVC_SUBUNIT_TAPE,
                                                fmt::AVC_OPCODE_TIME_CODE,
                                                fmt::AVC_OPERAND_TIME_CODE_STATUS,
                                                0xFF,
                                                0xFF,
                                                0xFF,
                                                0xFF};
        Frame answer{};
        size_t length = 0;
        if (!askStatus(*m_Unit, command, answer, &length)) return E_FAIL;
        // Operands 1..4: hours, minutes, seconds, frames in BCD; all 0xFF when the tape has none.
        fmt::ByteReader operands(std::span<const uint8_t>(answer).first(std::min(length, answer.size())));
        operands.seek(4);
        const PackedTimecode packed = operands.u32be();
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
