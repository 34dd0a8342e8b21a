// The canonical 44-byte header of a RIFF/WAVE file of PCM samples: the RIFF chunk, the "fmt "
// chunk (WAVE_FORMAT_PCM) and the header of the "data" chunk. Little-endian throughout.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace fmt {

constexpr size_t WAVE_HEADER_SIZE = 44;
constexpr size_t WAVE_RIFF_SIZE_OFFSET = 4;   // the RIFF chunk's size: the file's size - 8
constexpr size_t WAVE_DATA_SIZE_OFFSET = 40;  // the data chunk's size: the sample bytes
// The largest sample byte count the 32-bit chunk sizes can describe.
constexpr uint64_t WAVE_MAX_DATA_SIZE = 0xFFFFFFFFull - (WAVE_HEADER_SIZE - 8);

struct WaveFormat {
    uint16_t channels;
    uint32_t samplesPerSec;
    uint16_t bitsPerSample;
};

std::array<uint8_t, WAVE_HEADER_SIZE> WaveHeader(const WaveFormat& format, uint32_t dataSize);

// The 4-byte little-endian value the size fields take.
std::array<uint8_t, 4> WaveSizeField(uint32_t value);

}  // namespace fmt
