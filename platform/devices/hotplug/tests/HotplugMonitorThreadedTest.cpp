#include <gtest/gtest.h>

#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "DeviceCategory.h"
#include "DeviceNotifier.h"
#include "HotplugMonitor.h"
#include "MessagePort.h"
#include "SharedTypes.h"
#include "Utf16.h"
#include "Watchdog.h"

using namespace plat::devices;

namespace {

constexpr char16_t CAMERA[] = u"\\\\?\\usb#v4l2&video0#usb-1#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global";
constexpr char16_t MICROPHONE[] = u"\\\\?\\usb#alsa&Mic&0#1#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\wave";

// Scripted udev: events written by the test, announced through a pipe as udev's socket would.
class ScriptedUdev {
public:
    ScriptedUdev() { EXPECT_EQ(::pipe(m_Pipe), 0); }
    ~ScriptedUdev() {
        ::close(m_Pipe[0]);
        ::close(m_Pipe[1]);
    }
    void send(UdevEvent event) {
        {
            std::lock_guard lock(m_Lock);
            m_Events.push_back(std::move(event));
        }
        const char byte = 1;
        EXPECT_EQ(::write(m_Pipe[1], &byte, 1), 1);
    }
    UdevApi api(bool reachable = true) {
        UdevApi a;
        a.open = [this, reachable](const std::vector<std::string>& subsystems) -> void* {
            std::lock_guard lock(m_Lock);
            m_Subsystems = subsystems;
            return reachable ? this : nullptr;
        };
        a.fd = [this](void*) { return m_Pipe[0]; };
        a.receive = [this](void*) -> std::optional<UdevEvent> {
            std::lock_guard lock(m_Lock);
            if (m_Events.empty()) return std::nullopt;
            char byte;
            EXPECT_EQ(::read(m_Pipe[0], &byte, 1), 1);
            UdevEvent event = std::move(m_Events.front());
            m_Events.pop_front();
            return event;
        };
        a.close = [](void*) {};
        return a;
    }
    std::vector<std::string> subsystems() {
        std::lock_guard lock(m_Lock);
        return m_Subsystems;
    }

private:
    int m_Pipe[2] = {-1, -1};
    std::mutex m_Lock;
    std::deque<UdevEvent> m_Events;         // guarded by m_Lock
    std::vector<std::string> m_Subsystems;  // guarded by m_Lock
};

// A device list the test changes; each call may take the next of a sequence of answers.
class ScriptedList {
public:
    explicit ScriptedList(std::vector<std::u16string> names) : m_Answers{std::move(names)} {}
    // The answers of the next calls, the last one repeated.
    void answer(std::vector<std::vector<std::u16string>> answers) {
        std::lock_guard lock(m_Lock);
        m_Answers = std::deque<std::vector<std::u16string>>(answers.begin(), answers.end());
    }
    std::vector<std::u16string> operator()() {
        std::lock_guard lock(m_Lock);
        auto names = m_Answers.front();
        if (m_Answers.size() > 1) m_Answers.pop_front();
        m_Current = names;
        return names;
    }
    // What the last call answered: what an enumeration now would list.
    bool listed(const std::u16string& name) {
        std::lock_guard lock(m_Lock);
        return std::find(m_Current.begin(), m_Current.end(), name) != m_Current.end();
    }

private:
    std::mutex m_Lock;
    std::deque<std::vector<std::u16string>> m_Answers;  // guarded by m_Lock
    std::vector<std::u16string> m_Current;              // guarded by m_Lock
};

struct Seen {
    uint64_t event;
    std::u16string name;
    bool listed;  // the named device was listed when the notification came
    bool operator==(const Seen&) const = default;
};

// A window registered for capture devices, noting each notification with what the lists said then.
class NotedWindow {
public:
    explicit NotedWindow(std::vector<ScriptedList*> lists) : m_Lists(std::move(lists)) {
        m_Port = plat::MessagePort::create(plat::MessagePort::Kind::Direct, [this](const plat::Message& m) {
            const auto* record = reinterpret_cast<const DeviceChangeRecord*>(m.lParam);
            const std::u16string name(plat::fixedText(record->Name, std::size(record->Name)));
            bool listed = false;
            for (ScriptedList* list : m_Lists) listed = listed || list->listed(name);
            std::lock_guard lock(m_Lock);
            m_Seen.push_back({m.wParam, name, listed});
            m_Changed.notify_all();
            return int64_t(0);
        });
        m_Handle = DeviceNotifier::instance().registerWindow(m_Port->handle(), KSCATEGORY_CAPTURE);
    }
    ~NotedWindow() { DeviceNotifier::instance().unregister(m_Handle); }
    std::vector<Seen> waitFor(size_t count) {
        std::unique_lock lock(m_Lock);
        EXPECT_TRUE(
            m_Changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_Seen.size() >= count; }));
        return m_Seen;
    }

