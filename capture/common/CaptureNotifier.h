// The capture library's channel to the program's window: status codes and time codes are posted,
// texts are sent as WM_COPYDATA. Safe to use from any thread; nothing is held while posting or
// sending.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "CaptureNotify.h"
#include "SharedTypes.h"
#include "WindowHandle.h"

namespace capture {

class CaptureNotifier {
public:
    void setWindow(WindowHandle window, uint32_t statusMessage);
    void setTimecodeMessage(uint32_t timecodeMessage);
    WindowHandle window() const { return m_Window.load(); }
    uint32_t statusMessage() const { return m_StatusMsg.load(); }
    uint32_t timecodeMessage() const { return m_TimecodeMsg.load(); }

    // Nothing is posted while the status message is 0.
    void postStatus(CaptureNotify code, int32_t value) const;
    // Nothing is posted while the time-code message is 0.
    void postTimecode(PackedTimecode timecode) const;
    // WM_COPYDATA: dwData = code, lpData = the text, cbData = (characters + 1) x 2. Waits until
    // the window handled it.
    void sendText(CaptureNotify code, std::u16string_view text) const;

private:
    std::atomic<WindowHandle> m_Window{nullptr};
    std::atomic<uint32_t> m_StatusMsg{0};
    std::atomic<uint32_t> m_TimecodeMsg{0};
};

}  // namespace capture
