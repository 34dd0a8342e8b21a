// The USB video provider (see V4l2Provider.h).
#include "V4l2Provider.h"

#include <cerrno>
#include <cstring>

#include "DeviceCategory.h"
#include "HotplugMonitor.h"
#include "Log.h"
#include "Utf16.h"
#include "V4l2SourceFilter.h"

namespace plat::devices {
namespace {

// Tag for every log line this file writes.
constexpr const char* kLog = "v4l2";

// The node's number is the provider's id for the device (plus one: 0 names nothing).
uint64_t deviceIdOf(const std::string& node) {
    // The node's trailing digits are the number: for "/dev/video12" the last non-digit is the 'o'
    // at index 9, parsing from index 10 reads 12, and the id is 13.
    const size_t digits = node.find_last_not_of("0123456789");
    return std::strtoull(node.c_str() + digits + 1, nullptr, 10) + 1;
}

}  // namespace

std::shared_ptr<V4l2Provider> V4l2Provider::create(V4l2Api api, std::function<void()> onLost,
                                                   std::string id) {
    // `new` is used because the constructor is private and std::make_shared cannot reach it. The
    // object must be owned by a shared_ptr from the start, because descriptor() calls
    // shared_from_this().
    return std::shared_ptr<V4l2Provider>(new V4l2Provider(std::move(api), std::move(onLost), std::move(id)));
}

ProviderDescriptor V4l2Provider::descriptor() {
    ProviderDescriptor d;
    d.id = m_Id;
    d.kind = ProviderKind::Hardware;
    d.capabilities = PROVIDER_VIDEO | PROVIDER_HOTPLUG;
    // Both callbacks hold this shared_ptr, so the registered descriptor keeps the provider alive
    // after the caller's pointer is gone.
    auto self = shared_from_this();
    d.enumerate = [self](const GUID& category) { return self->enumerate(category); };
    d.create = [self](const DeviceEntry& entry, std::shared_ptr<DeviceInstance>* out) {
        return self->createInstance(entry, out);
    };
    return d;
}

std::vector<V4l2Camera> V4l2Provider::cameras() const {
    std::vector<V4l2Camera> found;
    for (const std::string& node : m_Api.listNodes()) {
        V4l2Camera camera;
        int error = 0;
        // Every node is probed anew on each call, so a camera appears only while its node answers
        // now.
        switch (probeV4l2Camera(m_Api, node, &camera, &error)) {
            case V4l2ProbeOutcome::Camera:
                found.push_back(std::move(camera));
                break;
            case V4l2ProbeOutcome::NoUsableFormat:
                log(LogLevel::Info, kLog, "%s (%s) skipped: it offers neither YUYV nor Motion-JPEG",
                    node.c_str(), camera.card.c_str());
                break;
            case V4l2ProbeOutcome::CannotOpen:
                // A node that went away between the listing and the open is simply not there.
                if (error != ENOENT && error != ENODEV && error != ENXIO)
                    log(LogLevel::Info, kLog, "%s skipped: it cannot be opened: %s", node.c_str(),
                        std::strerror(error));
                break;
            // Nodes that are not streaming video capture devices, such as a camera's metadata
            // node, are skipped without a log line.
            case V4l2ProbeOutcome::NotCapture:
                break;
        }
    }
    return found;
}

std::vector<DeviceEntry> V4l2Provider::enumerate(const GUID& category) const {
    // Only the video input category lists anything; audio and every other category get an empty
    // list.
    if (category != CLSID_VideoInputDeviceCategory) return {};
    std::vector<DeviceEntry> entries;
    for (const V4l2Camera& camera : cameras()) {
        DeviceEntry entry;
        entry.providerId = m_Id;
        // The id comes from the node number, and createInstance later matches the node by this
        // same id.
        entry.deviceId = deviceIdOf(camera.node);
        entry.friendlyName = plat::fromUtf8(camera.card);
        entry.devicePath = v4l2DevicePath(camera);
        entries.push_back(std::move(entry));
    }
    return entries;
}

HRESULT V4l2Provider::createInstance(const DeviceEntry& entry, std::shared_ptr<DeviceInstance>* out) const {
    for (const std::string& node : m_Api.listNodes()) {
        // Nodes whose number does not give the entry's id are passed over; if none matches, the
        // loop ends and the device counts as gone.
        if (deviceIdOf(node) != entry.deviceId) continue;
        V4l2Camera camera;
        // Read afresh: another camera may have taken the node since the listing.
        if (probeV4l2Camera(m_Api, node, &camera) != V4l2ProbeOutcome::Camera ||
            v4l2DevicePath(camera) != entry.devicePath)
            break;
        *out = std::make_shared<LiveDeviceInstance>(
            std::make_shared<V4l2SourceFilter>(m_Api, std::move(camera), m_OnLost));
        return S_OK;
    }
    return VFW_E_DEVICE_GONE;
}

std::vector<std::u16string> V4l2Provider::interfaceNames() const {
    std::vector<std::u16string> names;
    for (const V4l2Camera& camera : cameras()) names.push_back(v4l2DevicePath(camera));
    return names;
}

void addV4l2Provider(ProviderRegistry& registry) {
    // The lost-camera callback does not act itself; it asks the hot-plug monitor to look again.
    auto provider = V4l2Provider::create(systemV4l2Api(), [] { requestHotplugCheck(); });
    registry.add(provider->descriptor());
    // The lambda holds the provider, so the watch can ask for the current interface names for as
    // long as it exists.
    watchForHotplug({"video4linux", [provider] { return provider->interfaceNames(); }});
}

}  // namespace plat::devices
