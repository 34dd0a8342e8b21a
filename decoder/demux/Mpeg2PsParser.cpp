// Program stream parser: ISO/IEC 11172-1 2.4.3 (pack, system header, packet) and ISO/IEC 13818-1
// 2.5.3 (pack header, system header), 2.5.4 (program stream map), with private stream 1's
// sub-streams as DVD video streams carry them.
#include "Mpeg2PsParser.h"

#include <algorithm>
#include <array>
#include <new>
#include <span>

#include "ByteReader.h"
#include "PackHeader.h"
#include "PesStreamId.h"
#include "StartCode.h"

namespace UMC {

namespace {

enum StartCode : uint8_t {
    PACK_START_CODE = 0xBA,
    SYSTEM_HEADER_START_CODE = 0xBB,
    PROGRAM_STREAM_MAP = fmt::kProgramStreamMapId,
    PRIVATE_STREAM_1 = fmt::kPrivateStream1Id,
    PADDING_STREAM = fmt::kPaddingStreamId,
    PRIVATE_STREAM_2 = fmt::kPrivateStream2Id,
};

constexpr int32_t kStartCodeHeader = 6;                            // prefix, code and a 16-bit length
constexpr int32_t kPackPeek = int32_t(fmt::kMpeg2PackHeaderSize);  // without stuffing
constexpr uint32_t kFirstScanWindow = 256;  // bytes searched for a start code at once, at first
constexpr uint32_t kScanWindow = 4096;      // and at most
constexpr double kSystemClockHz = 27'000'000.0;
constexpr int32_t kStreamMapMinimum = 10;  // program_stream_map_length: fields and CRC_32
constexpr int32_t kStreamMapMaximum = 1018;
constexpr int32_t kStreamMapFixed = 4 + 2 + 4;  // flags, info length, map length, CRC_32
constexpr uint32_t kLpcmHeader = 7;             // sub-stream id, frame count, pointer, 3 bytes of layout
constexpr int32_t kLpcmLayoutByte = 5;          // from the sub-stream id: quantization, rate, channels
constexpr uint8_t kLpcmChannelsMask = 0x07;     // number of channels - 1
constexpr uint32_t kAudioSubStreamHeader = 4;   // sub-stream id, frame count, first access unit pointer

// A system start code (a pack, a system header or a packet's stream_id) at b[0].
bool IsStartCode(std::span<const uint8_t> b) {
    fmt::ByteReader r(b);
    return r.u8() == 0 && r.u8() == 0 && r.u8() == 1 && r.u8() >= PACK_START_CODE && r.ok();
}
// The 16-bit length that follows a start code (0 when the bytes end before it).
uint16_t Length16(std::span<const uint8_t> b) {
    fmt::ByteReader r(b);
    r.skip(fmt::kStartCodeSize);
    const uint16_t length = r.u16be();
    return r.ok() ? length : 0;
}

bool IsPesStreamId(uint8_t code) {
    return fmt::IsMpegAudioOrVideoStreamId(code) || code == PRIVATE_STREAM_1 ||
           (code >= 0xFA && code <= 0xFE);
}

// Track types of stream ids, and of private stream 1's sub-stream ids, when no map names them.
struct StreamIdKind {
    bool subStream;  // a sub-stream id of private stream 1
    uint8_t first;
    uint8_t last;
    uint32_t trackType;
};
constexpr StreamIdKind kStreamIdKinds[] = {
    {false, fmt::kVideoStreamId, fmt::kLastVideoStreamId, MPEG2_TRACK_MPEG2V},
    {false, fmt::kAudioStreamId, fmt::kLastAudioStreamId, MPEG2_TRACK_MPEGA},
    {false, PRIVATE_STREAM_2, PRIVATE_STREAM_2, MPEG2_TRACK_DVD_NAV},
    {true, 0x80, 0x87, MPEG2_TRACK_AC3},
    {true, 0x88, 0x8F, MPEG2_TRACK_DTS},
    {true, 0xA0, 0xA7, MPEG2_TRACK_LPCM},
    {true, 0x20, 0x27, MPEG2_TRACK_SUB_PICTURE},
};

const StreamIdKind* FindStreamIdKind(bool subStream, int32_t id) {
    for (const StreamIdKind& kind : kStreamIdKinds)
        if (kind.subStream == subStream && id >= kind.first && id <= kind.last) return &kind;
    return nullptr;
}

// system_clock_reference of a pack header, in seconds.
double SystemClockReference(const fmt::PackHeader& pack) { return double(pack.scr27MHz()) / kSystemClockHz; }

}  // namespace

Status Mpeg2PsParser::Init(StreamParserParams* params) {
    if (m_pDataReader) return UMC_ERR_FAILED;
    const Status status = StreamParser::Init(params);
    m_SystemType = SYSTEM_UNKNOWN;  // learnt from the first pack header
    m_Program = TsProgram{};
    m_uiResyncPosition = UINT64_MAX;
    return status;
}

Status Mpeg2PsParser::Close() {
    if (!m_pDataReader) return UMC_ERR_NOT_INITIALIZED;
    m_Program = TsProgram{};
    return StreamParser::Close();
}

Status Mpeg2PsParser::HeaderShortfall() {
    if (m_pDataReader->IsLive() && m_pDataReader->GetRingMode()) return UMC_LIVE_RETRY;
    m_iPacketState = END_LATCHED;
    return UMC_ERR_END_OF_STREAM;
}

Status Mpeg2PsParser::SkipBy(int64_t distance) {
    const uint64_t before = m_pDataReader->GetPosition(PRIMARY_CHANNEL);
    const Status status = m_pDataReader->MovePosition(distance, PRIMARY_CHANNEL);
    if (status == UMC_ERR_END_OF_STREAM) return HeaderShortfall();
    if (status != UMC_OK || distance == 0 || m_pDataReader->GetPosition(PRIMARY_CHANNEL) != before)
        return status;
    // A live ring refuses a skip over bytes that have not arrived; a file is at its end.
    return HeaderShortfall();
}

// A unit that ends exactly where a file ends has no start code behind it to confirm it.
bool Mpeg2PsParser::EndsTheFile(int32_t end) {
    if (m_pDataReader->IsLive()) return false;
    uint8_t last = 0;
    return Peek(&last, 1, end - 1) == UMC_OK && Peek(&last, 1, end) != UMC_OK;
}

int32_t Mpeg2PsParser::PackHeaderLength(std::span<const uint8_t> b, int32_t& kind) const {
    fmt::PackHeader pack;
    if (fmt::ReadPackHeader(b, pack) != fmt::ParseStatus::Ok) return 0;
    const bool mpeg2 = pack.layout == fmt::PackLayout::Mpeg2;
    // Once the first pack named the stream's kind, a pack of the other kind is garbage.
    if (m_SystemType == (mpeg2 ? SYSTEM_MPEG1_PS : SYSTEM_MPEG2_PS)) return 0;
    kind = mpeg2 ? SYSTEM_MPEG2_PS : SYSTEM_MPEG1_PS;
    return static_cast<int32_t>(pack.length);
}

Status Mpeg2PsParser::Resynchronise() {
    const uint64_t here = m_pDataReader->GetPosition(PRIMARY_CHANNEL);
    const int32_t from = here == m_uiResyncPosition ? m_iResyncFrom : 0;
    m_uiResyncPosition = UINT64_MAX;
    // The offsets before `offset` hold no unit: a retry starts at it.
    auto shortfall = [&](int32_t offset) {
        m_uiResyncPosition = here;
        m_iResyncFrom = offset;
        return HeaderShortfall();
    };
    // The reader's bytes [windowFrom, windowEnd) are in `window`: offsets where no start code
    // begins are passed over in memory. The window grows while the search goes on, so a search
    // that soon finds a unit copies little.
    std::array<uint8_t, kScanWindow> window;
    uint32_t windowSize = kFirstScanWindow;
    int32_t windowFrom = 0, windowEnd = 0;
    for (int32_t offset = from; offset < kResyncRange; ++offset) {
        if (offset + int32_t(fmt::kStartCodeSize) > windowEnd) {
            windowFrom = offset;
            windowEnd = offset + int32_t(PeekUpTo(window.data(), windowSize, offset));
            windowSize = std::min<uint32_t>(windowSize * 4, kScanWindow);
        }
        const std::span<const uint8_t> held(window.data(), size_t(windowEnd - windowFrom));
        const size_t found = fmt::FindStartCode(held, size_t(offset - windowFrom));
        // Without one, the last three bytes may still begin a start code the window cuts.
        const int32_t candidate = found != fmt::kNoStartCode ? windowFrom + int32_t(found)
                                                             : windowEnd - int32_t(fmt::kStartCodeSize) + 1;
        if (candidate > offset) {
            offset = candidate - 1;
            continue;
        }
        uint8_t b[kPackPeek];
        if (Peek(b, kPackPeek, offset) != UMC_OK) return shortfall(offset);
        if (!IsStartCode(b)) continue;
        int32_t length = 0;
        int32_t packKind = SYSTEM_UNKNOWN;
        if (b[3] == PACK_START_CODE) {
            if ((length = PackHeaderLength(b, packKind)) == 0) continue;
        } else if (Length16(b) != 0) {
            length = kStartCodeHeader + Length16(b);
        } else {
            continue;
        }
        uint8_t next[4];
        if (Peek(next, sizeof next, offset + length) == UMC_OK) {
            if (!IsStartCode(next)) continue;
        } else if (!EndsTheFile(offset + length)) {
            return shortfall(offset);
        }
        if (packKind != SYSTEM_UNKNOWN) m_SystemType = packKind;
        return offset == 0 ? UMC_OK : SkipBy(offset);
    }
    m_iPacketState = END_LATCHED;
    return UMC_ERR_END_OF_STREAM;
}

Status Mpeg2PsParser::ReadPackHeader(int32_t offset, int32_t& size) {
    uint8_t b[kPackPeek];
    if (Peek(b, kPackPeek, offset) != UMC_OK) return HeaderShortfall();
    if (!IsStartCode(b) || b[3] != PACK_START_CODE) return UMC_ERR_INVALID_STREAM;
    int32_t kind = SYSTEM_UNKNOWN;
    if ((size = PackHeaderLength(b, kind)) == 0) return UMC_ERR_INVALID_STREAM;
    m_SystemType = kind;
    uint8_t system[kStartCodeHeader];
    if (Peek(system, kStartCodeHeader, offset + size) == UMC_OK && IsStartCode(system) &&
        system[3] == SYSTEM_HEADER_START_CODE)
        size += kStartCodeHeader + Length16(system);
    return UMC_OK;
}

Status Mpeg2PsParser::ReadStreamMap(int32_t& size) {
    std::array<uint8_t, kStartCodeHeader + kStreamMapMaximum> bytes{};
    if (Peek(bytes.data(), kStartCodeHeader, 0) != UMC_OK) return HeaderShortfall();
    if (!IsStartCode(bytes) || bytes[3] != PROGRAM_STREAM_MAP) return UMC_ERR_INVALID_STREAM;
    const int32_t length = Length16(bytes);
    if (m_Program.sectionLength != 0) {  // the first map stays in force
        size = kStartCodeHeader + length;
        return UMC_OK;
    }
    if (length < kStreamMapMinimum || length > kStreamMapMaximum) return UMC_ERR_INVALID_STREAM;
    if (Peek(bytes.data(), uint32_t(kStartCodeHeader + length), 0) != UMC_OK) return HeaderShortfall();

    fmt::ByteReader map(bytes.data() + kStartCodeHeader, size_t(length));
    TsProgram program;
    program.version = map.u8() & 0x1F;
    map.u8();  // reserved, marker_bit
    const uint16_t infoLength = map.u16be();
    if (length - int32_t(infoLength) < kStreamMapMinimum) return UMC_ERR_INVALID_STREAM;
    const auto info = map.take(infoLength);
    const uint16_t mapLength = map.u16be();
    if (kStreamMapFixed + int32_t(infoLength) + int32_t(mapLength) > length) return UMC_ERR_INVALID_STREAM;
    program.descriptors.assign(info.begin(), info.end());
    // Each entry and its descriptors must lie inside elementary_stream_map_length.
    fmt::ByteReader entries = map.sub(mapLength);
    while (entries.remaining() > 0) {
        TsElementaryStream es;
        es.streamType = entries.u8();
        es.pid = int16_t(entries.u8());
        const auto descriptors = entries.take(entries.u16be());
        if (entries.failed()) return UMC_ERR_INVALID_STREAM;
        es.descriptors.assign(descriptors.begin(), descriptors.end());
        program.streams.push_back(std::move(es));
    }
    if (map.failed()) return UMC_ERR_INVALID_STREAM;
    program.sectionLength = int16_t(length);
    m_Program = std::move(program);
    size = kStartCodeHeader + kStreamMapFixed + infoLength + mapLength;
    return UMC_OK;
}

Status Mpeg2PsParser::BuildTracksFromProgram() {
    for (const TsElementaryStream& es : m_Program.streams) {
        if (GetTrackByPid(es.pid) >= 0 || GetNumberOfTracks() >= kMaxTracks) continue;
        std::unique_ptr<Mpeg2TrackInfo> info;
        if (const Status status = MakeProgramTrack(m_Program, es, info); status != UMC_OK) return status;
        if (info) PublishTrack(std::move(info));
    }
    return UMC_OK;
}

// The unit at the reader's position: its header size and payload; the packet record gets the
// times and the id of a PES.
Status Mpeg2PsParser::DescribeUnit(uint8_t startCode, int32_t& headerSize, uint32_t& payload) {
    StreamPacket& packet = *m_pPacket;
    payload = 0;
    if (IsPesStreamId(startCode)) {
        PesPacketHeader pes;
        const Status status = ReadPesHeader(0, pes);
        if (status == UMC_ERR_NOT_ENOUGH_DATA) return HeaderShortfall();
        if (status != UMC_OK) return status;
        headerSize = int32_t(pes.headerSize);
        payload = uint32_t(pes.payloadSize);
        packet.dPTS = pes.pts;
        packet.dDTS = pes.dts;
        packet.iPID = startCode == PRIVATE_STREAM_1 ? pes.subStreamId : startCode;
        return UMC_OK;
    }
    if (startCode == PACK_START_CODE) return ReadPackHeader(0, headerSize);
    uint8_t b[kStartCodeHeader];
    if (Peek(b, kStartCodeHeader, 0) != UMC_OK) return HeaderShortfall();
    switch (startCode) {
        case SYSTEM_HEADER_START_CODE:
        case PADDING_STREAM:
            headerSize = kStartCodeHeader + Length16(b);
            return UMC_OK;
        case PROGRAM_STREAM_MAP: {
            if (GetNumberOfTracks() != 0) return UMC_ERR_INVALID_STREAM;  // read once, before any track
            const Status status = ReadStreamMap(headerSize);
            if (status == UMC_OK) return BuildTracksFromProgram();
            if (status == UMC_ERR_INVALID_STREAM) m_Program = TsProgram{};
            return status;
        }
        case PRIVATE_STREAM_2:
            headerSize = kStartCodeHeader;
            payload = Length16(b);
            packet.iPID = PRIVATE_STREAM_2;
            return UMC_OK;
        default:
            return UMC_ERR_INVALID_STREAM;
    }
}

int32_t Mpeg2PsParser::TrackOfPes(bool subStream, int32_t id, uint32_t payload, int32_t headerSize) {
    const StreamIdKind* kind = FindStreamIdKind(subStream, id);
    // A sub-stream id shares its number space with stream ids: only the known ones count.
    if (!subStream || kind) {
        if (const int32_t index = GetTrackByPid(id); index >= 0) return index;
    }
    // A stream that no map named gets the type of its id, even when a map was stored: a track of
    // unknown type would reach a demuxer that has no assembler for it.
    if (!kind || GetNumberOfTracks() >= kMaxTracks) return -1;
    std::unique_ptr<Mpeg2TrackInfo> info(new (std::nothrow) Mpeg2TrackInfo);
    if (!info) return -1;
    info->m_PID = uint32_t(id);
    info->m_Type = kind->trackType;
    info->CreateStreamInfo();
    if (AudioStreamInfo* audio = info->GetAudioInfo()) {
        audio->CodingType = DefaultAudioType(kind->trackType);
        audio->StreamPID = info->m_PID;
    }
    if (VideoStreamInfo* video = info->GetVideoInfo()) {
        // One decoder takes MPEG-1 and MPEG-2 video alike; the sequence header tells them apart.
        video->CodingType = MPEG2_VIDEO;
        video->StreamPID = info->m_PID;
    }
    if (kind->trackType == MPEG2_TRACK_LPCM) {
        // The layout byte gives the channel count of every layout; a packet too short to hold it
        // makes no track (a later one will).
        uint8_t layout = 0;
        if (payload < kLpcmHeader || Peek(&layout, 1, headerSize + kLpcmLayoutByte) != UMC_OK) return -1;
        info->GetAudioInfo()->Channels = (layout & kLpcmChannelsMask) + 1;
    }
    return PublishTrack(std::move(info));
}

Status Mpeg2PsParser::CheckNextData(MediaData* data, uint32_t* track) {
    if (!m_pDataReader) return UMC_ERR_NOT_INITIALIZED;
    if (m_iPacketState == END_LATCHED) return UMC_ERR_END_OF_STREAM;
    if (!data || !track) return UMC_ERR_NULL_PTR;
    StreamPacket& packet = *m_pPacket;
    if (m_iPacketState == PACKET_DESCRIBED) {
        *track = static_cast<uint32_t>(std::max(GetTrackByPid(packet.iPID), 0));
        return FillMediaData(packet, data, packet.uiSize);
    }
    for (;;) {
        packet = StreamPacket{};
        packet.uiFlags = StreamPacket::kPesStart;
        uint8_t code[kStartCodeHeader];
        if (Peek(code, kStartCodeHeader, 0) != UMC_OK) return HeaderShortfall();
        if (!IsStartCode(code)) {
            if (const Status status = Resynchronise(); status != UMC_OK) return status;
            continue;
        }
        int32_t headerSize = 0;
        uint32_t payload = 0;
        Status status = DescribeUnit(code[3], headerSize, payload);
        if (status == UMC_ERR_INVALID_STREAM) {
            if ((status = SkipBy(1)) != UMC_OK) return status;
            continue;
        }
        if (status != UMC_OK) return status;

        int32_t index = -1;
        if (payload > 0) {
            packet.uiAbsPos = m_pDataReader->GetPosition(PRIMARY_CHANNEL);
            index = TrackOfPes(code[3] == PRIVATE_STREAM_1, packet.iPID, payload, headerSize);
        }
        const uint32_t type = index >= 0 ? GetTrackInfo(uint32_t(index))->m_Type : MPEG2_TRACK_UNKNOWN;
        // The sub-stream headers are no part of the audio.
        uint32_t subHeader = 0;
        if (type == MPEG2_TRACK_LPCM && payload >= kLpcmHeader)
            subHeader = kLpcmHeader;
        else if (type == MPEG2_TRACK_AC3 || type == MPEG2_TRACK_DTS)
            subHeader = std::min(payload, kAudioSubStreamHeader);
        headerSize += int32_t(subHeader);
        payload -= subHeader;
        if (index < 0 || payload == 0) {
            if ((status = SkipBy(int64_t(headerSize) + payload)) != UMC_OK) return status;
            continue;
        }
        if (m_pDataReader->IsLive()) {
            // The payload is read in one go: the whole packet must be in the ring first.
            uint8_t last = 0;
            if (Peek(&last, 1, headerSize + int32_t(payload) - 1) != UMC_OK) return HeaderShortfall();
        }
        packet.iBufOffset = headerSize;
        packet.uiSize = payload;
        m_iPacketState = PACKET_DESCRIBED;
        *track = uint32_t(index);
        return FillMediaData(packet, data, payload);
    }
}

Status Mpeg2PsParser::SetPosition(uint64_t position) {
    if (!m_pDataReader) return UMC_ERR_NOT_INITIALIZED;
    if (const Status status = StreamParser::SetPosition(position); status != UMC_OK) return status;
    m_uiResyncPosition = UINT64_MAX;
    Resynchronise();  // a position inside a packet moves on to the next unit
    return UMC_OK;
}

Status Mpeg2PsParser::GetSystemTime(StreamPacket& out, uint64_t limit) {
    if (!m_pDataReader) return UMC_ERR_NOT_INITIALIZED;
    while (m_pDataReader->GetPosition(PRIMARY_CHANNEL) < limit) {
        if (const Status status = Resynchronise(); status != UMC_OK) return status;
        const uint64_t position = m_pDataReader->GetPosition(PRIMARY_CHANNEL);
        if (position >= limit) break;
        uint8_t b[kPackPeek];
        if (Peek(b, kPackPeek, 0) != UMC_OK) return HeaderShortfall();
        int32_t kind = SYSTEM_UNKNOWN;
        const int32_t packLength = b[3] == PACK_START_CODE ? PackHeaderLength(b, kind) : 0;
        if (packLength != 0) {
            fmt::PackHeader pack;
            fmt::ReadPackHeader(b, pack);
            out = StreamPacket{};
            out.dPTS = SystemClockReference(pack);
            out.uiAbsPos = position;
            return m_pDataReader->MovePosition(packLength, PRIMARY_CHANNEL);
        }
        if (const Status status = SkipBy(kStartCodeHeader + Length16(b)); status != UMC_OK) return status;
    }
    return UMC_ERR_CALL_AGAIN;
}

}  // namespace UMC
