// The program record that the transport stream's PMT and the program stream map share
// (ISO/IEC 13818-1 2.4.4.8 and 2.5.4), and the track of one of its elementary streams: its type
// from stream_type and the descriptors of 2.6, with the stream information of that type.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Mpeg2TrackInfo.h"
#include "UmcStatus.h"

namespace UMC {

// One entry of a PMT (pid: the elementary PID) or of a program stream map (pid: the
// elementary_stream_id).
struct TsElementaryStream {
    uint8_t streamType = 0;
    int16_t pid = 0;
    std::vector<uint8_t> descriptors;
};

// One program: its PAT entry and its PMT, or a program stream's map.
struct TsProgram {
    uint8_t version = 0;
    int16_t sectionLength = 0;  // 0 while no PMT (map) was stored
    int16_t patIndex = 0;
    int16_t programNumber = 0;
    int16_t pmtPid = 0;
    int16_t pcrPid = 0;
    std::vector<uint8_t> descriptors;
    std::vector<TsElementaryStream> streams;
};

// The complete track of `es` of `program` in `track`; none (and UMC_OK) when neither its
// stream_type nor its descriptors name a kind the demuxer can assemble. UMC_ERR_ALLOC.
Status MakeProgramTrack(const TsProgram& program, const TsElementaryStream& es,
                        std::unique_ptr<Mpeg2TrackInfo>& track);

// Whether `es` is private data (stream_type 0x06) whose descriptors name no kind.
bool IsUnnamedPrivateStream(const TsProgram& program, const TsElementaryStream& es);

// The track type a stream_type names by itself (without descriptors); 0 for none.
uint32_t TrackTypeOfStreamType(uint8_t streamType);

// The stream_type that a PES stream_id stands for (MPEG audio for 0xC0-0xDF); 0 for none.
uint8_t StreamTypeOfPesStreamId(int32_t streamId);

// The audio stream type a track of this type gets when nothing more precise is known.
int32_t DefaultAudioType(uint32_t trackType);

}  // namespace UMC
