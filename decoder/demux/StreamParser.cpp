// The stream parser base: track table, packet record, payload reads and elementary streams.
#include "StreamParser.h"

#include <algorithm>
#include <utility>

#include "KitMemory.h"
#include "MpegAudioDuration.h"

namespace UMC {

namespace {
struct ElementaryKind {
    int32_t systemType;
    uint32_t trackType;
};
// Maps the system type of a bare elementary stream to the one track CheckNextData creates; any
// other system type gives MPEG2_TRACK_UNKNOWN.
constexpr ElementaryKind kElementaryKinds[] = {
    {SYSTEM_MPEG1_AUDIO, MPEG2_TRACK_MPEGA},
    {SYSTEM_MPEG2_AUDIO, MPEG2_TRACK_MPEGA},
    {SYSTEM_MPEG2_AUDIO_LSF, MPEG2_TRACK_MPEGA},
    {SYSTEM_MPEG1_VIDEO, MPEG2_TRACK_MPEG1V},
    {SYSTEM_MPEG2_VIDEO, MPEG2_TRACK_MPEG2V},
    {SYSTEM_MPEG4_VIDEO, MPEG2_TRACK_MPEG4V},
    {SYSTEM_H261, MPEG2_TRACK_H261},
    {SYSTEM_H263, MPEG2_TRACK_H263},
    {SYSTEM_H264, MPEG2_TRACK_H264},
};

// Swaps each byte pair, so 12 34 56 becomes 34 12 56. An odd last byte stays in place;
// ReadLpcmPayload passes an even count.
void SwapSamples(uint8_t* bytes, size_t count) {
    for (size_t i = 0; i + 1 < count; i += 2) std::swap(bytes[i], bytes[i + 1]);
}
}  // namespace

StreamParser::~StreamParser() { DestroyTracks(); }

uint32_t StreamParser::ElementaryTrackType(int32_t systemType) {
    for (const ElementaryKind& kind : kElementaryKinds)
        if (kind.systemType == systemType) return kind.trackType;
    return MPEG2_TRACK_UNKNOWN;
}

Status StreamParser::Init(StreamParserParams* params) {
    // A second Init while a reader is set fails without touching any state; Close must come first.
    if (m_pDataReader) return UMC_ERR_FAILED;
    if (!params || !params->m_pDataReader) return UMC_ERR_NULL_PTR;
    DestroyTracks();
    m_iPacketState = NO_PACKET;
    m_dDuration = -1.0;
    m_SystemType = params->m_SystemType;
    m_pDataReader = params->m_pDataReader;
    m_uiSourceSize = m_pDataReader->GetSize();
    // Only the low byte of m_iLive is kept as the live flag.
    m_bLive = static_cast<uint8_t>(params->m_iLive & 0xFF);
    m_LpcmCarry = {};
    // Close frees the record, so an Init after Close makes a new one.
    if (!m_pPacket) m_pPacket = std::make_unique<StreamPacket>();
    *m_pPacket = StreamPacket{};
    return UMC_OK;
}

Status StreamParser::Close() {
    if (!m_pDataReader) return UMC_ERR_NOT_INITIALIZED;
    DestroyTracks();
    m_pPacket.reset();
    m_pDataReader = nullptr;
    m_iPacketState = NO_PACKET;
    return UMC_OK;
}

void StreamParser::DestroyTracks() {
    // The count drops to zero before any slot is freed, so a later GetTrackInfo or GetTrackByPid
    // sees no tracks. Each slot is nulled as it is deleted.
    const uint32_t count = m_uiTracks.exchange(0);
    for (uint32_t i = 0; i < count; ++i) delete m_pInfo[i].exchange(nullptr);
}

uint32_t StreamParser::GetNumberOfTracks() const {
    return m_pDataReader ? m_uiTracks.load(std::memory_order_acquire) : 0;
}

Mpeg2TrackInfo* StreamParser::GetTrackInfo(uint32_t index) const {
    // The acquire loads pair with the release stores of PublishTrack. An index at or past the
    // count gives null.
    if (index >= m_uiTracks.load(std::memory_order_acquire)) return nullptr;
    return m_pInfo[index].load(std::memory_order_acquire);
}

// A linear search over the published tracks by m_PID; -1 when none matches.
int32_t StreamParser::GetTrackByPid(int32_t pid) const {
    const uint32_t count = m_uiTracks.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < count; ++i) {
        const Mpeg2TrackInfo* info = m_pInfo[i].load(std::memory_order_acquire);
        if (info && static_cast<int32_t>(info->m_PID) == pid) return static_cast<int32_t>(i);
    }
    return -1;
}

