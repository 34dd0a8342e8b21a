/*
 * Tests capture from a scripted V4L2 camera through the source filter into a collecting sink. Each
 * test scripts frames as data with optional buffer flags or a dequeue error; they are handed out
 * in scripted order once the graph runs. The Rig builds the camera, filter, sink and graph and
 * connects them with a chosen media type. The tests then check the mode the camera is set to,
 * which frames reach the sink, how a failed dequeue or an unplug is reported, and that stop
 * releases every buffer and descriptor. Each test runs under a watchdog so that a hang fails it.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "CollectingSink.h"
#include "DeviceCategory.h"
#include "DeviceNotifier.h"
#include "FilterGraph.h"
#include "FormatBlock.h"
#include "HotplugMonitor.h"
#include "LossFlag.h"
#include "MessagePort.h"
#include "ScriptedV4l2.h"
#include "SharedTypes.h"
#include "Utf16.h"
#include "V4l2Provider.h"
#include "V4l2SourceFilter.h"
#include "Watchdog.h"

using namespace plat::devices;
using v4l2test::ScriptedFrame;
using v4l2test::ScriptedNode;

namespace {

constexpr uint32_t WIDTH = 8;
constexpr uint32_t HEIGHT = 4;
// Bytes in one packed YUYV row: 8 pixels at 2 bytes each, 16 bytes.
constexpr size_t LINE = WIDTH * 2;

// Two YUYV sizes, the larger one with two frame intervals, and one Motion-JPEG size; the type
// indices listed in the first test follow from this table.
ScriptedNode smallCamera() {
    ScriptedNode node;
    node.formats = {
        {V4L2_PIX_FMT_YUYV, {{WIDTH, HEIGHT, {{1, 30}}}, {WIDTH * 2, HEIGHT * 2, {{1, 30}, {1, 15}}}}},
        {V4L2_PIX_FMT_MJPEG, {{WIDTH, HEIGHT, {{1, 30}}}}}};
    return node;
}

// Consecutive byte values from `seed`, wrapping at 256; for example pattern(3, 7) is 7, 8, 9, so
// frames with different seeds can be told apart in the sink.
std::vector<uint8_t> pattern(size_t length, uint8_t seed) {
    std::vector<uint8_t> bytes(length);
    std::iota(bytes.begin(), bytes.end(), seed);
    return bytes;
}

// A camera node, its filter connected to a waiting sink with the type `pick` chooses.
struct Rig {
    // The probe must report a camera before the filter is built from it; `at` throws if the node
    // offers fewer types than `typeIndex`.
    explicit Rig(ScriptedNode node, size_t typeIndex = 0) {
        scripted.nodes["/dev/video0"] = std::move(node);
        V4l2Camera camera;
        EXPECT_EQ(probeV4l2Camera(scripted.api(), "/dev/video0", &camera), V4l2ProbeOutcome::Camera);
        filter = std::make_shared<V4l2SourceFilter>(scripted.api(), camera, lost.callback());
        graph.addFilter(filter, u"SourceDevice");
        graph.addFilter(sink, u"Sink");
        const MediaType type = filter->pins()[0]->mediaTypes().at(typeIndex);
        EXPECT_EQ(graph.connect(filter->pins()[0], sink->pin(), &type), S_OK);
    }
    // Members are destroyed in reverse order, so the graph, sink and filter go before the scripted
    // API the filter was built on.
    v4l2test::ScriptedV4l2 scripted;
    livetest::LossFlag lost;
    std::shared_ptr<V4l2SourceFilter> filter;
    std::shared_ptr<simtest::CollectingSink> sink = std::make_shared<simtest::CollectingSink>();
    FilterGraph graph;
};

// Each case builds a fresh rig, so the format and interval checked are the ones set by that case's
// connected type.
TEST(V4l2Streaming, TheConnectedTypeSetsTheCameraMode) {
    testsupport::Watchdog watchdog(std::chrono::seconds(60));
    // Types: [0,1] 8x4 at 30, [2,3] 16x8 at 30, [4,5] 16x8 at 15, [6,7] Motion-JPEG 8x4.
    const struct {
        size_t typeIndex;
        uint32_t fourcc, width, height, denominator;
    } cases[] = {{0, V4L2_PIX_FMT_YUYV, WIDTH, HEIGHT, 30},
                 {5, V4L2_PIX_FMT_YUYV, WIDTH * 2, HEIGHT * 2, 15},
                 {6, V4L2_PIX_FMT_MJPEG, WIDTH, HEIGHT, 30}};
    for (const auto& c : cases) {
        Rig rig(smallCamera(), c.typeIndex);
        ASSERT_EQ(rig.graph.run(), S_OK);
        EXPECT_EQ(rig.scripted.setFormat().pixelformat, c.fourcc);
        EXPECT_EQ(rig.scripted.setFormat().width, c.width);
        EXPECT_EQ(rig.scripted.setFormat().height, c.height);
        EXPECT_EQ(rig.scripted.setInterval().denominator, c.denominator);
        // Four buffers are mapped while streaming, and stop must unmap all of them and close the
        // node.
        EXPECT_EQ(rig.scripted.mappedBuffers(), 4u);
        ASSERT_EQ(rig.graph.stop(), S_OK);
        EXPECT_EQ(rig.scripted.mappedBuffers(), 0u);
        EXPECT_EQ(rig.scripted.openFds(), 0);
    }
}

// Four frames are scripted: whole, flagged with an error, one line short, and whole. Only the
// first and last reach the sink, and the two dropped frames do not count as a loss.
TEST(V4l2Streaming, WholeFramesReachTheSinkAndDamagedOrShortOnesAreDropped) {
    testsupport::Watchdog watchdog(std::chrono::seconds(60));
    ScriptedNode node = smallCamera();
    node.extraBytesPerLine = 4;  // the driver pads each line; the sink gets packed lines
    // With 4 pad bytes, each driver row is 20 bytes and a frame is 80 bytes.
    const size_t stride = LINE + 4;
    Rig rig(std::move(node));
    const auto first = pattern(stride * HEIGHT, 1);
    const auto second = pattern(stride * HEIGHT, 7);
    rig.scripted.script({first});
    rig.scripted.script({pattern(stride * HEIGHT, 3), V4L2_BUF_FLAG_ERROR});
    // 80 - 16 = 64 bytes: three full padded rows and 4 bytes, less than a frame needs.
    rig.scripted.script({pattern(stride * HEIGHT - LINE, 5)});  // its last line is missing
    rig.scripted.script({second});
    ASSERT_EQ(rig.graph.run(), S_OK);
    // Stopping only after both samples arrived keeps stop from cutting off the second good frame.
    ASSERT_TRUE(rig.sink->waitSamples(2, 10000));
    ASSERT_EQ(rig.graph.stop(), S_OK);

    // Keeps the first 16 of every 20 bytes; for example, row 1 takes bytes 20 to 35 of the padded
    // frame.
    auto packed = [&](const std::vector<uint8_t>& padded) {
        std::vector<uint8_t> out;
        for (uint32_t row = 0; row < HEIGHT; ++row)
            out.insert(out.end(), padded.begin() + row * stride, padded.begin() + row * stride + LINE);
        return out;
    };
    EXPECT_EQ(rig.sink->samples(), (std::vector<std::vector<uint8_t>>{packed(first), packed(second)}));
    EXPECT_EQ(rig.filter->droppedFrames(), 2u);
    EXPECT_EQ(rig.lost.count(), 0);
}

TEST(V4l2Streaming, AFailedDequeueEndsTheStreamAndReportsTheLoss) {
    testsupport::Watchdog watchdog(std::chrono::seconds(60));
    Rig rig(smallCamera());
    const auto frame = pattern(LINE * HEIGHT, 9);
    rig.scripted.script({frame});
    // No data, no flags, and the dequeue fails with ENODEV.
    rig.scripted.script({{}, 0, ENODEV});
    rig.scripted.script({pattern(LINE * HEIGHT, 11)});  // never dequeued: the stream has ended
    ASSERT_EQ(rig.graph.run(), S_OK);
    // The loss callback fires from the streaming thread, so the test waits for it before checking
    // the filter.
    ASSERT_TRUE(rig.lost.wait());
    EXPECT_TRUE(rig.filter->lost());
    ASSERT_EQ(rig.graph.stop(), S_OK);  // the thread has ended; stop does not wait for a frame
    EXPECT_EQ(rig.sink->samples(), std::vector<std::vector<uint8_t>>{frame});
    EXPECT_EQ(rig.lost.count(), 1);
    EXPECT_EQ(rig.scripted.openFds(), 0);
}

// Uses the real provider and hotplug monitor. A removal is expected to reach a registered window
// only after the camera no longer enumerates.
TEST(V4l2Streaming, AnUnpluggedCameraEndsTheCaptureWithItsRemoval) {
    testsupport::Watchdog watchdog(std::chrono::seconds(60));
    v4l2test::ScriptedV4l2 scripted;
    scripted.nodes["/dev/video0"] = smallCamera();
    UdevApi unreachable;
    // Opening udev yields null, so no udev events arrive; changes are found only when the
    // provider's callback calls check().
    unreachable.open = [](const std::vector<std::string>&) -> void* { return nullptr; };
    HotplugMonitor monitor(unreachable);
    auto provider = V4l2Provider::create(scripted.api(), [&] { monitor.check(); });
    monitor.addSource({"video4linux", [&] { return provider->interfaceNames(); }});
    monitor.start();

    // A window that, like the capture library, lists the cameras when told of a removal.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<std::u16string, size_t>> removals;  // name, cameras listed then
    auto port = plat::MessagePort::create(plat::MessagePort::Kind::Direct, [&](const plat::Message& m) {
        const auto* record = reinterpret_cast<const DeviceChangeRecord*>(m.lParam);
        // The count is taken when the message arrives and before the test's lock, so it shows what
        // a listing would see at notification time.
        const size_t listed = provider->enumerate(CLSID_VideoInputDeviceCategory).size();
        std::lock_guard l(lock);
        if (m.wParam == DBT_DEVICEREMOVECOMPLETE)
            removals.emplace_back(plat::fixedText(record->Name, std::size(record->Name)), listed);
        changed.notify_all();
        return int64_t(0);
    });
    const uint64_t handle = DeviceNotifier::instance().registerWindow(port->handle(), KSCATEGORY_CAPTURE);

    const auto entries = provider->enumerate(CLSID_VideoInputDeviceCategory);
    ASSERT_EQ(entries.size(), 1u);
    std::shared_ptr<DeviceInstance> instance;
    ASSERT_EQ(provider->createInstance(entries[0], &instance), S_OK);
    std::shared_ptr<Filter> filter;
    ASSERT_EQ(instance->filter(&filter), S_OK);
    auto sink = std::make_shared<simtest::CollectingSink>();
    FilterGraph graph;
    graph.addFilter(filter, u"SourceDevice");
    graph.addFilter(sink, u"Sink");
    ASSERT_EQ(graph.connect(filter->pins()[0], sink->pin()), S_OK);
    const auto frame = pattern(LINE * HEIGHT, 13);
    scripted.script({frame});
    // The dequeue failure after the first frame is what makes the camera disappear.
    scripted.script({{}, 0, ENODEV});
    ASSERT_EQ(graph.run(), S_OK);
    {
        std::unique_lock l(lock);
        ASSERT_TRUE(changed.wait_for(l, std::chrono::seconds(20), [&] { return !removals.empty(); }));
        // Listed count 0: when the removal was delivered, the camera was already gone from
        // enumeration.
        EXPECT_EQ(removals, (std::vector<std::pair<std::u16string, size_t>>{{*entries[0].devicePath, 0}}));
    }
    ASSERT_EQ(graph.stop(), S_OK);
    EXPECT_EQ(sink->samples(), std::vector<std::vector<uint8_t>>{frame});
    EXPECT_EQ(scripted.openFds(), 0);
    // Unregistering before the monitor stops, and before the port and its handler's captured
    // locals go out of scope, ends deliveries to this window.
    DeviceNotifier::instance().unregister(handle);
    monitor.stop();
}

// No frames are scripted, so the streaming thread waits for a frame; stop must still return and
// release the node.
TEST(V4l2Streaming, StopEndsAWaitForAFrameThatNeverComes) {
    testsupport::Watchdog watchdog(std::chrono::seconds(60));
    Rig rig(smallCamera());
    ASSERT_EQ(rig.graph.run(), S_OK);
    ASSERT_EQ(rig.graph.stop(), S_OK);
    EXPECT_TRUE(rig.sink->samples().empty());
    EXPECT_EQ(rig.scripted.openFds(), 0);
}

}  // namespace
