// Tracks of program entries: stream_type (ISO/IEC 13818-1 table 2-34 and the private types in
// use) and the descriptors of 2.6 and ETSI EN 300 468 that decide a track's type.
#include "ProgramTrack.h"

#include "PsiSection.h"

#include <new>

#include "ByteReader.h"
#include "FrameRate.h"
#include "PesStreamId.h"

namespace UMC {

namespace {

// Descriptor tags of ISO/IEC 13818-1 2.6 and ETSI EN 300 468 that decide track types.
enum DescriptorTag : uint8_t {
    // Only these tags affect the track; any other descriptor is skipped by its length.
    VIDEO_STREAM_DESCRIPTOR = 0x02,
    AUDIO_STREAM_DESCRIPTOR = 0x03,
    VBI_DATA_DESCRIPTOR = 0x45,
    VBI_TELETEXT_DESCRIPTOR = 0x46,
    TELETEXT_DESCRIPTOR = 0x56,
    AC3_DESCRIPTOR = 0x6A,
    ENHANCED_AC3_DESCRIPTOR = 0x7A,
};
constexpr uint8_t kPrivateStreamType = fmt::kStreamTypePrivateData;
// The bytes a teletext descriptor body must hold before the language, type-and-magazine and page
// reads below.
constexpr size_t kTeletextEntry = 5;

struct StreamTypeRow {
    uint8_t streamType;
    uint32_t trackType;
    int32_t audioType;  // the audio stream type hint; 0: the default of the track type
    int32_t videoType;  // the coding a video_stream_descriptor may still refine
};
// FindStreamType searches this table in order and takes the first match. A stream_type absent here
// starts as MPEG2_TRACK_UNKNOWN and gets a track only if a descriptor below names a kind.
constexpr StreamTypeRow kStreamTypes[] = {
    {fmt::kStreamTypeMpeg1Video, MPEG2_TRACK_MPEG1V, 0, MPEG1_VIDEO},
    {fmt::kStreamTypeMpeg2Video, MPEG2_TRACK_MPEG2V, 0, MPEG2_VIDEO},
    {fmt::kStreamTypeMpegAudio, MPEG2_TRACK_MPEGA, MPEG1_AUDIO, UNDEF_VIDEO},
    {fmt::kStreamTypeMpeg2Audio, MPEG2_TRACK_MPEGA, MPEG2_AUDIO, UNDEF_VIDEO},
    {fmt::kStreamTypeAacAdts, MPEG2_TRACK_AAC, 0, UNDEF_VIDEO},
    {fmt::kStreamTypeMpeg4Video, MPEG2_TRACK_MPEG4V, 0, MPEG4_VIDEO},
    {fmt::kStreamTypeAacLatm, MPEG2_TRACK_AAC, AAC_MPEG4_STREAM, UNDEF_VIDEO},
    {fmt::kStreamTypeH264Svc, MPEG2_TRACK_H264, 0, H264_VIDEO},
    {fmt::kStreamTypeH264, MPEG2_TRACK_H264, 0, H264_VIDEO},
    {fmt::kStreamTypeAc3, MPEG2_TRACK_AC3, 0, UNDEF_VIDEO},
    {fmt::kStreamTypeLpcm, MPEG2_TRACK_LPCM, 0, UNDEF_VIDEO},
};

struct AudioDefaultRow {
    uint32_t trackType;
    int32_t audioType;
};
// The audio coding for a track whose own audio type is undefined; track types not listed get
// UNDEF_AUDIO.
constexpr AudioDefaultRow kAudioDefaults[] = {
    {MPEG2_TRACK_LPCM, LPCM_AUDIO},
    {MPEG2_TRACK_AC3, AC3_AUDIO},
    {MPEG2_TRACK_AAC, AAC_AUDIO},
    {MPEG2_TRACK_MPEGA, MPEG1_AUDIO},
};

// audio_stream_descriptor: ID (1: ISO/IEC 11172-3) and layer ('11' I, '10' II, '01' III).
constexpr int32_t kAudioTypeByLayer[2][4] = {
    {UNDEF_AUDIO, MPEG2_AUDIO_L3, MPEG2_AUDIO_L2, MPEG2_AUDIO_L1},
    {UNDEF_AUDIO, MPEG1_AUDIO_L3, MPEG1_AUDIO_L2, MPEG1_AUDIO_L1},
};

const StreamTypeRow* FindStreamType(uint8_t streamType) {
    for (const StreamTypeRow& row : kStreamTypes)
        if (row.streamType == streamType) return &row;
    return nullptr;
}

}  // namespace

uint32_t TrackTypeOfStreamType(uint8_t streamType) {
    const StreamTypeRow* row = FindStreamType(streamType);
    return row ? row->trackType : 0;
}

int32_t DefaultAudioType(uint32_t trackType) {
    for (const AudioDefaultRow& row : kAudioDefaults)
        if (row.trackType == trackType) return row.audioType;
    return UNDEF_AUDIO;
}

Status MakeProgramTrack(const TsProgram& program, const TsElementaryStream& es,
                        std::unique_ptr<Mpeg2TrackInfo>& track) {
    // Cleared first so that every return, the early UMC_OK included, leaves no stale track in
    // `track`.
    track.reset();
    const StreamTypeRow* row = FindStreamType(es.streamType);
    uint32_t type = row ? row->trackType : MPEG2_TRACK_UNKNOWN;
    int32_t audioType = row ? row->audioType : UNDEF_AUDIO;
    int32_t videoType = row ? row->videoType : UNDEF_VIDEO;
    double frameRate = 0.0;
    TeletextPage teletext;
    const bool privateData = es.streamType == kPrivateStreamType;

    fmt::ByteReader descriptors(es.descriptors);
    // Each descriptor is a tag byte, a length byte and then its body. A length past the remaining
    // bytes fails the reader and ends the walk with what was decided so far. Later descriptors
    // overwrite the type that earlier ones set.
    while (descriptors.remaining() >= 2) {
        const uint8_t tag = descriptors.u8();
        fmt::ByteReader body = descriptors.sub(descriptors.u8());
        if (descriptors.failed()) break;
        if (tag == VIDEO_STREAM_DESCRIPTOR && IsVideoTrack(type) && body.has(1)) {
            const uint8_t flags = body.u8();
            // Bits 6-3 of the first byte are frame_rate_code and bit 2 is the MPEG_1_only_flag.
            // For example, 0x1C gives code 3 and an MPEG-1 video track. A code with no rate leaves
            // the rate at 0.
            const fmt::FrameRate* rate = fmt::FrameRateOfCode(flags >> 3 & 0x0F);
            frameRate = rate ? rate->rate : 0.0;
            const bool mpeg1Only = (flags & 0x04) != 0;
            videoType = mpeg1Only ? MPEG1_VIDEO : MPEG2_VIDEO;
            type = mpeg1Only ? MPEG2_TRACK_MPEG1V : MPEG2_TRACK_MPEG2V;
        } else if (tag == AUDIO_STREAM_DESCRIPTOR && IsAudioTrack(type) && body.has(1)) {
            const uint8_t flags = body.u8();
            // Bit 6 is the ID and bits 5-4 are the layer. For example, 0x50 gives ID 1 and layer
            // '01', which is MPEG1_AUDIO_L3. Layer '00' gives UNDEF_AUDIO, which the default below
            // replaces.
            audioType = kAudioTypeByLayer[flags >> 6 & 1][flags >> 4 & 3];
            type = MPEG2_TRACK_MPEGA;
        } else if ((tag == AC3_DESCRIPTOR || tag == ENHANCED_AC3_DESCRIPTOR) && privateData) {
            type = MPEG2_TRACK_AC3;
            audioType = AC3_AUDIO;
        } else if ((tag == TELETEXT_DESCRIPTOR || tag == VBI_TELETEXT_DESCRIPTOR) && privateData &&
                   body.has(kTeletextEntry)) {
            type = MPEG2_TRACK_TELETEXT;
            for (char& c : teletext.language) c = static_cast<char>(body.u8());
            const uint8_t typeAndMagazine = body.u8();
            teletext.type = typeAndMagazine >> 3;
            teletext.magazine = typeAndMagazine & 0x07;
            teletext.page = body.u8();
        } else if (tag == VBI_DATA_DESCRIPTOR && privateData) {
            type = MPEG2_TRACK_VBI;
        }
    }
    if (type == MPEG2_TRACK_UNKNOWN) return UMC_OK;  // nothing the demuxer could assemble

    track.reset(new (std::nothrow) Mpeg2TrackInfo);
    if (!track) return UMC_ERR_ALLOC;
    Mpeg2TrackInfo* info = track.get();
    info->m_PID = static_cast<uint32_t>(es.pid);
    info->m_Type = type;
    // patIndex goes in the high 16 bits and programNumber in the low 16, both through uint16_t so
    // that negative values do not sign-extend. For example, patIndex 1 with program 16 gives
    // 0x10010.
    info->m_ProgramNum =
        int64_t(uint32_t(uint16_t(program.patIndex)) << 16 | uint16_t(program.programNumber));
    info->m_Teletext = teletext;
    info->CreateStreamInfo();
    // Each block runs only when CreateStreamInfo gave the track that kind of stream information.
    if (AudioStreamInfo* audio = info->GetAudioInfo()) {
        // An undefined audio type falls back to the track type's default.
        audio->CodingType = audioType != UNDEF_AUDIO ? audioType : DefaultAudioType(type);
        audio->StreamPID = info->m_PID;
    }
    if (VideoStreamInfo* video = info->GetVideoInfo()) {
        video->CodingType = videoType;
        video->FrameRate = frameRate;
        video->StreamPID = info->m_PID;
    }
    return UMC_OK;
}

bool IsUnnamedPrivateStream(const TsProgram& program, const TsElementaryStream& es) {
    if (es.streamType != kPrivateStreamType) return false;
    std::unique_ptr<Mpeg2TrackInfo> track;
    // A private stream counts as unnamed only when the track build succeeded yet made no track; an
    // allocation failure gives false.
    return MakeProgramTrack(program, es, track) == UMC_OK && !track;
}

uint8_t StreamTypeOfPesStreamId(int32_t streamId) {
    // Every stream_id other than an MPEG audio one gives 0.
    return fmt::IsMpegAudioStreamId(streamId) ? fmt::kStreamTypeMpegAudio : 0;
}

}  // namespace UMC