// Without `added` this only looks up. With it, an unknown id gets a new track holding just the
// PID. *added is written only in that case, so callers must preset it. The result is -1 when
// allocation fails or the table is full.
int32_t StreamParser::FindOrAddTrack(int32_t id, bool* added) {
    const int32_t found = GetTrackByPid(id);
    if (found >= 0 || !added) return found;
    std::unique_ptr<Mpeg2TrackInfo> info(new (std::nothrow) Mpeg2TrackInfo);
    if (!info) return -1;
    info->m_PID = static_cast<uint32_t>(id);
    const int32_t index = PublishTrack(std::move(info));
    *added = index >= 0;
    return index;
}

int32_t StreamParser::PublishTrack(std::unique_ptr<Mpeg2TrackInfo> info) {
    const uint32_t count = m_uiTracks.load();
    // At kMaxTracks the track is refused, and `info` frees it on return.
    if (count >= kMaxTracks) return -1;
    info->m_isSelected.store(1);
    info->m_iFirstFrameOrder = -1;
    // A reused slot starts without an LPCM byte left over from an earlier track.
    m_LpcmCarry[count] = {};
    // The slot before the count: a reader that sees the count sees the whole track.
    m_pInfo[count].store(info.release(), std::memory_order_release);
    m_uiTracks.store(count + 1, std::memory_order_release);
    return static_cast<int32_t>(count);
}

uint64_t StreamParser::GetPosition() const {
    return m_pDataReader ? m_pDataReader->GetPosition(PRIMARY_CHANNEL) : 0;
}

// Fewer bytes than asked for count as end of stream; a reader error is passed on.
Status StreamParser::Peek(void* dst, uint32_t length, int32_t offset) {
    uint32_t got = length;
    const Status status = m_pDataReader->PeekData(dst, &got, offset);
    if (status != UMC_OK) return status;
    return got == length ? UMC_OK : UMC_ERR_END_OF_STREAM;
}

uint32_t StreamParser::PeekUpTo(void* dst, uint32_t length, int32_t offset) {
    uint32_t got = length;
    Status status = m_pDataReader->PeekData(dst, &got, offset);
    // Returns the byte count received, capped at `length`. A failed retry, or an offset at or past
    // the available bytes, gives 0. For example, 100 available bytes, offset 40 and length 188
    // lead to a retry for 60 bytes.
    if (status == UMC_OK || status == UMC_ERR_END_OF_STREAM) return std::min(got, length);
    // A live ring refuses a peek beyond what it holds: ask for that much.
    const uint64_t available = m_pDataReader->GetAvailable(PRIMARY_CHANNEL);
    if (offset < 0 || available <= uint64_t(offset)) return 0;
    const uint32_t held = uint32_t(std::min<uint64_t>(length, available - uint64_t(offset)));
    got = held;
    status = m_pDataReader->PeekData(dst, &got, offset);
    return status == UMC_OK || status == UMC_ERR_END_OF_STREAM ? std::min(got, held) : 0;
}

void StreamParser::ResetPacket() {
    m_iPacketState = NO_PACKET;
    if (m_pPacket) *m_pPacket = StreamPacket{};
}

