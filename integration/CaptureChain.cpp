// The capture chain on simulated devices (see CaptureChain.h).
#include "CaptureChain.h"

#include <cstdlib>

#include "DeviceProvider.h"
#include "File.h"

namespace integration {

using plat::devices::ProviderRegistry;
using plat::devices::sim::SimDevice;
using plat::devices::sim::SimDeviceConfig;
using plat::devices::sim::SimProvider;

CaptureChain::CaptureChain(std::string providerId) : m_ProviderId(std::move(providerId)) {
    // Only the chain's own devices: a simulator file named in the environment would add others.
    unsetenv(plat::devices::sim::SIM_ENVIRONMENT_VARIABLE);
    m_Provider = SimProvider::create(m_ProviderId);
    ProviderRegistry::instance().add(m_Provider->descriptor());
}

CaptureChain::~CaptureChain() {
    close();
    ProviderRegistry::instance().remove(m_ProviderId);
}

std::shared_ptr<SimDevice> CaptureChain::addDevice(const SimDeviceConfig& config, std::string* error) {
    // Not announced: no engine is listening yet, and the lines stay those of the capture.
    return m_Provider->addDevice(config, error, false);
}

bool CaptureChain::open(const SimDevice& device, std::optional<uint64_t> freeSpaceLimit, std::string& error) {
    close();
    m_Lines.clear();
    m_Session = std::make_unique<capturerun::CaptureSession>(
        [this](const std::string& line) { m_Lines.push_back(line); });
    if (!m_Session->load(plat::programFolder() + "/libcapture.so", error)) return false;
    capturerun::OpenOptions options;
    options.devicePath = device.devicePath();
    options.freeSpaceLimit = freeSpaceLimit;
    return m_Session->open(options, error);
}

void CaptureChain::close() { m_Session.reset(); }

size_t CaptureChain::find(std::string_view line, size_t from, bool prefix) const {
    for (size_t i = from; i < m_Lines.size(); ++i) {
        const std::string_view l = m_Lines[i];
        if (prefix ? l.substr(0, line.size()) == line : l == line) return i;
    }
    return npos;
}

bool CaptureChain::waitFor(std::string_view line, std::chrono::milliseconds timeout, bool prefix) {
    return m_Session->pumpUntil([&] { return find(line, 0, prefix) != npos; }, timeout);
}

}  // namespace integration
