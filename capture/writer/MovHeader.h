// The movie header (moov atom) of a recording in the QuickTime File Format: one video track
// (YUY2 or Photo-JPEG) and one PCM sound track ('sowt'), with the sample tables the writer
// grows as it writes, and the serialiser that turns them into one buffer.
#pragma once

#include <cstdint>
#include <vector>

#include "DeviceRecord.h"

namespace capture {

// Duration units per video frame; the video time scale is frames per second x 100.
constexpr uint32_t kMovUnitsPerFrame = 100;
// Seconds from 1904-01-01 (QuickTime's epoch) to 1970-01-01.
constexpr int64_t kMovEpochOffset = 2'082'844'800;
// The sound description holds its sample rate as unsigned 16.16 fixed point.
constexpr int32_t kMovMaxSoundRate = 65535;

struct StscEntry {
    uint32_t firstChunk;
    uint32_t samplesPerChunk;
    uint32_t descriptionId;
};

struct MovTrackTables {
    std::vector<StscEntry> stsc;
    std::vector<uint32_t> stsz;  // video only: stored size of each frame
    std::vector<uint32_t> stco;  // low 32 bits of each chunk offset, until offsets need 64 bits
    std::vector<uint64_t> co64;  // every chunk offset
};

struct MovTrackSizes {
    uint32_t trak, tkhd, tapt, edts, mdia, mdhd, hdlr, minf, mediaHeader, dataHandler, dinf, dref, stbl, stsd,
        stts, stsc, stsz, chunkOffsets;
};

struct MovAtomSizes {
    uint32_t moov, mvhd;
    MovTrackSizes video, sound;
};

// Pixel aspect (16.16) of the video track's matrix, by picture height and the 16:9 flag.
uint32_t MovPixelAspect(int32_t height, int32_t wide);

class CMovHeader {
public:
    // Fixed values from the format record; resets every table. creationTime: seconds since 1904.
    void InitMovieHeader(const StreamFormatRecord& format, int32_t streamType, int32_t wide,
                         uint32_t creationTime);
    // N video frames and S audio sample frames written so far.
    void SetDurations(uint32_t videoFrames, uint32_t audioSamples);
    void SetUse64BitOffsets(bool use) { m_Use64 = use; }
    bool use64BitOffsets() const { return m_Use64; }
    // Recomputes every container size from its children; the stts tables are counted with the
    // one entry each that Serialize() writes ((N, 100) video, (S, 1) sound).
    void UpdateAtomSizes();
    // The moov atom (UpdateAtomSizes first).
    std::vector<uint8_t> Serialize();
    void FreeMovieTables();

    const MovAtomSizes& sizes() const { return m_Sizes; }
    uint32_t timeScale() const { return m_TimeScale; }

    MovTrackTables video;
    MovTrackTables sound;

private:
    int32_t m_StreamType = 0;
    uint32_t m_Created = 0;
    uint32_t m_TimeScale = 0;
    uint32_t m_Width = 0, m_Height = 0;
    uint32_t m_AspectA = 0x10000;
    uint32_t m_SampleRate = 0;
    uint16_t m_Channels = 0, m_BitsPerSample = 0;
    uint32_t m_VideoFrames = 0, m_AudioSamples = 0;
    bool m_Use64 = false;
    MovAtomSizes m_Sizes{};
};

}  // namespace capture
