/*
 * Tests the V4L2 provider and capture filter against ScriptedV4l2. They check which nodes become
 * cameras, the name and device path of a listed camera, and the order and headers of its media
 * types. They also check what createInstance returns when the node is gone or holds another
 * camera, how frame intervals round to AvgTimePerFrame, and that only offered modes connect. A
 * driver that changes the size must be refused with no fd left open. Each test builds its own
 * scripted nodes and a provider or filter over their api().
 */
#include <gtest/gtest.h>

#include "DeviceCategory.h"
#include "FilterGraph.h"
#include "FormatBlock.h"
#include "ScriptedV4l2.h"
#include "Utf16.h"
#include "V4l2Provider.h"
#include "V4l2SourceFilter.h"

using namespace plat::devices;
using v4l2test::ScriptedFormat;
using v4l2test::ScriptedNode;

namespace {

// Frame intervals in seconds: 1/30 s and 1/15 s.
constexpr v4l2_fract RATE_30 = {1, 30};
constexpr v4l2_fract RATE_15 = {1, 15};

// YUYV at two sizes, H264 (neither usable format) and Motion-JPEG at 1280x720. The current format
// is the Motion-JPEG mode, which should therefore be listed first.
ScriptedNode webcam() {
    ScriptedNode node;
    node.card = "HD Webcam";
    node.formats = {{V4L2_PIX_FMT_YUYV, {{640, 480, {RATE_30, RATE_15}}, {320, 240, {RATE_30}}}},
                    {V4L2_PIX_FMT_H264, {{1920, 1080, {RATE_30}}}},
                    {V4L2_PIX_FMT_MJPEG, {{1280, 720, {RATE_30}}}}};
    node.current.pixelformat = V4L2_PIX_FMT_MJPEG;
    node.current.width = 1280;
    node.current.height = 720;
    return node;
}

VideoInfo infoOf(const MediaType& type) {
    // A header that cannot be read records a test failure and gives an empty VideoInfo, so the
    // comparisons that follow still run.
    const auto info = type.formattype == FORMAT_VideoInfo2 ? readVideoInfoHeader2(type.format)
                                                           : readVideoInfoHeader(type.format);
    EXPECT_TRUE(info.has_value());
    return info.value_or(VideoInfo{});
}

TEST(V4l2Provider, ListsCamerasWithYuyvOrMjpegAndSkipsOthers) {
    v4l2test::ScriptedV4l2 scripted;
    scripted.nodes["/dev/video0"] = webcam();
    ScriptedNode metadata = webcam();  // the same camera's metadata node
    // No video capture flag makes this node probe as NotCapture, so it is skipped silently.
    metadata.caps = V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING;
    scripted.nodes["/dev/video1"] = metadata;
    ScriptedNode depth;  // a camera offering neither format
    depth.card = "Depth Sensor";
    // GREY only, so the node probes as NoUsableFormat and is skipped.
    depth.formats = {{V4L2_PIX_FMT_GREY, {{640, 480, {RATE_30}}}}};
    scripted.nodes["/dev/video2"] = depth;
    auto provider = V4l2Provider::create(scripted.api(), nullptr);

    const auto entries = provider->enumerate(CLSID_VideoInputDeviceCategory);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].friendlyName, u"HD Webcam");
    EXPECT_EQ(entries[0].devicePath,
              u"\\\\?\\usb#v4l2&video0#usb-0000_00_14.0-1#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global");
    EXPECT_FALSE(entries[0].waveInId);
    EXPECT_TRUE(provider->enumerate(CLSID_AudioInputDeviceCategory).empty());
    EXPECT_EQ(provider->interfaceNames(), std::vector<std::u16string>{*entries[0].devicePath});
    // Enumeration has closed every node it opened.
    EXPECT_EQ(scripted.openFds(), 0);

    // Each mode twice (plain and extended header); the camera's current mode first, then the
    // driver's order; the format the system cannot take is left out.
    std::shared_ptr<DeviceInstance> instance;
    ASSERT_EQ(provider->createInstance(entries[0], &instance), S_OK);
    std::shared_ptr<Filter> filter;
    ASSERT_EQ(instance->filter(&filter), S_OK);
    const auto types = filter->pins()[0]->mediaTypes();
    struct Expected {
        const GUID* subtype;
        int32_t width, height;
        int64_t avgTimePerFrame;
        uint32_t aspectX, aspectY;
    };
    // AvgTimePerFrame is in 100 ns units: 1/30 s is 333333.3, which gives 333333, and 1/15 s is
    // 666666.7, which gives 666667. The H264 mode is absent.
    const Expected expected[] = {{&MEDIASUBTYPE_MJPG, 1280, 720, 333333, 16, 9},
                                 {&MEDIASUBTYPE_YUY2, 640, 480, 333333, 4, 3},
                                 {&MEDIASUBTYPE_YUY2, 640, 480, 666667, 4, 3},
                                 {&MEDIASUBTYPE_YUY2, 320, 240, 333333, 4, 3}};
    ASSERT_EQ(types.size(), 2 * std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        for (const GUID* formatType : {&FORMAT_VideoInfo, &FORMAT_VideoInfo2}) {
            // Entry 2i is the VideoInfo header and entry 2i + 1 the VideoInfo2 header of the same
            // mode.
            const MediaType& type = types[2 * i + (formatType == &FORMAT_VideoInfo2)];
            EXPECT_EQ(type.majortype, MEDIATYPE_Video);
            EXPECT_EQ(type.subtype, *expected[i].subtype);
            EXPECT_EQ(type.formattype, *formatType);
            const VideoInfo info = infoOf(type);
            EXPECT_EQ(info.width, expected[i].width);
            EXPECT_EQ(info.height, expected[i].height);
            EXPECT_EQ(info.avgTimePerFrame, expected[i].avgTimePerFrame);
            // The header's compression field carries the subtype's Data1.
            EXPECT_EQ(info.compression, expected[i].subtype->Data1);
            if (formatType == &FORMAT_VideoInfo2) {
                EXPECT_EQ(info.aspectX, expected[i].aspectX);
                EXPECT_EQ(info.aspectY, expected[i].aspectY);
            }
        }
    }
}

