// The recording window of tests: a Direct port whose handler appends a deep copy of each message.
#include "RecordingWindow.h"

#include <chrono>

#include "SharedTypes.h"
#include "Utf16.h"

namespace plat {
namespace {

// Copies the scalar fields of every message, and deep-copies only a WM_COPYDATA record and a
// device-interface change record, whose pointers in lParam are read while the call lasts.
RecordedMessage record(const Message& m) {
    RecordedMessage r;
    r.message = m.message;
    r.wParam = m.wParam;
    r.lParam = m.lParam;
    r.sent = m.sent;
    if (m.message == WM_COPYDATA && m.lParam != 0) {
        // The record and its text are valid only during the call: copy both now.
        const auto* data = reinterpret_cast<const CopyDataRecord*>(m.lParam);
        r.copyDataCode = data->dwData;
        r.copyDataBytes = data->cbData;
        // The text is taken as cbData / 2 - 1 UTF-16 units, dropping a terminator: 12 bytes give 5
        // characters; under 2 bytes no text is kept.
        if (data->lpData && data->cbData >= 2)
            r.text.assign(static_cast<const char16_t*>(data->lpData), data->cbData / 2 - 1);
    } else if (m.message == WM_DEVICECHANGE && m.lParam != 0) {
        const auto* change = reinterpret_cast<const DeviceChangeRecord*>(m.lParam);
        // Only device-interface records carry a name here; fixedText is bounded by the array's
        // size.
        if (change->DeviceType == DBT_DEVTYP_DEVICEINTERFACE)
            r.deviceName = std::u16string(fixedText(change->Name, std::size(change->Name)));
    }
    return r;
}

}  // namespace

RecordingWindow::RecordingWindow() {
    // The handler records, wakes waiters, runs the hook, then answers 1 to WM_COPYDATA and 0 to
    // any other message.
    m_Port = MessagePort::create(MessagePort::Kind::Direct, [this](const Message& m) -> int64_t {
        RecordedMessage r = record(m);
        std::function<void(const RecordedMessage&)> hook;
        {
            std::lock_guard lock(m_Mutex);
            m_Messages.push_back(r);
            // The hook is copied under the lock, so a concurrent setHook does not change it
            // mid-call.
            hook = m_Hook;
        }
        m_Cond.notify_all();
        // Outside the lock, so a hook may block the caller while the test inspects messages.
        if (hook) hook(r);
        return m.message == WM_COPYDATA ? 1 : 0;
    });
}

RecordingWindow::~RecordingWindow() { m_Port->close(); }

WindowHandle RecordingWindow::handle() const { return m_Port->handle(); }

std::vector<RecordedMessage> RecordingWindow::messages() const {
    std::lock_guard lock(m_Mutex);
    return m_Messages;
}

// wParam gives the code and lParam the value, each truncated to 32 bits.
std::vector<std::pair<int32_t, int32_t>> RecordingWindow::statuses(uint32_t message) const {
    std::lock_guard lock(m_Mutex);
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const auto& m : m_Messages)
        if (m.message == message)
            out.emplace_back(static_cast<int32_t>(m.wParam), static_cast<int32_t>(m.lParam));
    return out;
}

void RecordingWindow::clear() {
    std::lock_guard lock(m_Mutex);
    m_Messages.clear();
}

bool RecordingWindow::waitFor(const std::function<bool(const std::vector<RecordedMessage>&)>& predicate,
                              uint32_t ms) const {
    std::unique_lock lock(m_Mutex);
    // The predicate runs under the lock at once and after each notify; false means the bound
    // passed without it holding.
    return m_Cond.wait_until(lock, std::chrono::steady_clock::now() + std::chrono::milliseconds(ms),
                             [&] { return predicate(m_Messages); });
}

void RecordingWindow::setHook(std::function<void(const RecordedMessage&)> hook) {
    std::lock_guard lock(m_Mutex);
    m_Hook = std::move(hook);
}

}  // namespace plat
