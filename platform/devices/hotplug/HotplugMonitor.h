// Hot-plug of USB video and sound devices: a thread listens to udev and, for each event of a
// watched subsystem, compares the devices its source lists now with those it listed before. A
// device that left the list is announced as removed, a new one as arrived, so a notification
// always follows the change of the enumeration. Once more, a short settling time after an event,
// the lists are compared again: udev may report a removal while the node can still be opened.
// A capture that loses its device asks for a comparison (check()), so a removal is announced
// even where udev cannot be reached.
//
// Threads: the monitor's own thread calls the sources and posts the notifications; check() may be
// called from any thread and never waits.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "UdevApi.h"

#include "PlatformExport.h"

namespace plat::devices {

struct HotplugSource {
    std::string subsystem;  // the udev subsystem whose events concern it
    // The interface names of the devices present now (what the notifications carry).
    std::function<std::vector<std::u16string>()> interfaceNames;
};

class PLAT_DEVICES_API HotplugMonitor {
public:
    explicit HotplugMonitor(UdevApi api, std::chrono::milliseconds settle = std::chrono::milliseconds(1000));
    ~HotplugMonitor();
    HotplugMonitor(const HotplugMonitor&) = delete;
    HotplugMonitor& operator=(const HotplugMonitor&) = delete;

    // Before start only.
    void addSource(HotplugSource source);
    // Notes what the sources list now (announcing nothing) and starts the thread. Without udev
    // (one info line) it still serves check().
    void start();
    // Ends the thread; safe to call twice.
    void stop();
    // Asks the thread to compare every source now.
    void check();

private:
    struct Watched {
        HotplugSource source;
        std::vector<std::u16string> present;  // the monitor's thread only, once started
    };

    void run();
    void compare(Watched& watched);

    const UdevApi m_Api;
    const std::chrono::milliseconds m_Settle;
    std::vector<Watched> m_Sources;
    void* m_Udev = nullptr;  // the monitor's thread only, once started
    const int m_WakeFd;
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
};

// The process's monitor: sources are added by the providers as they register, then it is started.
PLAT_DEVICES_API void watchForHotplug(HotplugSource source);
PLAT_DEVICES_API void startHotplugMonitor();
// Asks the process's monitor, if one runs, to compare its sources now.
PLAT_DEVICES_API void requestHotplugCheck();

}  // namespace plat::devices