TEST(V4l2Provider, NoCameraListsNothingAndAGoneCameraCannotBeCreated) {
    v4l2test::ScriptedV4l2 scripted;
    auto provider = V4l2Provider::create(scripted.api(), nullptr);
    EXPECT_TRUE(provider->enumerate(CLSID_VideoInputDeviceCategory).empty());

    scripted.nodes["/dev/video0"] = webcam();
    const auto entries = provider->enumerate(CLSID_VideoInputDeviceCategory);
    ASSERT_EQ(entries.size(), 1u);
    // Once no nodes are listed, no node matches the entry's id.
    scripted.nodes.clear();
    std::shared_ptr<DeviceInstance> instance;
    EXPECT_EQ(provider->createInstance(entries[0], &instance), VFW_E_DEVICE_GONE);
    // Another camera on the same node is not the one listed.
    ScriptedNode other = webcam();
    // A different bus position gives a different device path, so the entry does not match this
    // camera.
    other.busInfo = "usb-0000:00:14.0-2";
    scripted.nodes["/dev/video0"] = other;
    EXPECT_EQ(provider->createInstance(entries[0], &instance), VFW_E_DEVICE_GONE);
}

TEST(V4l2Provider, AvgTimePerFrameOfTheFrameInterval) {
    const struct {
        uint32_t numerator, denominator;
        int64_t avgTimePerFrame;
    } cases[] = {{1, 30, 333333},       {1001, 30000, 333667}, {1, 25, 400000},       {1, 60, 166667},
                 {1001, 60000, 166833}, {1, 24, 416667},       {1001, 24000, 417083}, {1, 5, 2000000}};
    for (const auto& c : cases) {
        V4l2Mode mode{V4L2_PIX_FMT_YUYV, 640, 480, c.numerator, c.denominator};
        EXPECT_EQ(v4l2AvgTimePerFrame(mode), c.avgTimePerFrame) << c.numerator << "/" << c.denominator;
    }
}

TEST(V4l2Provider, OnlyOfferedModesConnectAndADriverThatChangesTheSizeIsRefused) {
    v4l2test::ScriptedV4l2 scripted;
    scripted.nodes["/dev/video0"] = webcam();
    V4l2Camera camera;
    ASSERT_EQ(probeV4l2Camera(scripted.api(), "/dev/video0", &camera), V4l2ProbeOutcome::Camera);
    V4l2SourceFilter filter(scripted.api(), camera, nullptr);
    Pin* out = filter.pins()[0];

    // 800x600 is not among the camera's modes, so it is refused.
    VideoInfo notOffered{800, 600, 333333, MEDIASUBTYPE_YUY2.Data1, 16};
    EXPECT_EQ(out->checkMediaType(
                  {MEDIATYPE_Video, MEDIASUBTYPE_YUY2, FORMAT_VideoInfo2, makeVideoInfoHeader2(notOffered)}),
              E_FAIL);
    // Every media type the pin lists is accepted back.
    for (const MediaType& type : out->mediaTypes()) EXPECT_EQ(out->checkMediaType(type), S_OK);

    // The filter already exists, so the halved width shows up only when VIDIOC_S_FMT answers
    // during run().
    scripted.nodes["/dev/video0"].changesSize = true;
    // The changed size makes openStream refuse and close the node, which leaves no fd open.
    EXPECT_EQ(filter.run(), VFW_E_CANNOT_CONNECT);
    EXPECT_EQ(scripted.openFds(), 0);
    // stop() still succeeds after the failed run.
    EXPECT_EQ(filter.stop(), S_OK);
}

}  // namespace
