// The raw AV/C pass-through of a transport, with its capacity enforced here for every provider.
#include "ExternalDevice.h"

#include <array>
#include <cstring>

namespace plat::devices {

HRESULT Transport::getTransportBasicParameters(int32_t parameter, int32_t* length, uint8_t* frame) {
    // Only the raw pass-through parameter is supported; every other parameter gives E_NOTIMPL.
    if (parameter != ED_RAW_EXT_DEV_CMD) return E_NOTIMPL;
    if (length == nullptr || frame == nullptr) return E_POINTER;
    // The length is checked against the frame's minimum and capacity before any span over frame is
    // built.
    if (*length < static_cast<int32_t>(fmt::AVC_FRAME_MIN) ||
        *length > static_cast<int32_t>(fmt::AVC_FRAME_CAPACITY))
        return E_INVALIDARG;

    // The response goes into its own buffer, so a busy or failed transaction leaves the caller's
    // frame and length untouched.
    std::array<uint8_t, fmt::AVC_FRAME_CAPACITY> response{};
    size_t responseLength = 0;
    const AvcOutcome outcome = avcTransaction(std::span<const uint8_t>(frame, static_cast<size_t>(*length)),
                                              response, &responseLength);
    // Busy gives S_FALSE, not a failure.
    if (outcome == AvcOutcome::Busy) return S_FALSE;
    if (outcome == AvcOutcome::Failed || responseLength < fmt::AVC_FRAME_MIN ||
        responseLength > response.size())
        return E_FAIL;

    // The caller's frame is overwritten in place, and its length becomes the response length.
    std::memcpy(frame, response.data(), responseLength);
    *length = static_cast<int32_t>(responseLength);
    const uint8_t code = response[0];
    // A rejected or not-implemented response is still copied out before E_FAIL, so the caller can
    // read it.
    if (code == fmt::AVC_RESPONSE_REJECTED || code == fmt::AVC_RESPONSE_NOT_IMPLEMENTED) return E_FAIL;
    return S_OK;
}

}  // namespace plat::devices
