// Message ports: handles naming ports through a registry of ids (a stale handle finds nothing),
// per-port FIFO queues of posted messages, and per-thread queues of sent messages that the owning
// thread handles in dispatch(), waitAndDispatch() and dispatchSentMessages(), the last also while
// it stops a worker thread.
#include "MessagePort.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "SentMessageHook.h"

namespace plat {
namespace {

// How often a sender that owns ports itself looks at messages sent to it while it waits.
constexpr auto SENDER_DISPATCH_SLICE = std::chrono::milliseconds(5);

class PortCore;

// One sendMessage waiting for its receiver.
struct SentItem {
    Message message;
    std::weak_ptr<PortCore> port;
    const PortCore* target = nullptr;  // identifies the port while it is being closed
    std::mutex mutex;
    std::condition_variable cond;
    bool done = false;     // guarded by mutex
    bool handled = false;  // guarded by mutex
    int64_t result = 0;    // guarded by mutex

    void complete(bool wasHandled, int64_t value) {
        {
            std::lock_guard lock(mutex);
            done = true;
            handled = wasHandled;
            result = value;
        }
        cond.notify_all();
    }
};

// What waits for one thread that owns queued ports: the messages sent to any of its ports. The
// posted messages of each port are guarded by the same mutex so one condition covers both.
struct ThreadQueue {
    std::mutex mutex;
    std::condition_variable cond;                // something arrived for this thread
    std::deque<std::shared_ptr<SentItem>> sent;  // guarded by mutex
    bool abandoned = false;                      // guarded by mutex: the thread has ended

    // The owning thread ended: nobody will handle what is waiting, so release the senders.
    void abandon() {
        std::deque<std::shared_ptr<SentItem>> orphans;
        {
            std::lock_guard lock(mutex);
            abandoned = true;
            orphans.swap(sent);
        }
        for (auto& item : orphans) item->complete(false, 0);
        cond.notify_all();
    }
};

struct ThreadQueueHolder {
    std::shared_ptr<ThreadQueue> queue;
    ~ThreadQueueHolder() {
        if (queue) queue->abandon();
    }
};
thread_local ThreadQueueHolder t_Queue;

std::shared_ptr<ThreadQueue> currentQueue(bool create) {
    if (!t_Queue.queue && create) t_Queue.queue = std::make_shared<ThreadQueue>();
    return t_Queue.queue;
}

// The port itself. Senders and the registry hold it; the owner holds a PortHandle around it,
// whose destruction closes the port.
class PortCore {
public:
    PortCore(MessagePort::Kind kind, MessagePort::Handler handler, uintptr_t id)
        : m_Kind(kind),
          m_Handler(std::move(handler)),
          m_Id(id),
          m_Queue(kind == MessagePort::Kind::Queued ? currentQueue(true) : nullptr) {}

    WindowHandle handle() const { return reinterpret_cast<WindowHandle>(m_Id); }
    uintptr_t id() const { return m_Id; }
    bool isClosed() const { return m_Closed.load(); }

    bool post(Message message) {
        if (m_Closed.load()) return false;
        if (m_Kind == MessagePort::Kind::Direct) {
            runDirect(message);
            return true;
        }
        std::function<void()> wakeup;
        {
            std::lock_guard lock(m_Queue->mutex);
            if (m_Closed.load() || m_Queue->abandoned) return false;
            m_Posted.push_back(std::move(message));
            wakeup = m_Wakeup;
        }
        m_Queue->cond.notify_all();
        if (wakeup) wakeup();
        return true;
    }

    bool send(std::shared_ptr<PortCore> self, Message message, int64_t* result) {
        if (m_Closed.load()) return false;
        int64_t value = 0;
        if (m_Kind == MessagePort::Kind::Direct) {
            if (!runDirect(message, &value)) return false;
        } else if (std::this_thread::get_id() == m_Owner) {
            // A thread sending to its own port calls the handler directly, as a window would.
            value = m_Handler(message);
        } else {
            auto item = std::make_shared<SentItem>();
            item->message = std::move(message);
            item->port = self;
            item->target = this;
            std::function<void()> wakeup;
            {
                std::lock_guard lock(m_Queue->mutex);
                if (m_Closed.load() || m_Queue->abandoned) return false;
                m_Queue->sent.push_back(item);
                wakeup = m_Wakeup;
            }
            m_Queue->cond.notify_all();
            if (wakeup) wakeup();
            if (!waitFor(*item, &value)) return false;
        }
        if (result) *result = value;
        return true;
    }

    // Handles a sent item on the owner's thread.
    static void handleSent(SentItem& item) {
        auto core = item.port.lock();
        if (!core || core->isClosed()) {
            item.complete(false, 0);
            return;
        }
        item.complete(true, core->m_Handler(item.message));
    }

    size_t dispatch() {
        if (m_Kind == MessagePort::Kind::Direct) return 0;
        size_t count = dispatchSentMessages();
        std::deque<Message> batch;
        {
            std::lock_guard lock(m_Queue->mutex);
            batch.swap(m_Posted);
        }
        for (const Message& message : batch) {
            if (m_Closed.load()) break;
            m_Handler(message);
            ++count;
        }
        return count;
    }

    size_t waitAndDispatch(uint32_t ms) {
        if (m_Kind == MessagePort::Kind::Direct) return 0;
        {
            std::unique_lock lock(m_Queue->mutex);
            m_Queue->cond.wait_until(
                lock, std::chrono::steady_clock::now() + std::chrono::milliseconds(ms),
                [&] { return m_Closed.load() || !m_Posted.empty() || !m_Queue->sent.empty(); });
        }
        return dispatch();
    }

