/*
 * Writes a 44-byte PCM WAVE header with every field stored least significant byte first, and gives
 * the same 4-byte form for rewriting a size field on its own.
 */
#include "WaveHeader.h"

#include <cstring>

namespace fmt {

namespace {

constexpr uint32_t kFmtChunkSize = 16;
constexpr uint16_t kWaveFormatPcm = 1;

void Put16(uint8_t* at, uint16_t v) {
    at[0] = static_cast<uint8_t>(v);
    at[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* at, uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

}  // namespace

std::array<uint8_t, 4> WaveSizeField(uint32_t value) {
    std::array<uint8_t, 4> field{};
    Put32(field.data(), value);
    return field;
}

std::array<uint8_t, WAVE_HEADER_SIZE> WaveHeader(const WaveFormat& format, uint32_t dataSize) {
    std::array<uint8_t, WAVE_HEADER_SIZE> h{};
    // Bytes per sample frame: 2 channels of 16 bits give 4, so 48000 Hz gives a byte rate of
    // 192000.
    const uint16_t blockAlign = static_cast<uint16_t>(format.channels * (format.bitsPerSample / 8));
    std::memcpy(&h[0], "RIFF", 4);
    // The RIFF size leaves out the "RIFF" tag and the size field itself: 1000 data bytes give 44 -
    // 8 + 1000 = 1036.
    Put32(&h[WAVE_RIFF_SIZE_OFFSET], static_cast<uint32_t>(WAVE_HEADER_SIZE - 8 + dataSize));
    std::memcpy(&h[8], "WAVE", 4);
    std::memcpy(&h[12], "fmt ", 4);
    Put32(&h[16], kFmtChunkSize);
    Put16(&h[20], kWaveFormatPcm);
    Put16(&h[22], format.channels);
    Put32(&h[24], format.samplesPerSec);
    Put32(&h[28], format.samplesPerSec * blockAlign);
    Put16(&h[32], blockAlign);
    Put16(&h[34], format.bitsPerSample);
    std::memcpy(&h[36], "data", 4);
    Put32(&h[WAVE_DATA_SIZE_OFFSET], dataSize);
    return h;
}

}  // namespace fmt
