// The format blocks a media type carries, byte for byte as drivers lay them out (little-endian):
// VIDEOINFOHEADER (88 bytes), VIDEOINFOHEADER2 (112 bytes) and WAVEFORMATEX (18 bytes). Readers
// take untrusted blocks and read nothing beyond them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "PlatformExport.h"

namespace plat::devices {

constexpr size_t VIDEOINFOHEADER_SIZE = 88;
constexpr size_t VIDEOINFOHEADER2_SIZE = 112;
constexpr size_t WAVEFORMATEX_SIZE = 18;
constexpr size_t BITMAPINFOHEADER_SIZE = 40;

// Offsets within VIDEOINFOHEADER (rcSource, rcTarget, dwBitRate, dwBitErrorRate come first).
constexpr size_t VIH_AVG_TIME_PER_FRAME = 40;  // REFERENCE_TIME, 100 ns units
constexpr size_t VIH_BMI_HEADER = 48;
// Offsets within VIDEOINFOHEADER2 (interlace, copy-protect, aspect and control fields follow the time).
constexpr size_t VIH2_AVG_TIME_PER_FRAME = 40;
constexpr size_t VIH2_PICT_ASPECT_X = 56;
constexpr size_t VIH2_PICT_ASPECT_Y = 60;
constexpr size_t VIH2_BMI_HEADER = 72;
// Offsets within BITMAPINFOHEADER.
constexpr size_t BMI_SIZE = 0;
constexpr size_t BMI_WIDTH = 4;
constexpr size_t BMI_HEIGHT = 8;
constexpr size_t BMI_PLANES = 12;
constexpr size_t BMI_BIT_COUNT = 14;
constexpr size_t BMI_COMPRESSION = 16;
constexpr size_t BMI_SIZE_IMAGE = 20;
// Offsets within WAVEFORMATEX.
constexpr size_t WFX_FORMAT_TAG = 0;
constexpr size_t WFX_CHANNELS = 2;
constexpr size_t WFX_SAMPLES_PER_SEC = 4;
constexpr size_t WFX_AVG_BYTES_PER_SEC = 8;
constexpr size_t WFX_BLOCK_ALIGN = 12;
constexpr size_t WFX_BITS_PER_SAMPLE = 14;
constexpr size_t WFX_CB_SIZE = 16;

static_assert(VIH_BMI_HEADER + BITMAPINFOHEADER_SIZE == VIDEOINFOHEADER_SIZE);
static_assert(VIH2_BMI_HEADER + BITMAPINFOHEADER_SIZE == VIDEOINFOHEADER2_SIZE);
static_assert(WFX_CB_SIZE + 2 == WAVEFORMATEX_SIZE);

constexpr uint16_t WAVE_FORMAT_PCM = 1;

struct VideoInfo {
    int32_t width = 0;
    int32_t height = 0;
    int64_t avgTimePerFrame = 0;  // 100 ns units
    uint32_t compression = 0;     // FOURCC, as the subtype's first field
    uint16_t bitCount = 0;
    uint32_t aspectX = 0;  // VIDEOINFOHEADER2 only
    uint32_t aspectY = 0;
};

struct WaveFormat {
    uint16_t formatTag = WAVE_FORMAT_PCM;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint16_t bitsPerSample = 0;
};

PLAT_DEVICES_API std::vector<uint8_t> makeVideoInfoHeader(const VideoInfo& info);
PLAT_DEVICES_API std::vector<uint8_t> makeVideoInfoHeader2(const VideoInfo& info);
PLAT_DEVICES_API std::vector<uint8_t> makeWaveFormatEx(const WaveFormat& format);

// Nothing when the block is shorter than its structure.
PLAT_DEVICES_API std::optional<VideoInfo> readVideoInfoHeader(std::span<const uint8_t> block);
PLAT_DEVICES_API std::optional<VideoInfo> readVideoInfoHeader2(std::span<const uint8_t> block);
PLAT_DEVICES_API std::optional<WaveFormat> readWaveFormatEx(std::span<const uint8_t> block);

}  // namespace plat::devices
