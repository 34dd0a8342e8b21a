// Reception from AV/C units on a scripted bus: what reaches the sink of a DV deck and of an HDV
// camcorder, and a unit unplugged while its capture runs.
#include <mutex>

#include "DeviceNotifier.h"
#include "FireWireFixture.h"
#include "FireWireSourceFilter.h"
#include "MessagePort.h"
#include "Utf16.h"
#include "Watchdog.h"

namespace fwtest {
namespace {

Frame pattern(size_t size, uint8_t seed) {
    Frame bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

class CaptureTest : public FireWireTest {
protected:
    // The unit's filter running, with one frame through to the sink.
    std::shared_ptr<Filter> capturing(uint64_t guid, Sink& sink) {
        auto filter = connectedFilter(guid, sink);
        if (!filter || filter->run() != S_OK) return nullptr;
        bus.sendDvFrame(pattern(DV_FRAME_SIZE_525, 1), true);
        return sink.waitSamples(1) ? filter : nullptr;
    }

    testsupport::Watchdog watchdog{std::chrono::seconds(60)};
};

TEST_F(CaptureTest, OnlyWholeDvFramesReachTheSink) {
    bus.plug(deckNode());
    ASSERT_TRUE(provider->refresh());
    const int handlesBefore = bus.openHandles();
    Sink sink;
    auto filter = connectedFilter(DECK_GUID, sink);
    ASSERT_TRUE(filter);
    ASSERT_EQ(filter->run(), S_OK);
    EXPECT_EQ(bus.connections(), 1);

    const Frame first = pattern(DV_FRAME_SIZE_525, 1);
    const Frame holed = pattern(DV_FRAME_SIZE_525, 2);
    const Frame second = pattern(DV_FRAME_SIZE_525, 3);
    const Frame pal = pattern(DV_FRAME_SIZE_625, 4);
    bus.sendDvFrame(first, true);
    bus.sendDvFrame(holed, false);            // packets were dropped
    bus.sendDvFrame(pattern(1000, 5), true);  // not a DV frame's size
    bus.sendDvFrame(second, true);
    bus.sendDvFrame(pal, true);
    ASSERT_TRUE(sink.waitSamples(3));
    EXPECT_EQ(filter->stop(), S_OK);

    EXPECT_EQ(sink.samples(), (std::vector<Frame>{first, second, pal}));
    EXPECT_EQ(std::dynamic_pointer_cast<FireWireSourceFilter>(filter)->incompleteFrames(), 2u);
    // Stopped: the connection is broken and the bus handles are given back.
    EXPECT_EQ(bus.disconnections(), 1);
    EXPECT_EQ(bus.runningReceptions(), 0);
    EXPECT_EQ(bus.openHandles(), handlesBefore);
    bus.sendDvFrame(first, true);
    EXPECT_EQ(sink.samples().size(), 3u);
}

TEST_F(CaptureTest, TransportPacketsCarryTheCycleTimeStampAhead) {
    bus.plug(hdvNode());
    ASSERT_TRUE(provider->refresh());
    Sink sink;
    auto filter = connectedFilter(HDV_GUID, sink);
    ASSERT_TRUE(filter);
    ASSERT_EQ(filter->run(), S_OK);

    const Frame packets = pattern(2 * TS_PACKET_SIZE, 0x47);
    bus.setCycleTime(0xFE34'5678);  // seconds field above the 25-bit stamp
    bus.sendTsPackets(packets, 0);
    bus.sendTsPackets(pattern(100, 1), 0);  // not whole packets: left out
    bus.sendTsPackets(packets, 3);
    ASSERT_TRUE(sink.waitSamples(2));
    filter->stop();

    Frame expected;
    for (size_t i = 0; i < 2; ++i) {
        expected.insert(expected.end(), {0x00, 0x34, 0x56, 0x78});
        expected.insert(expected.end(), packets.begin() + i * TS_PACKET_SIZE,
                        packets.begin() + (i + 1) * TS_PACKET_SIZE);
    }
    const auto samples = sink.samples();
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0], expected);
    EXPECT_EQ(samples[1], expected);
    EXPECT_EQ(std::dynamic_pointer_cast<FireWireSourceFilter>(filter)->droppedPackets(), 3u);
}

// A bus reset breaks plug connections; a unit that stays on the bus (here at another node) is
// connected again and its stream goes on.
TEST_F(CaptureTest, ABusResetDuringCaptureRestoresTheConnection) {
    FakeNode disk;
    disk.guid = 0x1234;
    disk.avc = false;
    bus.plug(disk);
    bus.plug(deckNode());  // node 1
    ASSERT_TRUE(provider->refresh());
    ASSERT_TRUE(provider->startMonitor());
    Sink sink;
    auto filter = capturing(DECK_GUID, sink);
    ASSERT_TRUE(filter);

    bus.unplug(disk.guid);  // the deck becomes node 0
    ASSERT_TRUE(bus.waitReconnections(1));
    EXPECT_EQ(bus.reconnections().front(), nodeOnLocalBus(0));
    bus.sendDvFrame(pattern(DV_FRAME_SIZE_525, 2), true);
    ASSERT_TRUE(sink.waitSamples(2));
    filter->stop();
    provider->stopMonitor();
    EXPECT_EQ(videoEntries().size(), 1u);
}

TEST_F(CaptureTest, AUnitUnpluggedDuringCaptureIsAnnouncedGoneAndItsCaptureEnds) {
    bus.plug(deckNode());
    ASSERT_TRUE(provider->refresh());
    ASSERT_TRUE(provider->startMonitor());

    // What a window sees, and whether the unit was listed when the notification came.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<uint64_t, bool>> seen;
    std::u16string path = *videoEntries().front().devicePath;
    auto port = plat::MessagePort::create(plat::MessagePort::Kind::Direct, [&](const plat::Message& m) {
        const auto* record = reinterpret_cast<const DeviceChangeRecord*>(m.lParam);
        EXPECT_EQ(plat::fixedText(record->Name, 256), path);
        bool listed = false;
        for (const auto& entry : videoEntries()) listed = listed || *entry.devicePath == path;
        std::lock_guard l(lock);
        seen.emplace_back(m.wParam, listed);
        changed.notify_all();
        return int64_t(0);
    });
    const uint64_t registration =
        DeviceNotifier::instance().registerWindow(port->handle(), KSCATEGORY_CAPTURE);
    auto waitSeen = [&](size_t n) {
        std::unique_lock l(lock);
        return changed.wait_for(l, std::chrono::seconds(20), [&] { return seen.size() >= n; });
    };

    Sink sink;
    auto filter = capturing(DECK_GUID, sink);
    ASSERT_TRUE(filter);

    bus.unplug(DECK_GUID);
    ASSERT_TRUE(waitSeen(1));
    EXPECT_EQ(filter->stop(), S_OK);  // the receive thread does not hold it
    EXPECT_EQ(filter->run(), VFW_E_DEVICE_GONE);

    bus.plug(deckNode());  // back again: a new arrival, listed by then
    ASSERT_TRUE(waitSeen(2));
    EXPECT_TRUE(DeviceNotifier::instance().unregister(registration));
    provider->stopMonitor();

    std::lock_guard l(lock);
    EXPECT_EQ(seen, (std::vector<std::pair<uint64_t, bool>>{{DBT_DEVICEREMOVECOMPLETE, false},
                                                            {DBT_DEVICEARRIVAL, true}}));
    EXPECT_EQ(sink.samples().size(), 1u);
}

}  // namespace
}  // namespace fwtest
