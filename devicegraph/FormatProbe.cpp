// Format probes of the capture graph.
#include "FormatProbe.h"

#include "FrameRate.h"
#include "MediaType.h"
#include "SharedTypes.h"
#include "StreamKind.h"

namespace pivrex {
namespace {

using namespace plat::devices;

constexpr size_t BUS_AT = 4;  // after the four-character prefix of a device path

// Copies width and height, and turns the average frame duration into a rate; the rate stays empty
// when the duration is zero or negative.
void takeVideoInfo(VideoProbe& probe, const VideoInfo& info) {
    probe.width = info.width;
    probe.height = info.height;
    probe.frameRate = FrameRateOfAvgTimePerFrame(info.avgTimePerFrame);
}

}  // namespace

// A duration found in the frame-rate table gives that row's listed rate. Any other positive
// duration gives 10,000,000 divided by it, so 400000 gives 25.0 if no row matches.
std::optional<double> FrameRateOfAvgTimePerFrame(int64_t avgTimePerFrame) {
    if (avgTimePerFrame <= 0) return std::nullopt;
    if (const fmt::FrameRate* row = fmt::FrameRateOfAvgTimePerFrame(avgTimePerFrame)) return row->rate;
    return 10'000'000.0 / static_cast<double>(avgTimePerFrame);
}

int32_t BusOfDevicePath(std::u16string_view path) {
    // A path shorter than seven characters cannot hold three bus characters after the prefix. The
    // comparison is case-sensitive, so only lowercase "avc" or "usb" at positions 4 to 6 match.
    if (path.size() < BUS_AT + 3) return BUS_OTHER;
    const std::u16string_view bus = path.substr(BUS_AT, 3);
    if (bus == u"avc") return BUS_AVC;
    if (bus == u"usb") return BUS_USB;
    return BUS_OTHER;
}

bool FormatInMask(int32_t type, int32_t mask) {
    // A type with no stream kind is never in any mask, whatever bits the mask has.
    const fmt::StreamKind* kind = fmt::StreamKindOf(type);
    return kind && (mask & kind->maskBit) != 0;
}

VideoProbe RecognizeVideoType(const MediaType& type) {
    VideoProbe probe;
    // A type that matches none of the branches leaves probe.type at -1.
    if (type.majortype == MEDIATYPE_Stream && type.subtype == MEDIASUBTYPE_MPEG2_TRANSPORT_STRIDE) {
        probe.type = STREAM_MPEG2TS;
        probe.stride = true;
    } else if (type.majortype == MEDIATYPE_Video && type.subtype == MEDIASUBTYPE_dvsd) {
        probe.type = STREAM_DV;
        // DV is recognised even without a readable VideoInfo header; its size and rate then stay
        // unset.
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
    // mediaType is kept only for a recognised type.
    if (probe.type != -1) probe.mediaType = type;
    return probe;
}

VideoProbe ProbeVideoFormat(Filter& filter) {
    // The first recognised type on the first output pin wins. Null and input pins are skipped, and
    // a filter with no match gives a default probe.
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
            // The first PCM audio type ends the search even when its format is not WaveFormatEx or
            // cannot be read. Format then stays empty and subtype unset.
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