Status StreamParser::SetPosition(uint64_t position) {
    if (!m_pDataReader) return UMC_ERR_NOT_INITIALIZED;
    ResetPacket();
    m_LpcmCarry = {};
    // With a source size of 0, a nonzero target is ignored and UMC_OK is returned. Otherwise the
    // target is clamped to the size, so 5000 in a 1000-byte source goes to 1000.
    if (m_uiSourceSize == 0 && position != 0) return UMC_OK;
    const uint64_t target = m_uiSourceSize ? std::min(position, m_uiSourceSize) : position;
    return m_pDataReader->SetPosition(target, PRIMARY_CHANNEL);
}

Status StreamParser::FillMediaData(const StreamPacket& packet, MediaData* data, uint32_t size) {
    // A record only being described may have no room; it still gets the times.
    if (data->GetBufferPointer() && size <= data->GetBufferSize()) data->SetDataSize(size);
    data->SetTime(packet.dPTS, packet.dDTS);
    // Only SplMediaData carries the absolute position and the flags.
    if (auto* spl = KitCast<SplMediaData>(data)) {
        spl->SetAbsPos(packet.uiAbsPos);
        spl->m_uiFlags = packet.uiFlags;
    }
    return UMC_OK;
}

Status StreamParser::CheckNextData(MediaData* data, uint32_t* track) {
    if (!m_pDataReader) return UMC_ERR_NOT_INITIALIZED;
    if (!data || !track) return UMC_ERR_NULL_PTR;
    if (m_iPacketState == END_LATCHED) return UMC_ERR_END_OF_STREAM;
    // The first call on an elementary stream publishes its single track. Outside live mode, MPEG
    // audio gets its duration measured before that, which is -1 when no frames are found.
    if (m_uiTracks.load() == 0) {
        const uint32_t type = ElementaryTrackType(m_SystemType);
        if (type == MPEG2_TRACK_MPEGA && m_dDuration < 0 && !m_bLive)
            m_dDuration = MeasureMpegAudioDuration(*m_pDataReader);
        std::unique_ptr<Mpeg2TrackInfo> info(new (std::nothrow) Mpeg2TrackInfo);
        if (!info) return UMC_ERR_ALLOC;
        info->m_Type = type;
        info->CreateStreamInfo();
        if (AudioStreamInfo* audio = info->GetAudioInfo()) audio->Duration = m_dDuration;
        PublishTrack(std::move(info));
    }
    *m_pPacket = StreamPacket{};
    // Every call describes the next kElementaryChunk bytes at the reader's position as track 0.
    // The reader does not move until GetNextData or MoveToNextHeader.
    m_pPacket->uiSize = kElementaryChunk;
    m_pPacket->uiAbsPos = m_pDataReader->GetPosition(PRIMARY_CHANNEL);
    m_iPacketState = PACKET_DESCRIBED;
    *track = 0;
    return FillMediaData(*m_pPacket, data, kElementaryChunk);
}

Status StreamParser::MoveToNextHeader() {
    if (!m_pDataReader) return UMC_ERR_NOT_INITIALIZED;
    if (m_iPacketState == END_LATCHED) return UMC_ERR_END_OF_STREAM;
    if (m_iPacketState == NO_PACKET) return UMC_OK;
    // Skips the described packet's header offset and its payload; with nothing described this is a
    // no-op.
    const Status status = m_pDataReader->MovePosition(int64_t(m_pPacket->iBufOffset) + m_pPacket->uiSize);
    ResetPacket();
    return status;
}

