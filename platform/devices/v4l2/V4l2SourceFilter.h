// The capture filter of a V4L2 camera: it sets the agreed mode (VIDIOC_S_FMT, VIDIOC_S_PARM),
// streams through memory-mapped buffers, and hands each whole frame downstream. A frame the
// driver marks as damaged, or a YUYV frame shorter than its picture, is dropped (and logged), so
// the stream keeps its frame boundaries. A failed dequeue (ENODEV: unplugged) ends the stream and
// reports the loss.
#pragma once

#include <cstdint>

#include <linux/videodev2.h>
#include <vector>

#include "LiveSourceFilter.h"
#include "V4l2Camera.h"

#include "PlatformExport.h"

namespace plat::devices {

class PLAT_DEVICES_API V4l2SourceFilter : public LiveSourceFilter {
public:
    V4l2SourceFilter(V4l2Api api, V4l2Camera camera, std::function<void()> onLost);
    ~V4l2SourceFilter() override;

    // Frames dropped as damaged or short since the last run.
    uint64_t droppedFrames() const { return m_Dropped.load(); }

private:
    HRESULT openStream(const MediaType& type) override;
    void stream() override;
    void closeStream() override;

    // False when the device failed.
    bool takeFrame();
    void hand(const v4l2_buffer& buffer);

    struct Mapping {
        void* address;
        size_t length;
    };

    const V4l2Api m_Api;
    const V4l2Camera m_Camera;
    // Set by openStream, used by the streaming thread, released by closeStream.
    int m_Fd = -1;
    V4l2Mode m_Mode;
    uint32_t m_BytesPerLine = 0;
    std::vector<Mapping> m_Buffers;
    std::vector<uint8_t> m_Packed;  // a YUYV frame without the driver's line padding
    std::atomic<uint64_t> m_Dropped{0};
};

}  // namespace plat::devices
