// What a V4L2 capture node offers, read through its ioctls (VIDIOC_QUERYCAP, VIDIOC_ENUM_FMT,
// VIDIOC_ENUM_FRAMESIZES, VIDIOC_ENUM_FRAMEINTERVALS), and how that is shown to the capture
// graph: a device path in the shape of the other USB devices, and one YUY2 or Motion-JPEG media
// type per mode, each with the plain and the extended video header.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "MediaType.h"
#include "V4l2Api.h"

#include "PlatformExport.h"

namespace plat::devices {

// One way the camera can stream: a pixel format at a size and a frame interval (seconds as a
// fraction).
struct V4l2Mode {
    uint32_t pixelFormat = 0;  // V4L2_PIX_FMT_YUYV or V4L2_PIX_FMT_MJPEG
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t intervalNumerator = 1;
    uint32_t intervalDenominator = 30;

    bool operator==(const V4l2Mode&) const = default;
};

struct V4l2Camera {
    std::string node;             // "/dev/video0"
    std::string card;             // the driver's name for the device
    std::string busInfo;          // "usb-0000:00:14.0-1"
    std::vector<V4l2Mode> modes;  // the current mode first, then in the driver's order
};

// Why a node gave no camera.
enum class V4l2ProbeOutcome { Camera, NotCapture, NoUsableFormat, CannotOpen };

// Reads a node. A node that is no streaming video capture device, or offers neither YUYV nor
// Motion-JPEG, gives no camera.
PLAT_DEVICES_API V4l2ProbeOutcome probeV4l2Camera(const V4l2Api& api, const std::string& node,
                                                  V4l2Camera* camera, int* error = nullptr);

// "\\?\usb#v4l2&video0#usb-0000_00_14.0-1#{65e8773d-...}\global"; a camera on another bus gets
// "v4l" in place of "usb".
PLAT_DEVICES_API std::u16string v4l2DevicePath(const V4l2Camera& camera);

// AvgTimePerFrame (100 ns units) of a mode's frame interval.
PLAT_DEVICES_API int64_t v4l2AvgTimePerFrame(const V4l2Mode& mode);

// The media types of a mode: FORMAT_VideoInfo, then FORMAT_VideoInfo2.
PLAT_DEVICES_API std::vector<MediaType> v4l2MediaTypes(const V4l2Mode& mode);

// The mode a media type of v4l2MediaTypes stands for, among `modes`.
PLAT_DEVICES_API std::optional<V4l2Mode> v4l2ModeOf(const MediaType& type,
                                                    const std::vector<V4l2Mode>& modes);

}  // namespace plat::devices
