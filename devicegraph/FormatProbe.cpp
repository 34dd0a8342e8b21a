// Format probes of the capture graph.
#include "FormatProbe.h"

#include "MediaType.h"
#include "SharedTypes.h"

namespace pivrex {
namespace {

using namespace plat::devices;

struct FrameRateRow {
    int64_t avgTimePerFrame;
    double rate;
};
constexpr FrameRateRow FRAME_RATES[] = {{417083, 23.976}, {416667, 24.0}, {400000, 25.0},   {333667, 29.97},
                                        {333333, 30.0},   {200000, 50.0}, {166833, 59.94}, {166667, 60.0}};

struct MaskRow {
    int32_t type;
    int32_t mask;
};
constexpr MaskRow FORMAT_MASKS[] = {{STREAM_DV, STREAMMASK_DV},
                                    {STREAM_MPEG2TS, STREAMMASK_MPEG2TS},
                                    {STREAM_YUV422, STREAMMASK_YUV422},
                                    {STREAM_MJPEG, STREAMMASK_MJPEG}};

constexpr size_t BUS_AT = 4;  // after the four-character prefix of a device path

void takeVideoInfo(VideoProbe& probe, const VideoInfo& info) {
    probe.width = info.width;
    probe.height = info.height;
    probe.frameRate = FrameRateOfAvgTimePerFrame(info.avgTimePerFrame);
}

}  // namespace

std::optional<double> FrameRateOfAvgTimePerFrame(int64_t avgTimePerFrame) {
    if (avgTimePerFrame <= 0) return std::nullopt;
    for (const auto& row : FRAME_RATES) {
        if (row.avgTimePerFrame == avgTimePerFrame) return row.rate;
    }
    return 10'000'000.0 / static_cast<double>(avgTimePerFrame);
}

int32_t BusOfDevicePath(std::u16string_view path) {
    if (path.size() < BUS_AT + 3) return BUS_OTHER;
    const std::u16string_view bus = path.substr(BUS_AT, 3);
    if (bus == u"avc") return BUS_AVC;
    if (bus == u"usb") return BUS_USB;
    return BUS_OTHER;
}

bool FormatInMask(int32_t type, int32_t mask) {
    for (const auto& row : FORMAT_MASKS) {
        if (row.type == type) return (mask & row.mask) != 0;
    }
    return false;
}

VideoProbe RecognizeVideoType(const MediaType& type) {
    VideoProbe probe;
    if (type.majortype == MEDIATYPE_Stream && type.subtype == MEDIASUBTYPE_MPEG2_TRANSPORT_STRIDE) {
        probe.type = STREAM_MPEG2TS;
        probe.stride = true;
    } else if (type.majortype == MEDIATYPE_Video && type.subtype == MEDIASUBTYPE_dvsd) {
        probe.type = STREAM_DV;
        if (type.formattype == FORMAT_VideoInfo) {
            if (auto info = readVideoInfoHeader(type.format)) takeVideoInfo(probe, *info);
        }
    } else if (type.majortype == MEDIATYPE_Video &&
               (type.subtype == MEDIASUBTYPE_YUY2 || type.subtype == MEDIASUBTYPE_MJPG)) {
        // Recognised only with an extended video header.
        if (type.formattype != FORMAT_VideoInfo2) return probe;
        const auto info = readVideoInfoHeader2(type.format);
        if (!info) return probe;
        probe.type = type.subtype == MEDIASUBTYPE_YUY2 ? STREAM_YUV422 : STREAM_MJPEG;
        takeVideoInfo(probe, *info);
    }
    if (probe.type != -1) probe.mediaType = type;
    return probe;
}

VideoProbe ProbeVideoFormat(Filter& filter) {
    for (Pin* pin : filter.pins()) {
        if (pin == nullptr || pin->direction() != PinDirection::Output) continue;
        for (const MediaType& type : pin->mediaTypes()) {
            VideoProbe probe = RecognizeVideoType(type);
            if (probe.type == -1) continue;
            probe.pin = pin;
            return probe;
        }
    }
    return {};
}

AudioProbe ProbeAudioFormat(Filter& filter) {
    for (Pin* pin : filter.pins()) {
        if (pin == nullptr || pin->direction() != PinDirection::Output) continue;
        for (const MediaType& type : pin->mediaTypes()) {
            if (type.majortype != MEDIATYPE_Audio || type.subtype != MEDIASUBTYPE_PCM) continue;
            AudioProbe probe;
            probe.result = 0;
            probe.pin = pin;
            probe.mediaType = type;
            if (type.formattype == FORMAT_WaveFormatEx) {
                probe.format = readWaveFormatEx(type.format);
                if (probe.format) probe.subtype = type.subtype;
            }
            return probe;
        }
    }
    return {};
}

}  // namespace pivrex
