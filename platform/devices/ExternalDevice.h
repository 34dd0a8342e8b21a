// Interfaces of an external device on the bus (AV/C units): its capabilities, its transport with
// the raw AV/C pass-through, and its time-code reader; with the capability, value and transport
// mode numbers they use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "AvcFrame.h"
#include "AvcTransport.h"
#include "HResult.h"

#include "PlatformExport.h"

namespace plat::devices {

// Capabilities asked with ExternalDevice::getCapability, and their answers.
constexpr int32_t ED_DEVCAP_DEVICE_TYPE = 4103;
constexpr int32_t ED_DEVTYPE_VCR = 4104;
constexpr int32_t ED_DEVTYPE_CAMERA = 4996;
constexpr int32_t ED_DEVCAP_TIMECODE_READ = 4121;
constexpr int32_t ED_DEVCAP_NORMAL_RATE = 4131;
constexpr int32_t ED_RATE_25 = 4133;
constexpr int32_t ED_RATE_2997 = 4134;
constexpr int32_t ED_RATE_30 = 4135;

// Transport modes.
constexpr int32_t ED_MODE_PLAY = 4296;
constexpr int32_t ED_MODE_STOP = 4297;
constexpr int32_t ED_MODE_FREEZE = 4298;
constexpr int32_t ED_MODE_THAW = 4299;
constexpr int32_t ED_MODE_FF = 4300;
constexpr int32_t ED_MODE_REW = 4301;
constexpr int32_t ED_MODE_RECORD = 4302;
constexpr int32_t ED_MODE_RECORD_STROBE = 4303;
constexpr int32_t ED_MODE_STEP_FWD = 4304;
constexpr int32_t ED_MODE_RECORD_FREEZE = 4904;
constexpr int32_t ED_MODE_STEP_REV = 4905;
constexpr int32_t ED_MODE_PLAY_FASTEST_FWD = 5029;
constexpr int32_t ED_MODE_PLAY_SLOWEST_FWD = 5030;
constexpr int32_t ED_MODE_PLAY_FASTEST_REV = 5031;
constexpr int32_t ED_MODE_PLAY_SLOWEST_REV = 5032;

// The transport modes against the AV/C tape subunit's, whose table says what each sends and how
// each reads back.
struct EdTransportMode {
    int32_t mode;
    fmt::AvcTransportMode avc;
};
inline constexpr EdTransportMode ED_TRANSPORT_MODES[] = {
    {ED_MODE_RECORD, fmt::AvcTransportMode::Record},
    {ED_MODE_RECORD_FREEZE, fmt::AvcTransportMode::RecordPause},
    {ED_MODE_PLAY, fmt::AvcTransportMode::Play},
    {ED_MODE_FREEZE, fmt::AvcTransportMode::ForwardPause},
    {ED_MODE_STEP_FWD, fmt::AvcTransportMode::StepForward},
    {ED_MODE_STEP_REV, fmt::AvcTransportMode::StepReverse},
    {ED_MODE_PLAY_FASTEST_FWD, fmt::AvcTransportMode::PlayFastestForward},
    {ED_MODE_PLAY_FASTEST_REV, fmt::AvcTransportMode::PlayFastestReverse},
    {ED_MODE_PLAY_SLOWEST_FWD, fmt::AvcTransportMode::PlaySlowestForward},
    {ED_MODE_PLAY_SLOWEST_REV, fmt::AvcTransportMode::PlaySlowestReverse},
    {ED_MODE_STOP, fmt::AvcTransportMode::Stop},
    {ED_MODE_REW, fmt::AvcTransportMode::Rewind},
    {ED_MODE_FF, fmt::AvcTransportMode::FastForward},
};

// The AV/C mode a transport mode is set as (THAW plays on); nothing for a mode without one.
constexpr std::optional<fmt::AvcTransportMode> AvcTransportModeOf(int32_t mode) {
    if (mode == ED_MODE_THAW) mode = ED_MODE_PLAY;
    for (const EdTransportMode& row : ED_TRANSPORT_MODES)
        if (row.mode == mode) return row.avc;
    return std::nullopt;
}

// The transport mode of an AV/C mode (every one has a row).
constexpr int32_t EdModeOf(fmt::AvcTransportMode avc) {
    for (const EdTransportMode& row : ED_TRANSPORT_MODES)
        if (row.avc == avc) return row.mode;
    return 0;
}

// Parameter of Transport::getTransportBasicParameters that passes a raw AV/C command.
constexpr int32_t ED_RAW_EXT_DEV_CMD = 5016;

class PLAT_DEVICES_API ExternalDevice {
public:
    virtual ~ExternalDevice() = default;
    // *value receives the answer to a capability (ED_DEVCAP_...); dvalue may be null.
    virtual HRESULT getCapability(int32_t capability, int32_t* value, double* dvalue) = 0;
};

// How one raw AV/C transaction ended on the device's side.
enum class AvcOutcome {
    Answered,  // the response (code in byte 0) is in the response buffer
    Busy,      // the unit could not take the command now; nothing was answered
    Failed,    // no answer (bus reset, device gone)
};

class PLAT_DEVICES_API Transport {
public:
    virtual ~Transport() = default;
    virtual HRESULT getMode(int32_t* mode) = 0;
    virtual HRESULT putMode(int32_t mode) = 0;

    // ED_RAW_EXT_DEV_CMD: frame holds fmt::AVC_FRAME_CAPACITY bytes with the command in its first
    // *length bytes; the answer replaces it and *length becomes the answer's length. Commands
    // shorter than an AV/C header or longer than the capacity are refused (E_INVALIDARG) without
    // a transaction. S_OK for an answer the unit accepted or gave, S_FALSE when the unit was
    // busy (the frame is left as it was), E_FAIL for REJECTED and NOT IMPLEMENTED answers (the
    // answer is still written) and when no answer came. Other parameters: E_NOTIMPL.
    HRESULT getTransportBasicParameters(int32_t parameter, int32_t* length, uint8_t* frame);

protected:
    // One transaction. `response` has fmt::AVC_FRAME_CAPACITY bytes; on Answered the provider sets
    // *responseLength (at most the capacity).
    virtual AvcOutcome avcTransaction(std::span<const uint8_t> command, std::span<uint8_t> response,
                                      size_t* responseLength) = 0;
};

// IAMTimecodeReader's sample: dwFrames carries the PackedTimecode.
struct TimecodeSample {
    int64_t qwTick = 0;
    uint16_t wFrameRate = 0;
    uint16_t wFrameFract = 0;
    uint32_t dwFrames = 0;
    uint32_t dwUser = 0;
    uint32_t dwFlags = 0;
};

class PLAT_DEVICES_API TimecodeReader {
public:
    virtual ~TimecodeReader() = default;
    virtual HRESULT getTimecode(TimecodeSample* sample) = 0;
};

}  // namespace plat::devices
