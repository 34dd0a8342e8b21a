// The libudev calls the hot-plug monitor makes, as a table: the real one listens to udev's
// netlink monitor, tests fill it with scripted events.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "PlatformExport.h"

namespace plat::devices {

struct UdevEvent {
    std::string action;     // "add", "remove", "change", ...
    std::string subsystem;  // "video4linux", "sound", ...
    std::string devnode;    // "/dev/video0"; empty for devices without a node
};

struct UdevApi {
    // A monitor of the events (after udev's rules ran) of these subsystems, or nothing when
    // udev cannot be reached.
    std::function<void*(const std::vector<std::string>& subsystems)> open;
    // Readable when an event waits.
    std::function<int(void* monitor)> fd;
    // The next waiting event; nothing when none waits (it never blocks).
    std::function<std::optional<UdevEvent>(void* monitor)> receive;
    std::function<void(void* monitor)> close;
};

// The table over libudev.
PLAT_DEVICES_API UdevApi systemUdevApi();

}  // namespace plat::devices
