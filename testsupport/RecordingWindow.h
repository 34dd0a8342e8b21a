// A window for tests that keeps every message it receives, in order, deep-copying WM_COPYDATA
// texts and device-change records.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "MessagePort.h"

namespace plat {

struct RecordedMessage {
    uint32_t message = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
    bool sent = false;           // arrived by sendMessage
    uint64_t copyDataCode = 0;   // WM_COPYDATA: dwData
    uint32_t copyDataBytes = 0;  // WM_COPYDATA: cbData
    std::u16string text;         // WM_COPYDATA: the text, without its terminator
    std::u16string deviceName;   // WM_DEVICECHANGE: the record's name
};

class RecordingWindow {
public:
    RecordingWindow();
    ~RecordingWindow();
    WindowHandle handle() const;

    std::vector<RecordedMessage> messages() const;
    // (code, value) of every WM_CAPTURE_STATUS-like message with this message number.
    std::vector<std::pair<int32_t, int32_t>> statuses(uint32_t message) const;
    void clear();
    // Waits (bounded) until the predicate holds over the messages so far.
    bool waitFor(const std::function<bool(const std::vector<RecordedMessage>&)>& predicate,
                 uint32_t ms) const;
    // Optional hook run inside the handler (e.g. to block a sender in a test).
    void setHook(std::function<void(const RecordedMessage&)> hook);

private:
    std::shared_ptr<MessagePort> m_Port;
    mutable std::mutex m_Mutex;
    mutable std::condition_variable m_Cond;              // a message was recorded
    std::vector<RecordedMessage> m_Messages;             // guarded by m_Mutex
    std::function<void(const RecordedMessage&)> m_Hook;  // guarded by m_Mutex
};

}  // namespace plat
