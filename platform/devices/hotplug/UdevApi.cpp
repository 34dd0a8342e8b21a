// The real libudev table.
#include "UdevApi.h"

#include <libudev.h>

namespace plat::devices {
namespace {

struct Monitor {
    udev* context;
    udev_monitor* monitor;
};

const char* textOr(const char* text) { return text ? text : ""; }

void* openMonitor(const std::vector<std::string>& subsystems) {
    udev* context = udev_new();
    if (!context) return nullptr;
    udev_monitor* monitor = udev_monitor_new_from_netlink(context, "udev");
    bool ready = monitor != nullptr;
    for (const std::string& subsystem : subsystems) {
        ready = ready &&
                udev_monitor_filter_add_match_subsystem_devtype(monitor, subsystem.c_str(), nullptr) >= 0;
    }
    ready = ready && udev_monitor_enable_receiving(monitor) >= 0;
    if (!ready) {
        if (monitor) udev_monitor_unref(monitor);
        udev_unref(context);
        return nullptr;
    }
    return new Monitor{context, monitor};
}

std::optional<UdevEvent> receiveEvent(void* handle) {
    udev_device* device = udev_monitor_receive_device(static_cast<Monitor*>(handle)->monitor);
    if (!device) return std::nullopt;
    UdevEvent event{textOr(udev_device_get_action(device)), textOr(udev_device_get_subsystem(device)),
                    textOr(udev_device_get_devnode(device))};
    udev_device_unref(device);
    return event;
}

void closeMonitor(void* handle) {
    auto* monitor = static_cast<Monitor*>(handle);
    udev_monitor_unref(monitor->monitor);
    udev_unref(monitor->context);
    delete monitor;
}

}  // namespace

UdevApi systemUdevApi() {
    UdevApi api;
    api.open = openMonitor;
    api.fd = [](void* handle) { return udev_monitor_get_fd(static_cast<Monitor*>(handle)->monitor); };
    api.receive = receiveEvent;
    api.close = closeMonitor;
    return api;
}

}  // namespace plat::devices
