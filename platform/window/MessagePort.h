// Message ports in place of windows. A port is named by a WindowHandle; posting is non-blocking
// and FIFO per port and is dropped silently once the port is closed; sending is synchronous: the
// sender waits until the receiver handled the message (or the port closed).
//
// Two kinds of port:
// - Queued: messages are handled on the thread that created the port, when it calls
//   dispatch()/waitAndDispatch(). While that thread waits inside WorkerThread::stop (or calls
//   dispatchSentMessages()) it still handles messages sent to its ports, so a stop never
//   deadlocks on a send. A send from the owner thread itself runs the handler at once, and a
//   sender that owns ports handles messages sent to them while it waits. The program's port is
//   of this kind (delivered on the UI thread).
// - Direct: the handler runs at once on the posting or sending thread, one message at a time.
//   Recording windows of tests use it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "WindowHandle.h"

#include "PlatformExport.h"

namespace plat {

struct Message {
    WindowHandle window = nullptr;
    uint32_t message = 0;
    uint64_t wParam = 0;
    int64_t lParam = 0;
    // Keeps the data lParam points at alive while the message waits (device-change records).
    std::shared_ptr<const void> payload;
    bool sent = false;  // arrived by sendMessage (the sender waits), not by postMessage
};

class PLAT_WINDOW_API MessagePort {
public:
    enum class Kind { Queued, Direct };
    using Handler = std::function<int64_t(const Message&)>;

    static std::shared_ptr<MessagePort> create(Kind kind, Handler handler);
    virtual ~MessagePort() = default;

    virtual WindowHandle handle() const = 0;
    // Drops what is queued, releases waiting senders (their send returns false), refuses new messages.
    virtual void close() = 0;
    virtual bool isClosed() const = 0;

    // Queued ports, owner thread: handle every message waiting now; returns how many.
    virtual size_t dispatch() = 0;
    // Queued ports, owner thread: wait up to ms for a message, then dispatch. Returns how many.
    virtual size_t waitAndDispatch(uint32_t ms) = 0;
    // Queued ports: called (on the posting thread) whenever a message arrives, e.g. to wake a UI loop.
    virtual void setWakeup(std::function<void()> wakeup) = 0;
};

// False when no open port has this handle.
PLAT_WINDOW_API bool postMessage(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam,
                                 std::shared_ptr<const void> payload = nullptr);
// Waits until the receiver handled it; false when no open port has this handle or it closed
// before handling. *result receives the handler's value.
PLAT_WINDOW_API bool sendMessage(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam,
                                 int64_t* result = nullptr);
// Handles messages sent (not posted) to queued ports that the calling thread owns.
PLAT_WINDOW_API size_t dispatchSentMessages();

}  // namespace plat
