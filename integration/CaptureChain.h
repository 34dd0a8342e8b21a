// The capture chain on simulated devices, driven as the program drives it: a simulated provider of
// its own, registered with the devices layer like any provider, whose devices replay stream files;
// the real libcapture.so, loaded at run time from the executable's folder (it links libPivrex.so,
// which reaches the same devices layer); and a capture session whose message lines are kept in the
// order they arrived. The integration tests and the whole-chain benchmark use it.
//
// Threads: use a chain from the thread that made it; lines arrive while it pumps.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "CaptureSession.h"
#include "SimProvider.h"

namespace integration {

class CaptureChain {
public:
    static constexpr size_t npos = static_cast<size_t>(-1);

    explicit CaptureChain(std::string providerId = "capture-chain");
    // Ends the session and takes the provider off the registry.
    ~CaptureChain();
    CaptureChain(const CaptureChain&) = delete;
    CaptureChain& operator=(const CaptureChain&) = delete;

    plat::devices::sim::SimProvider& provider() { return *m_Provider; }
    // Adds a device as configured (config.source names its stream file); nothing with *error set
    // when the stream cannot be read.
    std::shared_ptr<plat::devices::sim::SimDevice> addDevice(
        const plat::devices::sim::SimDeviceConfig& config, std::string* error);

    // Loads libcapture.so and runs the program's start sequence on this device; the lines start
    // afresh. False with `error`.
    bool open(const plat::devices::sim::SimDevice& device, std::optional<uint64_t> freeSpaceLimit,
              std::string& error);
    capturerun::CaptureSession& session() { return *m_Session; }
    // Ends the engine and unloads the library; the lines stay until the next open().
    void close();

    const std::vector<std::string>& lines() const { return m_Lines; }
    // The first line equal to `line` (or, with prefix, starting with it) at or after `from`; npos.
    size_t find(std::string_view line, size_t from = 0, bool prefix = false) const;
    // Handles messages until such a line has arrived; false when the time-out passed first.
    bool waitFor(std::string_view line, std::chrono::milliseconds timeout, bool prefix = false);

private:
    std::string m_ProviderId;
    std::shared_ptr<plat::devices::sim::SimProvider> m_Provider;
    std::vector<std::string> m_Lines;
    std::unique_ptr<capturerun::CaptureSession> m_Session;
};

}  // namespace integration
