// A scripted IEEE 1394 bus behind the provider's seam: one port with AV/C units (and other nodes)
// that answer AV/C commands through the FCP registers as the test scripts them, bus resets when a
// unit is plugged or unplugged, and isochronous DV frames and TS packets that reach the running
// receptions through their callbacks. Events reach a handle's descriptor as they would from the
// kernel, so the provider's own poll and event loop run. A wait for an FCP answer that would time
// out returns at once and is counted in simulatedWaitMs(); the other waits are real (and bounded).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "FireWireSeam.h"

namespace fakefw {

using Frame = std::vector<uint8_t>;

struct FakeNode {
    uint64_t guid = 0;
    bool avc = true;
    uint32_t vendorId = 0;
    uint32_t modelId = 0;
    std::string label;
    // The answers to one AV/C command (each a whole FCP response frame, in order; none: silent).
    // Without a script the unit answers its plug's signal format and NOT IMPLEMENTED otherwise.
    std::function<std::vector<Frame>(const Frame& command)> answer;
    uint8_t signalFmt = 0x80;  // DV
    uint8_t signalFdf = 0x00;  // 525/60
};

class FakeFireWireBus {
public:
    FakeFireWireBus();
    ~FakeFireWireBus();
    FakeFireWireBus(const FakeFireWireBus&) = delete;
    FakeFireWireBus& operator=(const FakeFireWireBus&) = delete;

    const plat::devices::firewire::FireWireSeam& seam() const { return m_Seam; }

    // Plugging and unplugging reset the bus.
    void plug(FakeNode node);
    void unplug(uint64_t guid);
    void setUnavailable(bool unavailable);

    // To every running reception of that kind.
    void sendDvFrame(const Frame& frame, bool complete);
    void sendTsPackets(const Frame& packets, unsigned dropped);
    void setCycleTime(uint32_t cycleTime);

    std::vector<Frame> commands() const;
    int simulatedWaitMs() const;
    int connections() const;
    int disconnections() const;
    // The talker's node of each plug connection made again after a bus reset.
    std::vector<nodeid_t> reconnections() const;
    bool waitReconnections(size_t n) const;
    int runningReceptions() const;
    int openHandles() const;

    // The seam's functions reach the bus through this.
    static FakeFireWireBus& current();

    struct Handle;
    struct Reception;
    mutable std::recursive_mutex m_Lock;
    mutable std::condition_variable_any m_Changed;  // a connection was made again
    std::vector<FakeNode> m_Nodes;
    std::vector<Handle*> m_Handles;
    std::vector<Reception*> m_Receptions;
    std::vector<Frame> m_Commands;
    int m_SimulatedWaitMs = 0;
    int m_Connections = 0;
    int m_Disconnections = 0;
    std::vector<nodeid_t> m_Reconnections;
    bool m_Unavailable = false;
    uint32_t m_CycleTime = 0;
    unsigned m_Generation = 1;
    void queue(Handle* handle, std::function<void(raw1394handle_t)> event);
    void busReset();

private:
    plat::devices::firewire::FireWireSeam m_Seam;
};

// An AV/C response frame: the command with its code replaced.
Frame respond(const Frame& command, uint8_t code);

}  // namespace fakefw
