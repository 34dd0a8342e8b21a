// Records that describe a capture device and the format of its open stream.
#pragma once

#include <cstdint>

#include "Guid.h"

constexpr int DEVICE_NAME_CHARS = 256;

// One capture device as listed and opened. Names are UTF-16 and zero-terminated.
struct DeviceRecord {
    char16_t FriendlyName[DEVICE_NAME_CHARS];
    char16_t DevicePath[DEVICE_NAME_CHARS];  // empty for audio devices
    int32_t WaveInID;
    int32_t Bus;         // BusType
    int32_t FormatType;  // StreamType
    int32_t Width;
    int32_t Height;
    int16_t Channels;
    int16_t BitsPerSample;
    int32_t SamplesPerSec;
    double FrameRate;
};

// Format of the open stream, kept by the capture library.
struct StreamFormatRecord {
    char16_t DeviceName[DEVICE_NAME_CHARS];
    int32_t Width;
    int32_t Height;
    GUID AudioSubtype;
    int32_t Channels;
    int32_t SamplesPerSec;
    int32_t BitsPerSample;
    double FrameRate;
};
