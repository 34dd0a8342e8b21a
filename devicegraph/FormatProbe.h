// What the capture graph reads from a device before it opens or lists it: the stream kind of its
// first output pin with a recognised media type (with picture size and frame rate), whether it
// offers PCM audio (with its format), and the bus its device path names. Probes only read the
// filter they are given.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "Filter.h"
#include "FormatBlock.h"

namespace pivrex {

struct VideoProbe {
    int32_t type = -1;             // StreamType, -1 when nothing was recognised
    bool stride = false;           // 192-byte transport packets
    std::optional<int32_t> width;  // from the format block, when read
    std::optional<int32_t> height;
    std::optional<double> frameRate;     // when AvgTimePerFrame was read and is above 0
    plat::devices::Pin* pin = nullptr;   // the output pin with the recognised type
    plat::devices::MediaType mediaType;  // that type
};

struct AudioProbe {
    int32_t result = -1;                              // 0 when a PCM output pin was found
    std::optional<plat::devices::WaveFormat> format;  // from a WAVEFORMATEX block
    GUID subtype = GUID_NULL;
    plat::devices::Pin* pin = nullptr;
    plat::devices::MediaType mediaType;
};

// The StreamType one media type is recognised as (-1: not recognised), with what its format
// block tells.
VideoProbe RecognizeVideoType(const plat::devices::MediaType& type);
VideoProbe ProbeVideoFormat(plat::devices::Filter& filter);
AudioProbe ProbeAudioFormat(plat::devices::Filter& filter);

// Frames per second for AvgTimePerFrame (100 ns units), exact for the usual rates; nothing for
// values of 0 or below.
std::optional<double> FrameRateOfAvgTimePerFrame(int64_t avgTimePerFrame);
// BusType from a device path: characters 4..6 "avc" gives 0, "usb" 1, anything else -1
// (lower case only).
int32_t BusOfDevicePath(std::u16string_view path);
// A StreamType allowed by a StreamMask (DV 2, MPEG-2 TS 1, YUY2 4, Motion-JPEG 8).
bool FormatInMask(int32_t type, int32_t mask);

}  // namespace pivrex
