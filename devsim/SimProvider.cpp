// The simulated device provider.
#include "SimProvider.h"

#include <algorithm>
#include <cstdlib>

#include "DeviceCategory.h"
#include "DeviceNotifier.h"
#include "Log.h"
#include "SimDeviceInstance.h"
#include "SimSynth.h"
#include "SimUnitReader.h"

namespace plat::devices::sim {
namespace {

std::mutex g_EnvironmentLock;
// Set by a successful registerSimFromEnvironment and replaced by a later one; the exported entry
// points reach devices only through it.
std::shared_ptr<SimProvider> g_EnvironmentProvider;  // guarded by g_EnvironmentLock

// Only YUY2 and Motion-JPEG devices can carry a companion audio input, and only when their
// configuration asks for one.
bool hasCompanionAudio(const SimDeviceConfig& config) {
    return (config.kind == SimKind::Yuy2 || config.kind == SimKind::Mjpeg) && config.companionAudio;
}

}  // namespace

std::shared_ptr<SimProvider> SimProvider::create(std::string id) {
    return std::shared_ptr<SimProvider>(new SimProvider(std::move(id)));
}

ProviderDescriptor SimProvider::descriptor() {
    ProviderDescriptor d;
    d.id = m_Id;
    d.kind = ProviderKind::Simulated;
    d.capabilities = PROVIDER_VIDEO | PROVIDER_AUDIO | PROVIDER_AVC | PROVIDER_HOTPLUG;
    // descriptor() calls shared_from_this, so a provider must already be owned by a shared_ptr.
    // The lambdas capture that pointer, which keeps the provider alive for as long as the registry
    // holds them.
    auto self = shared_from_this();
    d.enumerate = [self](const GUID& category) { return self->enumerate(category); };
    d.create = [self](const DeviceEntry& entry, std::shared_ptr<DeviceInstance>* out) {
        return self->createInstance(entry, out);
    };
    return d;
}

// The stream is read from config.source when one is named and synthesised otherwise. On failure
// *error says why and nullptr is returned. Ids come from a counter that only grows, so they are
// never reused after removal.
std::shared_ptr<SimDevice> SimProvider::makeDevice(const SimDeviceConfig& config, std::string* error) {
    std::unique_ptr<SimByteSource> source;
    if (!config.source.empty()) {
        source = FileByteSource::open(config.source);
        if (!source) *error = "cannot open " + config.source;
    } else {
        source = synthesiseStream(config, error);
    }
    if (!source) return nullptr;
    uint64_t id;
    {
        std::lock_guard lock(m_Lock);
        id = m_NextId++;
    }
    return std::make_shared<SimDevice>(id, config, makeUnitReader(config, std::move(source)));
}

std::shared_ptr<SimDevice> SimProvider::addDevice(const SimDeviceConfig& config, std::string* error,
                                                  bool announce) {
    std::string ignored;
    if (error == nullptr) error = &ignored;
    // If the companion cannot be made, the main device is dropped too and nothing is listed.
    auto device = makeDevice(config, error);
    if (!device) return nullptr;
    std::shared_ptr<SimDevice> audio;
    if (hasCompanionAudio(config)) {
        // For a device named "Cam" the companion is "Cam Audio": PCM, fed from audioSource, with
        // no AV/C role.
        SimDeviceConfig companion = config;
        companion.kind = SimKind::Pcm;
        companion.name = config.name + " Audio";
        companion.source = config.audioSource;
        companion.avc = SimAvcRole::None;
        audio = makeDevice(companion, error);
        if (!audio) return nullptr;
    }
    {
        std::lock_guard lock(m_Lock);
        // Both slots go in under one lock, so enumerate never sees a device without its companion.
        // Audio devices take wave-in numbers in order of addition, and video devices get 0. The
        // companion records the id of its video device so removal can find it.
        m_Devices.push_back({device, device->isAudio() ? m_NextWaveIn++ : 0, 0});
        if (audio) m_Devices.push_back({audio, m_NextWaveIn++, device->id()});
    }
    // Arrivals are sent after the lock is released. Startup registration passes false, so its
    // devices are listed without notifications.
    if (announce) {
        DeviceNotifier::instance().deviceArrived(KSCATEGORY_CAPTURE, device->interfaceName());
        if (audio) DeviceNotifier::instance().deviceArrived(KSCATEGORY_CAPTURE, audio->interfaceName());
    }
    return device;
}

// Matching slots are gathered and erased under the lock, and then marked absent and announced
// outside it. Marking them absent makes binds and AV/C calls fail for filters already holding
// them. Removing a companion directly removes only itself.
bool SimProvider::removeDevice(const std::shared_ptr<SimDevice>& device) {
    std::vector<std::shared_ptr<SimDevice>> removed;
    {
        std::lock_guard lock(m_Lock);
        for (const auto& slot : m_Devices) {
            if (slot.device == device || (device && slot.companionOf == device->id()))
                removed.push_back(slot.device);
        }
        std::erase_if(m_Devices, [&](const Slot& slot) {
            return std::find(removed.begin(), removed.end(), slot.device) != removed.end();
        });
    }
    for (const auto& gone : removed) {
        gone->setPresent(false);
        DeviceNotifier::instance().deviceRemoved(KSCATEGORY_CAPTURE, gone->interfaceName());
    }
    return !removed.empty();
}

// Matching is by configured name, and among duplicates the one added first wins.
std::shared_ptr<SimDevice> SimProvider::find(std::string_view name) const {
    std::lock_guard lock(m_Lock);
    for (const auto& slot : m_Devices) {
        if (slot.device->config().name == name) return slot.device;
    }
    return nullptr;
}

// Returns a copy, so callers iterate without holding the lock.
std::vector<std::shared_ptr<SimDevice>> SimProvider::devices() const {
    std::lock_guard lock(m_Lock);
    std::vector<std::shared_ptr<SimDevice>> out;
    for (const auto& slot : m_Devices) out.push_back(slot.device);
    return out;
}

// Only the audio-input and video-input categories list anything, in order of addition. Audio
// entries carry a wave-in number, and video entries carry a device path.
std::vector<DeviceEntry> SimProvider::enumerate(const GUID& category) const {
    const bool audio = category == CLSID_AudioInputDeviceCategory;
    if (!audio && category != CLSID_VideoInputDeviceCategory) return {};
    std::lock_guard lock(m_Lock);
    std::vector<DeviceEntry> entries;
    for (const auto& slot : m_Devices) {
        if (slot.device->isAudio() != audio) continue;
        DeviceEntry entry;
        entry.providerId = m_Id;
        entry.deviceId = slot.device->id();
        entry.friendlyName = slot.device->friendlyName();
        if (audio) {
            entry.waveInId = slot.waveInId;
        } else {
            entry.devicePath = slot.device->devicePath();
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Each call makes a new instance, so its cached filter is per instance. An id no longer listed
// gives VFW_E_DEVICE_GONE.
HRESULT SimProvider::createInstance(const DeviceEntry& entry, std::shared_ptr<DeviceInstance>* out) const {
    std::lock_guard lock(m_Lock);
    for (const auto& slot : m_Devices) {
        if (slot.device->id() == entry.deviceId) {
            *out = std::make_shared<SimDeviceInstance>(slot.device);
            return S_OK;
        }
    }
    return VFW_E_DEVICE_GONE;
}

// An unset or empty variable returns false quietly. Load errors and warnings are logged even when
// loading fails. A device that cannot be added only logs a warning, and the provider is still
// registered and published.
bool registerSimFromEnvironment(ProviderRegistry& registry) {
    const char* path = std::getenv(SIM_ENVIRONMENT_VARIABLE);
    if (path == nullptr || *path == '\0') return false;
    SimConfig config;
    const bool loaded = loadSimConfig(path, &config);
    for (const auto& error : config.errors) log(LogLevel::Error, "sim", "%s", error.c_str());
    for (const auto& warning : config.warnings) log(LogLevel::Warn, "sim", "%s", warning.c_str());
    if (!loaded) return false;
    auto provider = SimProvider::create();
    for (const auto& device : config.devices) {
        std::string error;
        if (!provider->addDevice(device, &error, false))
            log(LogLevel::Warn, "sim", "[%s] not added: %s", device.section.c_str(), error.c_str());
    }
    registry.add(provider->descriptor());
    std::lock_guard lock(g_EnvironmentLock);
    g_EnvironmentProvider = std::move(provider);
    return true;
}

std::shared_ptr<SimProvider> environmentSimProvider() {
    std::lock_guard lock(g_EnvironmentLock);
    return g_EnvironmentProvider;
}

}  // namespace plat::devices::sim
