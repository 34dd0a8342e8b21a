// The USB audio provider: the capture devices of USB sound cards, listed under the audio input
// category with the card's name and a WaveInID. It reads the cards afresh on every enumeration.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AlsaApi.h"
#include "DeviceProvider.h"

#include "PlatformExport.h"

namespace plat::devices {

struct AlsaCaptureDevice {
    int card = 0;
    int device = 0;
    std::string cardId;
    std::u16string friendlyName;  // the card's name; "<name> (device N)" for a card's further devices
};

class PLAT_DEVICES_API AlsaProvider : public std::enable_shared_from_this<AlsaProvider> {
public:
    // `onLost` runs on a streaming thread when a capture device fails while capturing.
    static std::shared_ptr<AlsaProvider> create(AlsaApi api, std::function<void()> onLost,
                                                std::string id = "alsa");

    ProviderDescriptor descriptor();
    // The capture devices of the USB sound cards present now, in card and device order.
    std::vector<AlsaCaptureDevice> devices() const;
    std::vector<DeviceEntry> enumerate(const GUID& category) const;
    HRESULT createInstance(const DeviceEntry& entry, std::shared_ptr<DeviceInstance>* out) const;
    // The names the hot-plug notifications of the devices present carry.
    std::vector<std::u16string> interfaceNames() const;

private:
    AlsaProvider(AlsaApi api, std::function<void()> onLost, std::string id)
        : m_Api(std::move(api)), m_OnLost(std::move(onLost)), m_Id(std::move(id)) {}

    const AlsaApi m_Api;
    const std::function<void()> m_OnLost;
    const std::string m_Id;
};

// "\\?\usb#alsa&C920&0#1#{65e8773d-...}\wave": the interface name of a capture device.
PLAT_DEVICES_API std::u16string alsaInterfaceName(const AlsaCaptureDevice& device);

// Registers the provider over libasound; a lost device asks the hot-plug monitor to look again.
PLAT_DEVICES_API void addAlsaProvider(ProviderRegistry& registry);

}  // namespace plat::devices
