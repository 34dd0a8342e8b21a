// The picture-format lookups of a USB video device's set-up (CCaptureEngine::SetupUsbDevice).
#pragma once

#include <cstdint>

namespace capture {

// AspectCode of a USB device's picture size; -1 for a size the engine does not handle.
int32_t UsbAspectCode(int32_t width, int32_t height);
// FrameRateCode of a nominal frame rate; -1 for any other rate.
int32_t UsbFrameRateCode(double rate);

}  // namespace capture
