// MPEG-2 transport stream parser: ISO/IEC 13818-1 2.4.3.2 (packet header), 2.4.3.4 (adaptation
// field, PCR), 2.4.4 (PAT, PMT), 2.6 (descriptors), over the formats layer's layouts.
#include "Mpeg2TsParser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <utility>

#include "ByteReader.h"
#include "PesPacketHeader.h"
#include "ProgramTrack.h"
#include "PsiSection.h"
#include "TsPacket.h"

namespace UMC {

namespace {
constexpr int32_t kPeekedHeader = 6;  // the packet header, adaptation_field_length and its flags
constexpr uint8_t kPcrFlag = 0x10;    // of the adaptation field's flags
constexpr size_t kPcrSize = 6;
constexpr uint16_t kMaxEsInfoLength = 1022;
constexpr size_t kSectionMinimum = 9;  // fixed part and CRC_32
constexpr size_t kPmtEntryHeader = 5;
constexpr double kPcrSeconds = double(fmt::kPcrClockHz);

bool IsAudioStreamType(uint8_t t) { return IsAudioTrack(TrackTypeOfStreamType(t)); }
bool IsVideoStreamType(uint8_t t) { return IsVideoTrack(TrackTypeOfStreamType(t)); }
}  // namespace

void Mpeg2TsParser::ClearTrackTables() {
    m_uiFirstPesPos.fill(kNoPosition);
    m_uiLastPesPos.fill(kNoPosition);
    m_dLastPts.fill(kTimeUnknown);
    m_dLastDts.fill(kTimeUnknown);
    for (PesTimeGuard& guard : m_TimeGuards) guard.Reset();
}

Status Mpeg2TsParser::Init(StreamParserParams* params) {
    const Status status = StreamParser::Init(params);
    if (status != UMC_OK) return status;
    m_iPcrPid = -1;
    m_iFirstPacketOffset = -1;
    m_bPatChanged = m_bPmtChanged = m_bDetectPSChanges = m_bUsePcr = 0;
    m_uiLastPatPos = kNoPosition;
    ClearTrackTables();
    if (auto* ts = KitCast<Mpeg2TsParserParams>(params)) m_bDetectPSChanges = ts->m_bDetectPSChanges;
    m_iPacketSize =
        m_SystemType == SYSTEM_MPEG2_TS ? int32_t(fmt::kTsPacketSize) : int32_t(fmt::kTsStridePacketSize);
    m_Pat = TsProgramTable{};
    return AlignToPacket();
}

Status Mpeg2TsParser::Close() {
    const Status status = StreamParser::Close();
    m_Pat = TsProgramTable{};
    m_iFirstPacketOffset = -1;
    return status;
}

// Finds the first offset followed by three packet starts, then moves to the next packet boundary.
Status Mpeg2TsParser::AlignToPacket() {
    const int32_t prefix = m_iPacketSize - int32_t(fmt::kTsPacketSize);
    if (m_iFirstPacketOffset < 0) {
        std::vector<uint8_t> bytes(size_t(m_iPacketSize) * 4);
        uint32_t got = static_cast<uint32_t>(bytes.size());
        const Status status = m_pDataReader->PeekData(bytes.data(), &got, 0);
        if (status != UMC_OK && status != UMC_ERR_END_OF_STREAM) return UMC_ERR_FAILED;
        got = std::min<uint32_t>(got, static_cast<uint32_t>(bytes.size()));
        const uint64_t here = m_pDataReader->GetPosition(PRIMARY_CHANNEL);
        for (int32_t o = 0; o < m_iPacketSize && m_iFirstPacketOffset < 0; ++o) {
            bool synced = true;
            for (int32_t k = 0; k < 3 && synced; ++k) {
                const size_t at = size_t(o + prefix + k * m_iPacketSize);
                synced = at < got && bytes[at] == fmt::kTsSyncByte;
            }
            if (synced) m_iFirstPacketOffset = static_cast<int64_t>(here) + o;
        }
        if (m_iFirstPacketOffset < 0) return UMC_ERR_FAILED;
    }
    const uint64_t here = m_pDataReader->GetPosition(PRIMARY_CHANNEL);
    const uint64_t first = static_cast<uint64_t>(m_iFirstPacketOffset);
    const uint64_t size = static_cast<uint64_t>(m_iPacketSize);
    const uint64_t target = here <= first ? first : first + (here - first + size - 1) / size * size;
    return target == here ? UMC_OK : m_pDataReader->MovePosition(static_cast<int64_t>(target - here));
}

Status Mpeg2TsParser::HeaderShortfall(Status peekStatus) {
    if (m_pDataReader->IsLive() && m_pDataReader->GetRingMode()) return UMC_LIVE_RETRY;
    m_iPacketState = END_LATCHED;
    return UMC_ERR_END_OF_STREAM;
}

Status Mpeg2TsParser::WaitForLiveData() {
    // The reader keeps answering "not yet" while stopped; the stop ends the wait here.
    if (m_pDataReader->IsStopped()) return UMC_LIVE_RETRY;
    const uint64_t available = m_pDataReader->GetAvailable(PRIMARY_CHANNEL);
    if (available != m_uiLiveAvailable) {
        // Bytes came since the last look: the packet is arriving, look again at once. A look
        // that finds them still short comes back here with the count unchanged and waits for news.
        m_uiLiveAvailable = available;
        return UMC_OK;
    }
    // Nothing came: wait for the next push (a stop ends the wait too). A source that stays quiet
    // for the bound goes back to the caller, as do wake-ups that keep bringing no stream bytes.
    if (++m_uiLiveWaits > kLiveWaitsPerCall) return UMC_LIVE_RETRY;
    return m_pDataReader->WaitForData(kLiveWaitMs) ? UMC_OK : UMC_LIVE_RETRY;
}

Status Mpeg2TsParser::ReadPacketHeader(StreamPacket& packet, int32_t& offset, bool withPcr) {
    if (!m_pDataReader) return UMC_ERR_INVALID_STREAM;
    offset += m_iPacketSize - int32_t(fmt::kTsPacketSize);
    packet.uiAbsPos = m_pDataReader->GetPosition(PRIMARY_CHANNEL);
    // Only the header is looked at (the rest of the packet may not have arrived yet), and the PCR
    // only when it is asked for.
    std::array<uint8_t, fmt::kTsTimedHeaderSize> head{};
    Status status = Peek(head.data(), kPeekedHeader, offset);
    if (status != UMC_OK) return HeaderShortfall(status);
    size_t peeked = kPeekedHeader;
    fmt::TsPacket ts;
    fmt::ParseTsHeader(std::span(head.data(), peeked), ts);
    if (withPcr && ts.adaptationFieldLength >= 1 + kPcrSize && (head[kPeekedHeader - 1] & kPcrFlag)) {
        status = Peek(head.data() + kPeekedHeader, head.size() - kPeekedHeader, offset + kPeekedHeader);
        if (status != UMC_OK) return HeaderShortfall(status);
        peeked = head.size();
        fmt::ParseTsHeader(std::span(head.data(), peeked), ts);
    }
    packet.uiFlags = ts.payloadUnitStart ? StreamPacket::kPesStart : 0;
    packet.iPID = ts.pid;
    if (!ts.sync || ts.scramblingControl >= fmt::kTsScrambled || ts.pid == fmt::kCatPid ||
        ts.pid == fmt::kTsdtPid || ts.pid == fmt::kNullPid || ts.adaptationControl == fmt::TS_AFC_RESERVED)
        return UMC_ERR_INVALID_STREAM;
    const bool adaptationOnly = ts.adaptationControl == fmt::TS_AFC_ADAPTATION_ONLY;
    if (ts.adaptationControl != fmt::TS_AFC_PAYLOAD_ONLY &&
        ts.adaptationFieldLength >
            (adaptationOnly ? fmt::kTsMaxAdaptationOnly : fmt::kTsMaxAdaptationWithPayload))
        return UMC_ERR_INVALID_STREAM;
    if (withPcr) packet.dPTS = ts.pcr ? double(*ts.pcr) / kPcrSeconds : kTimeUnknown;
    // A packet with an adaptation field only carries no payload, whatever bytes follow the field.
    offset = adaptationOnly ? m_iPacketSize : offset + static_cast<int32_t>(ts.payloadStart);
    packet.uiAbsPos = m_pDataReader->GetPosition(PRIMARY_CHANNEL);
    return UMC_OK;
}

Status Mpeg2TsParser::SkipInvalidPacket() {
    const int32_t prefix = m_iPacketSize - int32_t(fmt::kTsPacketSize);
    uint8_t sync = 0;
    Status status = Peek(&sync, 1, prefix);
    if (status != UMC_OK) return HeaderShortfall(status);
    int64_t distance = m_iPacketSize;
    if (sync != fmt::kTsSyncByte) {
        // Lost sync: the next byte that begins a packet (and, where the bytes reach, one that a
        // second packet follows).
        std::array<uint8_t, fmt::kTsStridePacketSize * 2 + fmt::kTsStridePrefixSize> room;
        const std::span<uint8_t> bytes(room.data(), size_t(m_iPacketSize) * 2 + size_t(prefix));
        uint32_t got = static_cast<uint32_t>(bytes.size());
        status = m_pDataReader->PeekData(bytes.data(), &got, 0);
        if (status != UMC_OK && status != UMC_ERR_END_OF_STREAM) got = 0;
        got = std::min<uint32_t>(got, static_cast<uint32_t>(bytes.size()));
        for (uint32_t j = 1; j < uint32_t(m_iPacketSize); ++j) {
            const size_t at = j + size_t(prefix);
            if (at >= got) break;
            const size_t next = at + size_t(m_iPacketSize);
            if (bytes[at] == fmt::kTsSyncByte && (next >= got || bytes[next] == fmt::kTsSyncByte)) {
                distance = j;
                break;
            }
        }
    }
    return SkipBy(distance);
}

Status Mpeg2TsParser::SkipBy(int64_t distance) {
    const uint64_t before = m_pDataReader->GetPosition(PRIMARY_CHANNEL);
    const Status status = m_pDataReader->MovePosition(distance, PRIMARY_CHANNEL);
    if (status != UMC_OK || m_pDataReader->GetPosition(PRIMARY_CHANNEL) != before) return status;
    // A live ring refuses a skip over bytes that have not arrived; a file is at its end.
    return HeaderShortfall(UMC_ERR_END_OF_STREAM);
}

Status Mpeg2TsParser::PeekPacketRest(int32_t offset, std::array<uint8_t, fmt::kTsStridePacketSize>& bytes,
                                     uint32_t& length) {
    length = offset < m_iPacketSize ? uint32_t(m_iPacketSize - offset) : 0;
    if (length == 0) return UMC_ERR_INVALID_STREAM;
    const Status status = Peek(bytes.data(), length, offset);
    return status == UMC_OK ? UMC_OK : HeaderShortfall(status);
}

int32_t Mpeg2TsParser::FindProgramByPmtPid(int32_t pid, const TsProgramTable& table) const {
    for (size_t i = 0; i < table.programs.size(); ++i)
        if (table.programs[i].pmtPid == pid) return static_cast<int32_t>(i);
    return -1;
}

// The section that the packet's pointer_field points at; it must be of `tableId` and end inside the
// packet (a section is never gathered over several packets) with its CRC_32 intact.
Status Mpeg2TsParser::ReadSection(int32_t offset, uint8_t tableId,
                                  std::array<uint8_t, fmt::kTsStridePacketSize>& bytes,
                                  fmt::PsiSection& section) {
    uint32_t length = 0;
    const Status status = PeekPacketRest(offset, bytes, length);
    if (status != UMC_OK) return status;
    // A section whose CRC_32 fails was damaged on the way: taking it would read a damaged tape's
    // table as a new program and rebuild the pipeline, losing the sound and pictures around it.
    if (fmt::ReadPsiSectionAt(std::span(bytes.data(), length), section) != fmt::ParseStatus::Ok ||
        section.tableId != tableId || !fmt::HasIntactCrc(section))
        return UMC_ERR_INVALID_STREAM;
    return UMC_OK;
}

Status Mpeg2TsParser::ParsePat(int32_t offset, TsProgramTable& table) {
    if (table.sectionLength != 0 && !m_bDetectPSChanges) return UMC_OK;
    std::array<uint8_t, fmt::kTsStridePacketSize> bytes{};
    fmt::PsiSection section;
    const Status status = ReadSection(offset, fmt::kPatTableId, bytes, section);
    if (status != UMC_OK) return status;
    if (section.sectionLength < kSectionMinimum || section.sectionNumber != 0 ||
        section.lastSectionNumber != 0)
        return UMC_ERR_INVALID_STREAM;
    const uint16_t tsid = section.tableIdExtension;
    const uint8_t version = section.versionNumber;

    std::vector<TsProgram> programs;
    int16_t entry = 0;
    fmt::ForEachPatEntry(section, [&](uint16_t programNumber, uint16_t pid) {
        if (programNumber != 0) {  // 0 names the network PID
            TsProgram program;
            program.patIndex = entry;
            program.programNumber = static_cast<int16_t>(programNumber);
            program.pmtPid = static_cast<int16_t>(pid);
            programs.push_back(std::move(program));
        }
        ++entry;
        return false;
    });
    if (table.sectionLength != 0) {
        bool same = table.sectionLength == int16_t(section.sectionLength) &&
                    table.transportStreamId == int16_t(tsid) && table.version == version &&
                    table.programs.size() == programs.size();
        for (size_t i = 0; same && i < programs.size(); ++i)
            same = table.programs[i].programNumber == programs[i].programNumber &&
                   table.programs[i].pmtPid == programs[i].pmtPid;
        if (same) return UMC_OK;
        m_bPatChanged = 1;
        return UMC_STRUCTURE_CHANGED;
    }
    table.version = version;
    table.sectionLength = static_cast<int16_t>(section.sectionLength);
    table.transportStreamId = static_cast<int16_t>(tsid);
    table.programs = std::move(programs);
    return UMC_OK;
}

Status Mpeg2TsParser::ParsePmt(int32_t offset, TsProgram& program) {
    if (program.sectionLength != 0 && !m_bDetectPSChanges) return UMC_OK;
    std::array<uint8_t, fmt::kTsStridePacketSize> bytes{};
    fmt::PsiSection section;
    const Status status = ReadSection(offset, fmt::kPmtTableId, bytes, section);
    if (status != UMC_OK) return status;
    const uint8_t version = section.versionNumber;
    fmt::PmtSection pmt;
    if (section.sectionNumber != 0 || section.lastSectionNumber != 0 ||
        fmt::ParsePmtSection(section, pmt) != fmt::ParseStatus::Ok)
        return UMC_ERR_INVALID_STREAM;

    // Every entry must lie whole inside the section: one that runs past it refuses the table.
    std::vector<TsElementaryStream> streams;
    size_t walked = 0;
    bool tooLong = false;
    fmt::ForEachPmtStream(pmt, [&](const fmt::PmtStream& s) {
        tooLong = tooLong || s.esInfo.size() > kMaxEsInfoLength;
        walked += kPmtEntryHeader + s.esInfo.size();
        streams.push_back({s.streamType, static_cast<int16_t>(s.pid), {s.esInfo.begin(), s.esInfo.end()}});
    });
    if (tooLong || walked != pmt.streamLoop.size()) return UMC_ERR_INVALID_STREAM;

    if (program.sectionLength != 0) {
        bool same = program.sectionLength == int16_t(section.sectionLength) && program.version == version &&
                    program.descriptors.size() == pmt.programInfo.size() &&
                    program.streams.size() == streams.size();
        for (size_t i = 0; same && i < streams.size(); ++i)
            same = program.streams[i].streamType == streams[i].streamType &&
                   program.streams[i].pid == streams[i].pid &&
                   program.streams[i].descriptors.size() == streams[i].descriptors.size();
        if (same) return UMC_OK;
        m_bPmtChanged = 1;
        return UMC_STRUCTURE_CHANGED;
    }
    program.version = version;
    program.sectionLength = static_cast<int16_t>(section.sectionLength);
    program.pcrPid = static_cast<int16_t>(pmt.pcrPid);
    program.descriptors.assign(pmt.programInfo.begin(), pmt.programInfo.end());
    program.streams = std::move(streams);
    return UMC_OK;
}

Status Mpeg2TsParser::BuildTracksFromProgram(const TsProgram& program) {
    for (const TsElementaryStream& es : program.streams) {
        if (const Status status = AddProgramTrack(program, es); status != UMC_OK) return status;
    }
    return UMC_OK;
}

Status Mpeg2TsParser::AddProgramTrack(const TsProgram& program, const TsElementaryStream& es) {
    if (GetTrackByPid(es.pid) >= 0 || GetNumberOfTracks() >= kMaxTracks) return UMC_OK;
    std::unique_ptr<Mpeg2TrackInfo> info;
    if (const Status status = MakeProgramTrack(program, es, info); status != UMC_OK) return status;
    if (!info) return UMC_OK;  // nothing the demuxer could assemble
    const int32_t index = PublishTrack(std::move(info));
    if (index >= 0) {
        m_uiFirstPesPos[index] = m_uiLastPesPos[index] = kNoPosition;
        m_dLastPts[index] = m_dLastDts[index] = kTimeUnknown;
        m_TimeGuards[index].Reset();
    }
    return UMC_OK;
}

// Streams written with 192-byte packets often list their sound as private data without a
// descriptor; the PES stream_id (ISO/IEC 13818-1 table 2-18) still says what it carries.
Status Mpeg2TsParser::NameTrackByPesStreamId(int32_t pid, int32_t offset, int32_t& index) {
    index = -1;
    for (const TsProgram& program : m_Pat.programs) {
        for (const TsElementaryStream& es : program.streams) {
            if (es.pid != pid || !IsUnnamedPrivateStream(program, es)) continue;
            std::array<uint8_t, fmt::kTsStridePacketSize> bytes{};
            uint32_t length = 0;
            if (const Status status = PeekPacketRest(offset, bytes, length); status != UMC_OK) return status;
            PesPacketHeader pes;
            if (ParsePesPacketHeader(std::span(bytes.data(), length), pes) != UMC_OK) return UMC_OK;
            const uint8_t streamType = StreamTypeOfPesStreamId(pes.streamId);
            if (streamType == 0) return UMC_OK;
            TsElementaryStream named = es;
            named.streamType = streamType;
            if (const Status status = AddProgramTrack(program, named); status != UMC_OK) return status;
            index = GetTrackByPid(pid);
            return UMC_OK;
        }
    }
    return UMC_OK;
}

Status Mpeg2TsParser::ParsePesStart(StreamPacket& packet, int32_t& offset) {
    std::array<uint8_t, fmt::kTsStridePacketSize> bytes{};
    uint32_t length = 0;
    const Status status = PeekPacketRest(offset, bytes, length);
    if (status != UMC_OK) return status;
    PesPacketHeader pes;
    // A header longer than the packet is no header this parser can use.
    if (ParsePesPacketHeader(std::span(bytes.data(), length), pes) != UMC_OK) return UMC_ERR_INVALID_STREAM;
    packet.dPTS = pes.pts;
    packet.dDTS = pes.dts;
    offset += static_cast<int32_t>(pes.headerSize);
    return UMC_OK;
}

void Mpeg2TsParser::AdmitPesTimes(StreamPacket& packet, int32_t index) {
    packet.dPTS = m_TimeGuards[size_t(index)].Admit(packet.dPTS);
    // A DTS goes with its PTS, within the reordering of a few pictures.
    if (packet.dPTS < 0 || std::fabs(packet.dDTS - packet.dPTS) > PesTimeGuard::kLeapSeconds)
        packet.dDTS = kTimeUnknown;
}

void Mpeg2TsParser::ForgetChangedStructure() {
    if (!m_bPatChanged && !m_bPmtChanged) return;
    DestroyTracks();
    ClearTrackTables();
    if (m_bPatChanged)
        m_Pat = TsProgramTable{};
    else
        for (TsProgram& program : m_Pat.programs) {
            TsProgram entry;
            entry.patIndex = program.patIndex;
            entry.programNumber = program.programNumber;
            entry.pmtPid = program.pmtPid;
            program = std::move(entry);
        }
    m_bPatChanged = m_bPmtChanged = 0;
}

Status Mpeg2TsParser::RoutePacket(StreamPacket& packet, int32_t& offset, int32_t& index) {
    index = -1;
    if (packet.iPID == fmt::kPatPid) {
        m_uiLastPatPos = packet.uiAbsPos;
        return ParsePat(offset, m_Pat);
    }
    if (const int32_t p = FindProgramByPmtPid(packet.iPID, m_Pat); p >= 0) {
        TsProgram& program = m_Pat.programs[size_t(p)];
        const bool first = program.sectionLength == 0;
        Status status = ParsePmt(offset, program);
        if (status == UMC_OK && first) status = BuildTracksFromProgram(program);
        return status;
    }
    const bool pesStart = (packet.uiFlags & StreamPacket::kPesStart) != 0;
    if ((index = GetTrackByPid(packet.iPID)) < 0 && pesStart) {
        if (const Status named = NameTrackByPesStreamId(packet.iPID, offset, index); named != UMC_OK)
            return named;
    }
    if (index < 0) return UMC_OK;
    if (!pesStart) {
        if (m_uiLastPesPos[index] == kNoPosition) index = -1;  // the middle of a PES whose start was not seen
        return UMC_OK;
    }
    if (m_uiFirstPesPos[index] == kNoPosition) m_uiFirstPesPos[index] = packet.uiAbsPos;
    if (packet.uiAbsPos < m_uiFirstPesPos[index]) {
        index = -1;
        return UMC_OK;
    }
    return ParsePesStart(packet, offset);
}

Status Mpeg2TsParser::AwaitWholePacket() {
    if (!m_pDataReader->IsLive() ||
        m_pDataReader->GetAvailable(PRIMARY_CHANNEL) >= static_cast<uint64_t>(m_iPacketSize))
        return UMC_OK;
    // The ring's count holds its last byte, which a peek does not see but the payload read takes,
    // so the stream's last packet does not wait for more data.
    uint8_t last = 0;
    const Status whole = Peek(&last, 1, m_iPacketSize - 1);
    if (whole == UMC_OK) return UMC_OK;
    return HeaderShortfall(whole) == UMC_LIVE_RETRY ? UMC_LIVE_RETRY : UMC_ERR_END_OF_STREAM;
}

std::optional<Status> Mpeg2TsParser::PassPacket(Status status, bool invalidHeader) {
    if (status == UMC_ERR_END_OF_STREAM || status == UMC_ERR_ALLOC) return status;
    Status moved = UMC_LIVE_RETRY;  // a retry stays where it is and waits
    if (status == UMC_ERR_INVALID_STREAM)
        moved = SkipInvalidPacket();  // passed in any case, so a caller that stops on it moves on
    else if (status != UMC_LIVE_RETRY)
        moved = SkipBy(m_iPacketSize);  // nothing for a track, a table, a new structure
    if (moved == UMC_LIVE_RETRY) {
        if (const Status waited = WaitForLiveData(); waited != UMC_OK) return waited;
        return std::nullopt;
    }
    if (moved != UMC_OK) return moved;
    if (status == UMC_STRUCTURE_CHANGED) return status;
    if (invalidHeader && m_bLive && m_bInvalidBreak.load()) return UMC_ERR_INVALID_STREAM;
    return std::nullopt;
}

void Mpeg2TsParser::DescribeTrackPacket(StreamPacket& packet, int32_t index, int32_t offset,
                                        uint32_t payload) {
    if (packet.uiFlags & StreamPacket::kPesStart) {
        AdmitPesTimes(packet, index);
        m_dLastPts[index] = packet.dPTS;
        m_dLastDts[index] = packet.dDTS;
        m_uiLastPesPos[index] = packet.uiAbsPos;
    } else {
        packet.dPTS = m_dLastPts[index];
        packet.dDTS = m_dLastDts[index];
        packet.uiAbsPos = m_uiLastPesPos[index];
    }
    packet.uiSize = payload;
    packet.iBufOffset = offset;
    m_iPacketState = PACKET_DESCRIBED;
}

Status Mpeg2TsParser::CheckNextData(MediaData* data, uint32_t* track) {
    if (!m_pDataReader) return UMC_ERR_NOT_INITIALIZED;
    if (m_iPacketState == END_LATCHED) return UMC_ERR_END_OF_STREAM;
    if (!data || !track) return UMC_ERR_NULL_PTR;
    m_uiLiveWaits = 0;
    ForgetChangedStructure();
    StreamPacket& packet = *m_pPacket;
    if (m_iPacketState == PACKET_DESCRIBED) {
        *track = static_cast<uint32_t>(std::max(GetTrackByPid(packet.iPID), 0));
        return FillMediaData(packet, data, packet.uiSize);
    }
    for (;;) {
        packet = StreamPacket{};
        int32_t offset = 0;
        int32_t index = -1;
        Status status = ReadPacketHeader(packet, offset, false);
        const bool invalidHeader = status == UMC_ERR_INVALID_STREAM;  // not a malformed table or PES
        if (status == UMC_OK) status = RoutePacket(packet, offset, index);
        const uint32_t payload = index >= 0 && offset < m_iPacketSize ? uint32_t(m_iPacketSize - offset) : 0;
        // The payload is read in one go: the whole packet must be in a live ring first.
        if (status == UMC_OK && payload > 0) status = AwaitWholePacket();
        if (status == UMC_OK && payload > 0) {
            DescribeTrackPacket(packet, index, offset, payload);
            *track = static_cast<uint32_t>(index);
            return FillMediaData(packet, data, payload);
        }
        if (const std::optional<Status> passed = PassPacket(status, invalidHeader)) return *passed;
    }
}

Status Mpeg2TsParser::MoveToNextHeader() {
    if (!m_pDataReader) return UMC_ERR_NOT_INITIALIZED;
    if (m_iPacketState == END_LATCHED) return UMC_ERR_END_OF_STREAM;
    if (m_iPacketState == NO_PACKET) return UMC_OK;
    ResetPacket();
    const uint64_t before = m_pDataReader->GetPosition(PRIMARY_CHANNEL);
    const Status moved = m_pDataReader->MovePosition(m_iPacketSize, PRIMARY_CHANNEL);
    if (moved != UMC_OK || !m_pDataReader->IsLive() || m_pDataReader->GetPosition(PRIMARY_CHANNEL) != before)
        return moved;
    // A described packet is whole, but a live ring refuses a skip that would take its last byte:
    // the packet is taken as the whole unit it is.
    std::array<uint8_t, fmt::kTsStridePacketSize> packet{};
    uint32_t length = static_cast<uint32_t>(m_iPacketSize);
    return m_pDataReader->ReadWhole(packet.data(), &length) == UMC_OK
               ? UMC_OK
               : HeaderShortfall(UMC_ERR_NOT_ENOUGH_DATA);
}

Status Mpeg2TsParser::SetPosition(uint64_t position) {
    if (!m_pDataReader) return UMC_ERR_NOT_INITIALIZED;
    // A scan that met a track first further on (the duration estimate reads the end of a file
    // before it is played) must not hide the PES starts before that point.
    for (uint64_t& first : m_uiFirstPesPos)
        if (first != kNoPosition && first > position) first = kNoPosition;
    m_uiLastPesPos.fill(kNoPosition);
    m_dLastPts.fill(kTimeUnknown);
    m_dLastDts.fill(kTimeUnknown);
    for (PesTimeGuard& guard : m_TimeGuards) guard.Reset();
    m_bPatChanged = m_bPmtChanged = 0;
    m_uiLastPatPos = kNoPosition;
    const Status status = StreamParser::SetPosition(position);
    return status == UMC_OK ? AlignToPacket() : status;
}

Status Mpeg2TsParser::FindNextPacketOfPid(int32_t pid, StreamPacket& packet, int32_t& offset,
                                          uint64_t limit) {
    for (;;) {
        if (m_pDataReader->GetPosition(PRIMARY_CHANNEL) >= limit) return UMC_ERR_FAILED;
        packet = StreamPacket{};
        offset = 0;
        const Status status = ReadPacketHeader(packet, offset, m_bUsePcr != 0);
        if (status == UMC_ERR_INVALID_STREAM) {
            const Status moved = SkipInvalidPacket();
            if (moved != UMC_OK) return moved;
            continue;
        }
        if (status != UMC_OK || packet.iPID == pid) return status;
        const Status moved = SkipBy(m_iPacketSize);
        if (moved != UMC_OK) return moved;
    }
}

// Which PID carries the time: the PCR PID of the first program that has one, else the first
// audio stream, else the first video stream of the programs.
Status Mpeg2TsParser::FindTimePid(uint64_t limit) {
    const uint64_t start = m_pDataReader->GetPosition(PRIMARY_CHANNEL);
    TsProgramTable table;
    StreamPacket packet;
    int32_t offset = 0;
    Status status = UMC_OK;
    const uint8_t detect = std::exchange(m_bDetectPSChanges, uint8_t{0});
    while ((status = FindNextPacketOfPid(fmt::kPatPid, packet, offset, limit)) == UMC_OK) {
        const bool stored = ParsePat(offset, table) == UMC_OK && table.sectionLength != 0;
        m_pDataReader->MovePosition(m_iPacketSize, PRIMARY_CHANNEL);
        if (stored) break;
    }
    size_t missing = table.programs.size();
    while (status == UMC_OK && missing > 0) {
        packet = StreamPacket{};
        offset = 0;
        status = ReadPacketHeader(packet, offset, false);
        if (m_pDataReader->GetPosition(PRIMARY_CHANNEL) >= limit) status = UMC_ERR_FAILED;
        if (status == UMC_ERR_INVALID_STREAM) {
            status = SkipInvalidPacket();
            continue;
        }
        if (status != UMC_OK) break;
        if (const int32_t p = FindProgramByPmtPid(packet.iPID, table); p >= 0) {
            TsProgram& program = table.programs[size_t(p)];
            if (program.sectionLength == 0 && ParsePmt(offset, program) == UMC_OK &&
                program.sectionLength != 0)
                --missing;
        }
        status = m_pDataReader->MovePosition(m_iPacketSize, PRIMARY_CHANNEL);
    }
    m_bDetectPSChanges = detect;
    m_pDataReader->SetPosition(start, PRIMARY_CHANNEL);
    m_iPacketState = NO_PACKET;

    int32_t audio = -1;
    int32_t video = -1;
    for (const TsProgram& program : table.programs) {
        if (program.sectionLength == 0) continue;
        if (program.pcrPid != int16_t(fmt::kNullPid)) {
            m_bUsePcr = 1;
            m_iPcrPid = program.pcrPid;
            return UMC_OK;
        }
        for (const TsElementaryStream& es : program.streams) {
            if (audio < 0 && IsAudioStreamType(es.streamType)) audio = es.pid;
            if (video < 0 && IsVideoStreamType(es.streamType)) video = es.pid;
        }
    }
    m_bUsePcr = 0;
    m_iPcrPid = audio >= 0 ? audio : video;
    return m_iPcrPid >= 0 ? UMC_OK : UMC_ERR_FAILED;
}

Status Mpeg2TsParser::GetSystemTime(StreamPacket& out, uint64_t limit) {
    if (!m_pDataReader) return UMC_ERR_NOT_INITIALIZED;
    if (m_iPcrPid < 0) {
        const Status status = FindTimePid(limit);
        if (status != UMC_OK) return status;
    }
    for (;;) {
        StreamPacket packet;
        int32_t offset = 0;
        Status status = FindNextPacketOfPid(m_iPcrPid, packet, offset, limit);
        if (status != UMC_OK) return status;
        double time = m_bUsePcr ? packet.dPTS : kTimeUnknown;
        if (!m_bUsePcr && (packet.uiFlags & StreamPacket::kPesStart) && offset < m_iPacketSize &&
            ParsePesStart(packet, offset) == UMC_OK)
            time = packet.dDTS >= 0 ? packet.dDTS : packet.dPTS;
        status = m_pDataReader->MovePosition(m_iPacketSize, PRIMARY_CHANNEL);
        if (time >= 0) {
            out = packet;
            out.dPTS = time;
            return status;
        }
        if (status != UMC_OK) return status;
    }
}

}  // namespace UMC