Status StreamParser::GetNextData(MediaData* data, uint32_t* track) {
    if (!m_pDataReader) return UMC_ERR_NOT_INITIALIZED;
    if (m_iPacketState == END_LATCHED) return UMC_ERR_END_OF_STREAM;
    if (!data || !data->GetBufferPointer() || !track) return UMC_ERR_NULL_PTR;
    if (m_iPacketState == NO_PACKET) {
        const Status status = CheckNextData(data, track);
        if (status != UMC_OK) return status;
    }
    // Lookup only: a PID without a track is read as plain payload and reported as track 0.
    const int32_t index = FindOrAddTrack(m_pPacket->iPID, nullptr);
    const Mpeg2TrackInfo* info = index >= 0 ? GetTrackInfo(static_cast<uint32_t>(index)) : nullptr;
    const bool lpcm = info && info->m_Type == MPEG2_TRACK_LPCM;
    // An LPCM packet that continues its PES with a held byte needs one more byte of room, so 184
    // payload bytes need 185.
    const uint32_t held = lpcm && m_LpcmCarry[index].held && !(m_pPacket->uiFlags & StreamPacket::kPesStart);
    if (data->GetBufferSize() < size_t(m_pPacket->uiSize) + held) return UMC_ERR_NOT_ENOUGH_BUFFER;

    Status status = m_pDataReader->MovePosition(m_pPacket->iBufOffset, PRIMARY_CHANNEL);
    // On a file, an end here latches end of stream. A live reader's end is returned unlatched so
    // the caller can retry.
    if (status == UMC_ERR_END_OF_STREAM && !m_bLive) {
        m_iPacketState = END_LATCHED;
        return status;
    }
    uint32_t read = 0;
    status = lpcm ? ReadLpcmPayload(data, static_cast<uint32_t>(index), &read) : ReadPayload(data, &read);
    if (status == UMC_ERR_END_OF_STREAM && !m_bLive) {
        m_iPacketState = END_LATCHED;
        // A partial payload at a file's end is still handed out, with UMC_OK.
        if (read == 0) return status;
        status = UMC_OK;
    }
    *track = index >= 0 ? static_cast<uint32_t>(index) : 0;
    // Copied before ResetPacket so that the times and position reach FillMediaData.
    const StreamPacket packet = *m_pPacket;
    ResetPacket();
    if (m_iPacketState != END_LATCHED) m_iPacketState = NO_PACKET;
    FillMediaData(packet, data, read);
    return status;
}

// Reads the payload; `read` is what actually arrived (less at the end of a file).
Status StreamParser::ReadPayload(MediaData* data, uint32_t* read) {
    *read = m_pPacket->uiSize;
    // A payload runs to the end of its packet: a whole unit, which a pushed stream's last packet is
    // too.
    const Status status = DataReader::ReadWholeWithRetry(m_pDataReader, data->GetBufferPointer(), read);
    // Any error other than end of stream reports nothing read.
    if (status != UMC_OK && status != UMC_ERR_END_OF_STREAM) *read = 0;
    return status;
}

// As ReadPayload, with the 16-bit big-endian samples turned little-endian. A sample cut by the
// packet's end keeps its first byte back for the next packet of the PES.
Status StreamParser::ReadLpcmPayload(MediaData* data, uint32_t track, uint32_t* read) {
    LpcmCarry& carry = m_LpcmCarry[track];
    if (m_pPacket->uiFlags & StreamPacket::kPesStart) carry = {};  // a new PES starts on a sample
    uint8_t* dst = data->GetBufferPointer();
    // A byte held from the previous packet goes first, completing the sample it began.
    const uint32_t lead = carry.held ? 1 : 0;
    if (carry.held) dst[0] = carry.byte;
    uint32_t got = m_pPacket->uiSize;
    const Status status = DataReader::ReadWholeWithRetry(m_pDataReader, dst + lead, &got);
    // On failure the carry is kept.
    if (status != UMC_OK && status != UMC_ERR_END_OF_STREAM) {
        *read = 0;
        return status;
    }
    uint32_t total = lead + got;
    carry = {};
    // An odd total holds its last byte back. A held byte plus 184 read makes 185, so 184 are
    // swapped and one is kept. With no held byte, 183 read leaves 182 swapped and one kept.
    if (total % 2) {
        carry = {true, dst[total - 1]};
        --total;
    }
    SwapSamples(dst, total);
    *read = total;
    return status;
}

}  // namespace UMC