private:
    std::vector<ScriptedList*> m_Lists;
    std::shared_ptr<plat::MessagePort> m_Port;
    uint64_t m_Handle = 0;
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::vector<Seen> m_Seen;  // guarded by m_Lock
};

TEST(HotplugMonitor, AnnouncesRemovalsAndArrivalsOnceTheListsAgree) {
    testsupport::Watchdog watchdog(std::chrono::seconds(60));
    ScriptedUdev udev;
    ScriptedList cameras({CAMERA});
    ScriptedList microphones({});
    NotedWindow window({&cameras, &microphones});
    HotplugMonitor monitor(udev.api(), std::chrono::milliseconds(20));
    monitor.addSource({"video4linux", std::ref(cameras)});
    monitor.addSource({"sound", std::ref(microphones)});
    monitor.start();  // what is there already is not announced
    EXPECT_EQ(udev.subsystems(), (std::vector<std::string>{"video4linux", "sound"}));

    cameras.answer({{}});
    udev.send({"remove", "video4linux", "/dev/video0"});
    EXPECT_EQ(window.waitFor(1), (std::vector<Seen>{{DBT_DEVICEREMOVECOMPLETE, CAMERA, false}}));

    microphones.answer({{MICROPHONE}});
    udev.send({"add", "sound", "/dev/snd/pcmC1D0c"});
    EXPECT_EQ(window.waitFor(2).back(), (Seen{DBT_DEVICEARRIVAL, MICROPHONE, true}));
    monitor.stop();
    monitor.stop();
}

TEST(HotplugMonitor, ARemovalReportedWhileTheNodeLingersIsAnnouncedWhenItGoes) {
    testsupport::Watchdog watchdog(std::chrono::seconds(60));
    ScriptedUdev udev;
    ScriptedList cameras({CAMERA});
    NotedWindow window({&cameras});
    HotplugMonitor monitor(udev.api(), std::chrono::milliseconds(20));
    monitor.addSource({"video4linux", std::ref(cameras)});
    monitor.start();

    // The first look after the event still finds the camera; the look after the settling time not.
    cameras.answer({{CAMERA}, {}});
    udev.send({"remove", "video4linux", "/dev/video0"});
    EXPECT_EQ(window.waitFor(1), (std::vector<Seen>{{DBT_DEVICEREMOVECOMPLETE, CAMERA, false}}));
}

TEST(HotplugMonitor, ACaptureThatLostItsDeviceGetsTheRemovalWithoutUdev) {
    testsupport::Watchdog watchdog(std::chrono::seconds(60));
    ScriptedUdev udev;
    ScriptedList cameras({CAMERA});
    NotedWindow window({&cameras});
    HotplugMonitor monitor(udev.api(false));
    monitor.addSource({"video4linux", std::ref(cameras)});
    monitor.start();

    cameras.answer({{}});
    monitor.check();
    EXPECT_EQ(window.waitFor(1), (std::vector<Seen>{{DBT_DEVICEREMOVECOMPLETE, CAMERA, false}}));
}

}  // namespace
