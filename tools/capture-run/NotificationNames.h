// Names in words for the capture library's notifications, so capture-run's lines can be read by a
// person: "status 29 1 (recording stopped: user)".
#pragma once

#include <cstdint>
#include <string>

namespace capturerun {

// "recording stopped: user", "width", or "status 99" for a code nobody knows.
std::string statusText(uint64_t code, int32_t value);
// The WM_COPYDATA texts: "file opened", "file deleted", ...
std::string textName(uint64_t code);
// "arrival", "removal".
std::string deviceEventName(uint64_t event);
// Why a recording ended, from the value of the recording-stopped notification.
std::string stopReasonText(int32_t value);

}  // namespace capturerun
