/*
 * Delivers the capture library's notices to a window. Status codes and packed time codes are
 * posted with the configured message numbers, and texts are sent synchronously as WM_COPYDATA. The
 * window handle and message numbers are atomics read afresh on each call, so setWindow and
 * setTimecodeMessage may change them while other threads post.
 */
#include "CaptureNotifier.h"

#include <string>

#include "MessagePort.h"

namespace capture {

void CaptureNotifier::setWindow(WindowHandle window, uint32_t statusMessage) {
    m_Window.store(window);
    m_StatusMsg.store(statusMessage);
}

void CaptureNotifier::setTimecodeMessage(uint32_t timecodeMessage) { m_TimecodeMsg.store(timecodeMessage); }

void CaptureNotifier::postStatus(CaptureNotify code, int32_t value) const {
    const uint32_t msg = m_StatusMsg.load();
    if (msg == 0) return;
    plat::postMessage(m_Window.load(), msg, static_cast<uint64_t>(code), value);
}

void CaptureNotifier::postTimecode(PackedTimecode timecode) const {
    const uint32_t msg = m_TimecodeMsg.load();
    if (msg == 0) return;
    // lParam carries the 32 bits as they are (0xFFFFFFFF stays all ones in the low word).
    plat::postMessage(m_Window.load(), msg, 0, static_cast<int32_t>(timecode));
}

void CaptureNotifier::sendText(CaptureNotify code, std::u16string_view text) const {
    const std::u16string copy(text);  // zero-terminated, unchanged until the send returns
    // cbData counts UTF-16 units plus the terminator at 2 bytes each: 11 characters give (11 + 1)
    // × 2 = 24 bytes, and an empty text gives 2.
    CopyDataRecord record{static_cast<uintptr_t>(code), static_cast<uint32_t>((copy.size() + 1) * 2),
                          copy.c_str()};
    plat::sendMessage(m_Window.load(), WM_COPYDATA, 0, reinterpret_cast<intptr_t>(&record));
}

}  // namespace capture