    void setWakeup(std::function<void()> wakeup) {
        if (m_Kind == MessagePort::Kind::Direct) return;
        std::lock_guard lock(m_Queue->mutex);
        m_Wakeup = std::move(wakeup);
    }

    void close();

private:
    // Direct ports: the handler on the caller's thread, one message at a time (re-entry from
    // the handler itself is allowed).
    bool runDirect(const Message& message, int64_t* result = nullptr) {
        std::lock_guard lock(m_DirectMutex);
        if (m_Closed.load()) return false;
        const int64_t value = m_Handler(message);
        if (result) *result = value;
        return true;
    }

    // The sender's wait. A sender that owns ports keeps handling what is sent to it, so two
    // threads sending to each other do not deadlock.
    static bool waitFor(SentItem& item, int64_t* value) {
        const bool ownsPorts = currentQueue(false) != nullptr;
        std::unique_lock lock(item.mutex);
        while (!item.done) {
            if (!ownsPorts) {
                item.cond.wait(lock, [&] { return item.done; });
                break;
            }
            item.cond.wait_for(lock, SENDER_DISPATCH_SLICE, [&] { return item.done; });
            if (item.done) break;
            lock.unlock();
            dispatchSentMessages();
            lock.lock();
        }
        *value = item.result;
        return item.handled;
    }

    const MessagePort::Kind m_Kind;
    const MessagePort::Handler m_Handler;
    const uintptr_t m_Id;
    const std::shared_ptr<ThreadQueue> m_Queue;  // Queued ports: the owner thread's queue
    const std::thread::id m_Owner = std::this_thread::get_id();
    std::atomic<bool> m_Closed{false};
    std::deque<Message> m_Posted;        // guarded by m_Queue->mutex
    std::function<void()> m_Wakeup;      // guarded by m_Queue->mutex
    std::recursive_mutex m_DirectMutex;  // Direct ports: serialises the handler
};

// Ids are never reused, so a handle of a closed port can never reach a newer one.
struct Registry {
    std::mutex mutex;
    std::unordered_map<uintptr_t, std::weak_ptr<PortCore>> ports;  // guarded by mutex
    uintptr_t nextId = 1;                                          // guarded by mutex
};

Registry& registry() {
    // Never destroyed: ports may be closed by static or thread-local destructors at exit.
    static Registry* instance = new Registry;
    return *instance;
}

std::shared_ptr<PortCore> findPort(WindowHandle window) {
    if (!window) return nullptr;
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.ports.find(reinterpret_cast<uintptr_t>(window));
    return it == r.ports.end() ? nullptr : it->second.lock();
}

void PortCore::close() {
    if (m_Closed.exchange(true)) return;
    {
        Registry& r = registry();
        std::lock_guard lock(r.mutex);
        r.ports.erase(m_Id);
    }
    if (m_Kind == MessagePort::Kind::Direct) {
        // Wait for a handler running on another thread, so the owner may free what it uses.
        std::lock_guard lock(m_DirectMutex);
        return;
    }
    std::vector<std::shared_ptr<SentItem>> released;
    {
        std::lock_guard lock(m_Queue->mutex);
        m_Posted.clear();
        auto& sent = m_Queue->sent;
        for (auto it = sent.begin(); it != sent.end();) {
            if ((*it)->target == this) {
                released.push_back(std::move(*it));
                it = sent.erase(it);
            } else {
                ++it;
            }
        }
        m_Wakeup = nullptr;
    }
    for (auto& item : released) item->complete(false, 0);
    m_Queue->cond.notify_all();
}

// What create() returns: owning it keeps the port open.
class PortHandle final : public MessagePort {
public:
    explicit PortHandle(std::shared_ptr<PortCore> core) : m_Core(std::move(core)) {}
    ~PortHandle() override { m_Core->close(); }

    WindowHandle handle() const override { return m_Core->handle(); }
    void close() override { m_Core->close(); }
    bool isClosed() const override { return m_Core->isClosed(); }
    size_t dispatch() override { return m_Core->dispatch(); }
    size_t waitAndDispatch(uint32_t ms) override { return m_Core->waitAndDispatch(ms); }
    void setWakeup(std::function<void()> wakeup) override { m_Core->setWakeup(std::move(wakeup)); }

private:
    std::shared_ptr<PortCore> m_Core;
};

}  // namespace

std::shared_ptr<MessagePort> MessagePort::create(Kind kind, Handler handler) {
    detail::g_DispatchSent.store(&dispatchSentMessages);
    Registry& r = registry();
    std::shared_ptr<PortCore> core;
    {
        std::lock_guard lock(r.mutex);
        core = std::make_shared<PortCore>(kind, std::move(handler), r.nextId++);
        r.ports.emplace(core->id(), core);
    }
    return std::make_shared<PortHandle>(std::move(core));
}

bool postMessage(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam,
                 std::shared_ptr<const void> payload) {
    auto port = findPort(window);
    if (!port) return false;
    return port->post(Message{window, message, wParam, lParam, std::move(payload), false});
}

bool sendMessage(WindowHandle window, uint32_t message, uint64_t wParam, int64_t lParam, int64_t* result) {
    auto port = findPort(window);
    if (!port) return false;
    return port->send(port, Message{window, message, wParam, lParam, nullptr, true}, result);
}

size_t dispatchSentMessages() {
    auto queue = currentQueue(false);
    if (!queue) return 0;
    size_t count = 0;
    for (;;) {
        std::shared_ptr<SentItem> item;
        {
            std::lock_guard lock(queue->mutex);
            if (queue->sent.empty()) break;
            item = std::move(queue->sent.front());
            queue->sent.pop_front();
        }
        PortCore::handleSent(*item);
        ++count;
    }
    return count;
}

}  // namespace plat
