// One AV/C transaction with the maker's converter through the device object's raw pass-through,
// with the retries a busy or confused converter needs. The program's thread, the status thread
// and the capture thread all send through one channel; the device guard is held for a whole
// transaction with its retries, so transactions never overlap and never meet a device object that
// is being released or replaced.
#pragma once

#include "AvcVendorFrame.h"
#include "DeviceGuard.h"

namespace capture::avc {

// Attempts a converter that answers busy (S_FALSE, or an INTERIM response) gets in all.
constexpr int VENDOR_BUSY_ATTEMPTS = 9;
// Attempts a converter whose answer does not echo page, reserved and function bytes gets in all.
constexpr int VENDOR_ECHO_ATTEMPTS = 10;

class VendorCommandChannel {
public:
    explicit VendorCommandChannel(DeviceGuard& guard) : m_Guard(guard) {}

    // True when the converter answered; the frame then holds the answer and its length. Fails at
    // once without a device object or without AV/C pass-through. REJECTED and NOT IMPLEMENTED
    // answers are failures. Safe to call from any thread.
    bool SendVendorCommand(AvcVendorFrame& frame) const;

private:
    DeviceGuard& m_Guard;
};

}  // namespace capture::avc
