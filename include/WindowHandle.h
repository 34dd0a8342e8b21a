// Handles of the message ports that stand in for windows, and the records carried by messages.
#pragma once

#include <cstdint>

#include "Guid.h"

namespace plat {
struct MessagePortId;
}
// Opaque name of a message port (see platform/window). Null names no port. A handle stays safe
// to use after its port closed: messages to it are dropped.
using WindowHandle = plat::MessagePortId*;

// Payload of a WM_COPYDATA message; valid only while the receiver handles it.
struct CopyDataRecord {
    uintptr_t dwData;    // CaptureNotify code
    uint32_t cbData;     // bytes at lpData, including the terminating zero character
    const void* lpData;  // UTF-16 text
};

// Device-change events (wParam of WM_DEVICECHANGE).
constexpr uint32_t DBT_DEVICEARRIVAL = 0x8000;
constexpr uint32_t DBT_DEVICEREMOVECOMPLETE = 0x8004;
constexpr uint32_t DBT_DEVTYP_DEVICEINTERFACE = 5;

// Payload of WM_DEVICECHANGE (lParam points at it while the message is handled): which device
// interface arrived or left.
struct DeviceChangeRecord {
    uint32_t Size;
    uint32_t DeviceType;  // DBT_DEVTYP_DEVICEINTERFACE
    GUID ClassGuid;       // device category
    char16_t Name[256];   // device path, zero-terminated
};
