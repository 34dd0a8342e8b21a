// The USB video provider: V4L2 cameras offering YUYV or Motion-JPEG, listed under the video input
// category. It reads the nodes afresh on every enumeration, so a camera is listed exactly while
// it can be opened.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DeviceProvider.h"
#include "V4l2Camera.h"

#include "PlatformExport.h"

namespace plat::devices {

class PLAT_DEVICES_API V4l2Provider : public std::enable_shared_from_this<V4l2Provider> {
public:
    // `onLost` runs on a streaming thread when a camera fails while capturing.
    static std::shared_ptr<V4l2Provider> create(V4l2Api api, std::function<void()> onLost,
                                                std::string id = "v4l2");

    ProviderDescriptor descriptor();
    // The cameras present now, in node order; a node offering neither format is skipped with a log line.
    std::vector<V4l2Camera> cameras() const;
    std::vector<DeviceEntry> enumerate(const GUID& category) const;
    HRESULT createInstance(const DeviceEntry& entry, std::shared_ptr<DeviceInstance>* out) const;
    // The device paths of the cameras present, as their hot-plug notifications name them.
    std::vector<std::u16string> interfaceNames() const;

private:
    V4l2Provider(V4l2Api api, std::function<void()> onLost, std::string id)
        : m_Api(std::move(api)), m_OnLost(std::move(onLost)), m_Id(std::move(id)) {}

    const V4l2Api m_Api;
    const std::function<void()> m_OnLost;
    const std::string m_Id;
};

// Registers the provider over the real system calls; a lost camera asks the hot-plug monitor to
// look again.
PLAT_DEVICES_API void addV4l2Provider(ProviderRegistry& registry);

}  // namespace plat::devices
