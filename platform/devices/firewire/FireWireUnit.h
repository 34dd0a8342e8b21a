// One AV/C unit on an IEEE 1394 bus as the provider knows it: its identity (GUID, maker and model
// from its configuration ROM), where it is now (port and node, which a bus reset may change), the
// stream its output plug sends, and its AV/C channel. The device path has the shape of the other
// AV/C devices' paths ("\\?\avc#...", the GUID in its second field), so callers tell the bus from it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ExternalDevice.h"
#include "FcpChannel.h"
#include "FireWireSeam.h"
#include "MediaType.h"

namespace plat::devices::firewire {

enum class UnitStream { Dv, Hdv };

struct UnitIdentity {
    uint64_t guid = 0;
    int port = 0;
    int node = 0;  // physical id on the local bus
    uint32_t vendorId = 0;
    uint32_t modelId = 0;
    std::string label;  // the ROM's textual leaves (maker and model); may be empty
};

class FireWireUnit {
public:
    FireWireUnit(const FireWireSeam& seam, const UnitIdentity& identity);

    uint64_t guid() const { return m_Identity.guid; }
    int port() const { return m_Identity.port; }
    nodeid_t node() const { return nodeOnLocalBus(m_Node.load()); }
    void setNode(int node) { m_Node = node; }
    bool present() const { return m_Present.load(); }
    // Bus resets the unit stayed through; each breaks its plug connections.
    void noteBusReset() { ++m_BusResets; }
    uint32_t busResets() const { return m_BusResets.load(); }
    void setGone() { m_Present = false; }

    std::u16string devicePath() const;
    std::u16string friendlyName() const;

    // Asks the unit what its output plug sends (OUTPUT PLUG SIGNAL FORMAT); a unit that does not
    // answer is taken for a 525/60 DV unit.
    void learnStream();
    UnitStream stream() const { return m_Stream; }
    bool is50Hz() const { return m_Is50Hz; }
    std::vector<MediaType> mediaTypes() const;

    // One AV/C transaction; Failed once the unit is gone.
    AvcOutcome transact(std::span<const uint8_t> command, std::span<uint8_t> response, size_t* length);

private:
    const UnitIdentity m_Identity;
    std::atomic<int> m_Node;
    std::atomic<bool> m_Present{true};
    std::atomic<uint32_t> m_BusResets{0};
    UnitStream m_Stream = UnitStream::Dv;  // set by learnStream before the unit is listed
    bool m_Is50Hz = false;                 // as m_Stream
    FcpChannel m_Fcp;
};

}  // namespace plat::devices::firewire
