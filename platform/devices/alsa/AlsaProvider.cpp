// The USB audio provider (see AlsaProvider.h).
#include "AlsaProvider.h"

#include <cerrno>
#include <cstring>

#include "AlsaSourceFilter.h"
#include "DeviceCategory.h"
#include "HotplugMonitor.h"
#include "Log.h"
#include "Utf16.h"

namespace plat::devices {
namespace {

constexpr const char* kLog = "alsa";
constexpr std::string_view USB_AUDIO_DRIVER = "USB-Audio";
constexpr uint64_t DEVICES_PER_CARD = 1000;  // the provider's id for a device: card * this + device + 1

// Card 0, device 0 gives 1, so no device gets id 0; card 2, device 3 gives 2004.
uint64_t deviceIdOf(const AlsaCaptureDevice& device) {
    return uint64_t(device.card) * DEVICES_PER_CARD + uint64_t(device.device) + 1;
}

}  // namespace

// Characters that separate fields of the name (#, \, &, space) become underscores in the card id,
// so the id stays one field. Card 1, device 0, id "C920" gives the form shown in the header.
std::u16string alsaInterfaceName(const AlsaCaptureDevice& device) {
    std::string id = device.cardId;
    for (char& c : id) {
        if (c == '#' || c == '\\' || c == '&' || c == ' ') c = '_';
    }
    return plat::fromUtf8("\\\\?\\usb#alsa&" + id + "&" + std::to_string(device.device) + "#" +
                          std::to_string(device.card) + "#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\wave");
}

std::shared_ptr<AlsaProvider> AlsaProvider::create(AlsaApi api, std::function<void()> onLost,
                                                   std::string id) {
    return std::shared_ptr<AlsaProvider>(new AlsaProvider(std::move(api), std::move(onLost), std::move(id)));
}

// The descriptor's callbacks hold a shared pointer to the provider, so it lives as long as any
// copy of the descriptor. shared_from_this needs the provider to be owned by a shared_ptr, which
// create ensures.
ProviderDescriptor AlsaProvider::descriptor() {
    ProviderDescriptor d;
    d.id = m_Id;
    d.kind = ProviderKind::Hardware;
    d.capabilities = PROVIDER_AUDIO | PROVIDER_HOTPLUG;
    auto self = shared_from_this();
    d.enumerate = [self](const GUID& category) { return self->enumerate(category); };
    d.create = [self](const DeviceEntry& entry, std::shared_ptr<DeviceInstance>* out) {
        return self->createInstance(entry, out);
    };
    return d;
}

std::vector<AlsaCaptureDevice> AlsaProvider::devices() const {
    std::vector<AlsaCaptureDevice> found;
    int card = -1;
    // nextCard yields cards in index order and ends with -1; a negative result also ends the
    // listing.
    while (m_Api.nextCard(&card) >= 0 && card >= 0) {
        AlsaCard info;
        if (const int error = m_Api.cardInfo(card, &info); error < 0) {
            // A card that went away between the listing and the open is simply not there.
            if (error != -ENODEV && error != -ENOENT)
                log(LogLevel::Info, kLog, "card %d skipped: it cannot be opened: %s", card,
                    std::strerror(-error));
            continue;
        }
        // Only cards whose driver reports "USB-Audio" are kept; other sound cards are not listed.
        if (info.driver != USB_AUDIO_DRIVER) continue;
        for (size_t i = 0; i < info.captureDevices.size(); ++i) {
            AlsaCaptureDevice device{card, info.captureDevices[i], info.id, plat::fromUtf8(info.name)};
            // A card's first capture device keeps the card's bare name; later ones get their
            // device number appended, so names on one card differ.
            if (i > 0)
                device.friendlyName += plat::fromUtf8(" (device " + std::to_string(device.device) + ")");
            found.push_back(std::move(device));
        }
    }
    return found;
}

std::vector<DeviceEntry> AlsaProvider::enumerate(const GUID& category) const {
    if (category != CLSID_AudioInputDeviceCategory) return {};
    std::vector<DeviceEntry> entries;
    for (const AlsaCaptureDevice& device : devices()) {
        DeviceEntry entry;
        entry.providerId = m_Id;
        entry.deviceId = deviceIdOf(device);
        entry.friendlyName = device.friendlyName;
        // WaveInID is the device's position in this listing, counted across all USB cards, so it
        // changes when an earlier card is unplugged.
        entry.waveInId = static_cast<int32_t>(entries.size());
        entries.push_back(std::move(entry));
    }
    return entries;
}

// Reads the cards again and looks for a device whose id and friendly name both still match the
// entry, so a different card now at the same index is not bound. When none matches, the device is
// reported gone.
HRESULT AlsaProvider::createInstance(const DeviceEntry& entry, std::shared_ptr<DeviceInstance>* out) const {
    for (const AlsaCaptureDevice& device : devices()) {
        if (deviceIdOf(device) != entry.deviceId || device.friendlyName != entry.friendlyName) continue;
        // The plug layer converts to the rate and channel count asked for when the card has others.
        const std::string pcm = "plughw:" + std::to_string(device.card) + "," + std::to_string(device.device);
        *out = std::make_shared<LiveDeviceInstance>(std::make_shared<AlsaSourceFilter>(m_Api, pcm, m_OnLost));
        return S_OK;
    }
    return VFW_E_DEVICE_GONE;
}

// One name for each device present now, in the order devices() gives.
std::vector<std::u16string> AlsaProvider::interfaceNames() const {
    std::vector<std::u16string> names;
    for (const AlsaCaptureDevice& device : devices()) names.push_back(alsaInterfaceName(device));
    return names;
}

void addAlsaProvider(ProviderRegistry& registry) {
    // The provider is kept alive by the registered descriptor and by the "sound" watch, whose
    // callback lists the interface names present at each check.
    auto provider = AlsaProvider::create(systemAlsaApi(), [] { requestHotplugCheck(); });
    registry.add(provider->descriptor());
    watchForHotplug({"sound", [provider] { return provider->interfaceNames(); }});
}

}  // namespace plat::devices
