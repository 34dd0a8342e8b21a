// What the IEEE 1394 provider's tests share: a scripted bus, a provider over it, the units the
// tests plug, and a sink that keeps the samples a source hands it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "CollectingSink.h"
#include "DeviceCategory.h"
#include "FakeFireWireBus.h"
#include "FireWireProvider.h"

namespace fwtest {

using namespace plat::devices;
using namespace plat::devices::firewire;
using fakefw::FakeFireWireBus;
using fakefw::FakeNode;
using fakefw::Frame;

constexpr uint64_t DECK_GUID = 0x0080'45AB'0012'3456ull;
constexpr uint64_t HDV_GUID = 0x0080'4501'0000'0042ull;
constexpr uint8_t FMT_DV = 0x80;
constexpr uint8_t FMT_MPEG2_TS = 0xA0;
constexpr uint8_t FDF_50 = 0x80;

inline FakeNode deckNode(uint64_t guid = DECK_GUID) {
    FakeNode n;
    n.guid = guid;
    n.vendorId = 0x008045;
    n.modelId = 0x000120;
    n.label = "Velmora DV Deck";
    return n;
}

inline FakeNode hdvNode() {
    FakeNode n;
    n.guid = HDV_GUID;
    n.vendorId = 0x080046;
    n.modelId = 0x000777;
    n.signalFmt = FMT_MPEG2_TS;
    return n;
}

// Keeps every sample; receives come on the source's receive thread.
// The devices layer's collecting sink, waiting as long as a loaded machine may need.
class Sink : public simtest::CollectingSink {
public:
    bool waitSamples(size_t n) { return CollectingSink::waitSamples(n, 20'000); }
};

class FireWireTest : public testing::Test {
protected:
    std::vector<DeviceEntry> videoEntries() { return provider->enumerate(CLSID_VideoInputDeviceCategory); }

    std::shared_ptr<DeviceInstance> instanceOf(uint64_t guid) {
        for (const auto& entry : videoEntries()) {
            if (entry.deviceId != guid) continue;
            std::shared_ptr<DeviceInstance> instance;
            EXPECT_EQ(provider->createInstance(entry, &instance), S_OK);
            return instance;
        }
        ADD_FAILURE() << "unit " << std::hex << guid << " not listed";
        return nullptr;
    }

    // The unit's filter with the sink connected to its output pin by the type it offers first.
    std::shared_ptr<Filter> connectedFilter(uint64_t guid, Sink& sink) {
        auto instance = instanceOf(guid);
        std::shared_ptr<Filter> filter;
        if (!instance || instance->filter(&filter) != S_OK) return nullptr;
        Pin* out = filter->pins().front();
        const MediaType type = out->mediaTypes().front();
        out->setConnection(sink.pin(), type);
        sink.pin()->setConnection(out, type);
        return filter;
    }

    FakeFireWireBus bus;
    std::shared_ptr<FireWireProvider> provider = FireWireProvider::create(bus.seam(), "fwtest");
};

}  // namespace fwtest
