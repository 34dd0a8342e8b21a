#include "Demuxer.h"

#include "FrameConstructorKinds.h"
#include "Mpeg2TsParser.h"

namespace UMC {

namespace {

uint32_t BigEndian32(const uint8_t* b) {
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

bool PeekByteIs(DataReader* reader, int32_t offset, uint8_t value) {
    uint8_t byte = 0;
    uint32_t length = 1;
    return reader->PeekData(&byte, &length, offset) == UMC_OK && length == 1 && byte == value;
}

bool IsPackCode(uint32_t code) { return code == 0x1BA || (code >= 0x1BC && code <= 0x1BF); }

// Elementary streams without a system layer: their assemblers see no PES packets.
bool IsPureStream(int32_t systemType) {
    switch (systemType) {
        case 0x1: case 0x10: case 0x100: case 0x1140: case SYSTEM_MPEG1_PS: case SYSTEM_MPEG2_PES:
        case SYSTEM_MPEG2_PS: case SYSTEM_MPEG2_TS: case SYSTEM_MPEG2_TS_192: return false;
        default: return true;
    }
}

std::unique_ptr<FrameConstructor> VideoAssembler(uint32_t type) {
    switch (type) {
        case MPEG2_TRACK_MPEG1V:
        case MPEG2_TRACK_MPEG2V: return std::make_unique<Mpeg2FrameConstructor>();
        case MPEG2_TRACK_MPEG4V: return std::make_unique<Mpeg4FrameConstructor>();
        case MPEG2_TRACK_H261: return std::make_unique<H261FrameConstructor>();
        case MPEG2_TRACK_H263: return std::make_unique<H263FrameConstructor>();
        case MPEG2_TRACK_H264: return std::make_unique<H264FrameConstructor>();
        default: return std::make_unique<PesFrameConstructor>();
    }
}

}  // namespace

Demuxer::~Demuxer() { Close(); }

int32_t Demuxer::DetectSystemType(DataReader* reader) {
    if (!reader) return SYSTEM_UNKNOWN;
    uint8_t head[8] = {};
    uint32_t length = sizeof(head);
    if (reader->PeekData(head, &length, 0) != UMC_OK || length != sizeof(head)) return SYSTEM_UNKNOWN;
    if (head[0] == 0x47) return SYSTEM_MPEG2_TS;
    const uint32_t code = BigEndian32(head);
    if (IsPackCode(code)) return SYSTEM_MPEG2_PS;
    if (code >= 0x1C0 && code <= 0x1EF) return SYSTEM_MPEG2_PES;
    if (code == 0x1B3) return SYSTEM_MPEG2_VIDEO;
    if (head[4] == 0x47 && PeekByteIs(reader, 196, 0x47)) return SYSTEM_MPEG2_TS_192;
    for (int32_t o = 0; o < 3072; ++o) {
        uint8_t word[4] = {};
        uint32_t n = 4;
        if (reader->PeekData(word, &n, o) != UMC_OK || n != 4) return SYSTEM_UNKNOWN;
        if (IsPackCode(BigEndian32(word))) return SYSTEM_MPEG2_PS;
        if (word[0] == 0x47 && PeekByteIs(reader, o + 188, 0x47) && PeekByteIs(reader, o + 376, 0x47))
            return SYSTEM_MPEG2_TS;
        if (PeekByteIs(reader, o + 192, 0x47) && PeekByteIs(reader, o + 384, 0x47)) return SYSTEM_MPEG2_TS_192;
    }
    return SYSTEM_UNKNOWN;
}

Status Demuxer::CreateParser(SplitterParams* params) {
    const int32_t systemType =
        (params->m_lFlags & kRawPesFlag) ? SYSTEM_MPEG2_TS : DetectSystemType(params->m_pDataReader);
    m_pParser.reset();
    // Program streams and WAVE have no parser here yet; they are refused like unknown data.
    if (systemType == SYSTEM_UNKNOWN || systemType == SYSTEM_MPEG1_PS || systemType == SYSTEM_MPEG2_PES ||
        systemType == SYSTEM_MPEG2_PS || systemType == SYSTEM_WAVE)
        return UMC_ERR_INVALID_STREAM;
    const bool transport = systemType >= SYSTEM_MPEG2_TS && systemType <= SYSTEM_MPEG2_TS_192B;
    std::unique_ptr<StreamParserParams> parserParams;
    if (transport) {
        m_pParser = std::make_unique<Mpeg2TsParser>();
        parserParams = std::make_unique<Mpeg2TsParserParams>();
    } else {
        m_pParser = std::make_unique<StreamParser>();
        parserParams = std::make_unique<StreamParserParams>();
    }
    parserParams->m_pDataReader = params->m_pDataReader;
    parserParams->m_SystemType = systemType;
    parserParams->m_iLive = m_bLive;
    return m_pParser->Init(parserParams.get());
}

Status Demuxer::Init(SplitterParams* params, StreamDescription*, bool live) {
    m_bLive = live ? 1 : 0;
    if (m_pParser) return UMC_ERR_FAILED;
    if (!params || !params->m_pDataReader) return UMC_ERR_NULL_PTR;
    if (const Status status = CreateParser(params); status != UMC_OK) {
        m_pParser.reset();
        return status;
    }
    m_pDataReader = params->m_pDataReader;
    m_bRawPes = (params->m_lFlags & kRawPesFlag) ? 1 : 0;
    m_Info.m_SystemType = static_cast<SystemStreamType>(m_pParser->GetSystemType());
    m_Info.m_dRate.store(1.0);
    m_Info.m_dDuration = -1.0;  // a live stream has none; files' estimation is not built yet
    m_Info.m_nOfTracks = 0;
    m_Info.m_splitter_flags = 0;
    m_Info.m_ppTrackInfo.clear();
    m_iCurTrack = -1;
    m_iMasterTrack = -1;
    m_iNextFirstFrameOrder = 0;
    m_bEndOfStream = m_bBufferFull = m_bRebuildTracks = 0;
    m_Packet.Alloc(16);
    return UMC_OK;
}

void Demuxer::DestroyAssemblers() {
    const uint32_t count = m_uiTracks.exchange(0);
    for (uint32_t i = 0; i < kMaxTracks; ++i) {
        m_pPublishedFC[i].store(nullptr);
        ReleaseHeldFrame(i);
        m_pFC[i].reset();
        m_pOutput[i].reset();
    }
    (void)count;
}

Status Demuxer::Close() {
    if (!m_pParser) return UMC_ERR_NOT_INITIALIZED;
    DestroyAssemblers();
    m_pParser->Close();
    m_pParser.reset();
    m_Info.m_ppTrackInfo.clear();
    m_Info.m_nOfTracks = 0;
    return UMC_OK;
}

FrameConstructor* Demuxer::Assembler(uint32_t track) const {
    if (track >= m_uiTracks.load(std::memory_order_acquire)) return nullptr;
    return m_pPublishedFC[track].load(std::memory_order_acquire);
}

Status Demuxer::CheckTrack(MediaData* data, uint32_t track) const {
    if (!data) return UMC_ERR_NULL_PTR;
    if (!Assembler(track) || !m_pParser) return UMC_ERR_FAILED;
    const Mpeg2TrackInfo* info = m_pParser->GetTrackInfo(track);
    if (!info || !info->m_isSelected.load()) return UMC_ERR_FAILED;
    return UMC_OK;
}

void Demuxer::DescribeFrame(const MediaData& frame, MediaData* out) {
    out->SetBufferPointer(frame.GetDataPointer(), frame.GetDataSize(), frame.GetKeepAlive());
    out->SetDataSize(frame.GetDataSize());
    double start = 0, end = 0;
    frame.GetTime(start, end);
    out->SetTime(start, end);
    out->SetDecodingTime(frame.GetDecodingTime());
    out->SetFrameType(frame.GetFrameType());
    const auto* from = KitCast<const SplMediaData>(&frame);
    if (auto* to = KitCast<SplMediaData>(out); to && from) to->SetAbsPos(from->GetAbsPos());
}

void Demuxer::DescribeAssembled(MediaData* out) const {
    // The bytes stay with the assembler's output side, which a player thread owns.
    out->SetBufferPointer(nullptr, 0);
    out->SetTime(m_Ready.pts);
    out->SetDecodingTime(m_Ready.dts);
    out->SetFrameType(m_Ready.type);
    if (auto* spl = KitCast<SplMediaData>(out)) spl->SetAbsPos(m_Ready.position);
}

void Demuxer::ReleaseHeldFrame(uint32_t track) {
    if (m_pFC[track] && m_bOutputHeld[track]) {
        m_pOutput[track]->SetDataSize(0);  // the whole frame is used up
        m_pFC[track]->UnLockOutputBuffer(m_pOutput[track].get());
    }
    m_bOutputHeld[track] = false;
}

Status Demuxer::GetNextData(MediaData* data, uint32_t track) {
    if (const Status status = CheckTrack(data, track); status != UMC_OK) return status;
    FrameConstructor* fc = Assembler(track);
    SplMediaData* record = m_pOutput[track].get();
    ReleaseHeldFrame(track);
    const Status status = fc->LockOutputBuffer(record);
    if (status != UMC_OK) return status;
    m_bOutputHeld[track] = true;
    DescribeFrame(*record, data);
    return UMC_OK;
}

Status Demuxer::CheckNextData(MediaData* data, uint32_t track) {
    if (const Status status = CheckTrack(data, track); status != UMC_OK) return status;
    FrameConstructor* fc = Assembler(track);
    ReleaseHeldFrame(track);
    const Status status = fc->LockOutputBuffer(data);
    if (status == UMC_OK) fc->UnLockOutputBuffer(data, OutputUnlock::Keep);
    return status;
}

Status Demuxer::CreateTrackConstructor(uint32_t track) {
    Mpeg2TrackInfo* info = m_pParser->GetTrackInfo(track);
    if (!info) return UMC_ERR_FAILED;
    std::unique_ptr<FrameConstructor> fc;
    size_t buffer = kOtherBuffer;
    bool master = false;
    const int32_t currentMaster = m_iMasterTrack.load();
    const auto masterType = [&] {
        const Mpeg2TrackInfo* m = currentMaster >= 0 ? m_pParser->GetTrackInfo(currentMaster) : nullptr;
        return m ? m->m_Type : 0u;
    };
    const int32_t systemType = m_pParser->GetSystemType();
    if (m_bRawPes) {
        fc = std::make_unique<PesFrameConstructor>();
        master = currentMaster < 0;
    } else if (info->m_Type & 0x0000FFFF) {
        fc = VideoAssembler(info->m_Type);
        buffer = kVideoBuffer;
        master = currentMaster < 0 || !(masterType() & 0x0000FFFF);
    } else if (info->m_Type & 0x0FFF0000) {
        if (systemType == SYSTEM_AVI || systemType == SYSTEM_MPEG1_AUDIO || systemType == SYSTEM_WAVE)
            fc = std::make_unique<PureAudioFrameConstructor>();
        else if (info->GetAudioInfo() && info->GetAudioInfo()->CodingType == AAC_MPEG4_STREAM)
            fc = std::make_unique<TimeStampedAudioFrameConstructor>();
        else
            fc = std::make_unique<BufferedAudioFrameConstructor>();
        master = currentMaster < 0;
    } else if (info->m_Type >= 0x40000000) {
        fc = std::make_unique<TimeStampedAudioFrameConstructor>();
    } else if (info->m_Type >= 0x10000000) {
        fc = std::make_unique<FrameConstructor>();
    } else {
        return UMC_OK;  // unknown kind: its packets are skipped
    }
    FrameConstructorParams params;
    params.m_prefInputBufferSize = buffer;
    params.m_numberOfFrames = kFrameSlots;
    params.m_uiTrackType = info->m_Type;
    if (const AudioStreamInfo* audio = info->GetAudioInfo()) params.m_iAudioStreamType = audio->CodingType;
    params.m_bStopAtFrame = true;
    params.m_bPureStream = IsPureStream(systemType);
    if (const Status status = fc->Init(&params); status != UMC_OK) return status;
    if (!m_pOutput[track]) m_pOutput[track] = std::make_unique<SplMediaData>();
    m_pOutput[track]->Close();
    m_pFC[track] = std::move(fc);
    m_pPublishedFC[track].store(m_pFC[track].get(), std::memory_order_release);
    if (track >= m_uiTracks.load()) m_uiTracks.store(track + 1, std::memory_order_release);
    if (master) m_iMasterTrack = static_cast<int32_t>(track);
    return UMC_OK;
}

int32_t Demuxer::DrainAssemblers() {
    for (uint32_t i = 0; i < m_uiTracks.load(); ++i) {
        FrameConstructor* fc = m_pFC[i].get();
        if (!fc) continue;
        fc->UnLockInputBuffer(nullptr, UMC_ERR_END_OF_STREAM);
        if (fc->TakeAssembledFrame(m_Ready, m_uiReadySize)) return static_cast<int32_t>(i);
    }
    return -1;
}

Status Demuxer::PullNextPacket(MediaData* data, uint32_t* track) {
    if (!m_pParser) return UMC_ERR_NOT_INITIALIZED;
    if (m_bEndOfStream) return UMC_ERR_END_OF_STREAM;
    if (!data || !track) return UMC_ERR_NULL_PTR;
    if (m_bRebuildTracks) {
        for (uint32_t i = 0; i < m_uiTracks.load(); ++i)
            if (Mpeg2TrackInfo* info = m_pParser->GetTrackInfo(i)) info->m_iFirstFrameOrder = -1;
        DestroyAssemblers();
        m_bRebuildTracks = 0;
    }
    int32_t ready = -1;
    Status status = UMC_OK;
    // Frames already completed by the last payload are reported one a pull before more is fed.
    if (m_iCurTrack >= 0 && m_pFC[m_iCurTrack] && m_pFC[m_iCurTrack]->TakeAssembledFrame(m_Ready, m_uiReadySize))
        ready = m_iCurTrack;
    m_iCurTrack = -1;
    while (ready < 0) {
        uint32_t t = 0;
        status = m_pParser->CheckNextData(&m_Packet, &t);
        if (status != UMC_OK) break;
        m_iCurTrack = static_cast<int32_t>(t);
        if (!m_pFC[t]) {
            if (const Status created = CreateTrackConstructor(t); created != UMC_OK) return created;
        }
        Mpeg2TrackInfo* info = m_pParser->GetTrackInfo(t);
        FrameConstructor* fc = m_pFC[t].get();
        if (!fc || (!info->m_isSelected.load() && info->m_iFirstFrameOrder >= 0)) {
            if (const Status skipped = m_pParser->MoveToNextHeader(); skipped != UMC_OK) return skipped;
            continue;
        }
        SplMediaData in;
        if (const Status locked = fc->LockInputBuffer(&in); locked != UMC_OK) {
            m_bBufferFull = 1;  // the packet stays described and is fed on the next pull
            return locked;
        }
        m_bBufferFull = 0;
        if (const Status read = m_pParser->GetNextData(&in, &t); read != UMC_OK) {
            in.SetDataSize(0);
            fc->UnLockInputBuffer(&in);
            return read;
        }
        // The packet's description (PES start, times, position) goes with its payload.
        in.m_uiFlags = m_Packet.m_uiFlags;
        in.SetAbsPos(m_Packet.GetAbsPos());
        double pts = 0, dts = 0;
        m_Packet.GetTime(pts, dts);  // the parser gives the DTS as the end time
        in.SetTime(pts);
        in.SetDecodingTime(dts);
        fc->UnLockInputBuffer(&in);
        if (fc->TakeAssembledFrame(m_Ready, m_uiReadySize)) ready = static_cast<int32_t>(t);
    }
    if (ready < 0 && status == UMC_STRUCTURE_CHANGED) {
        for (uint32_t i = 0; i < m_uiTracks.load(); ++i)
            if (m_pFC[i]) m_pFC[i]->UnLockInputBuffer(nullptr, UMC_ERR_END_OF_STREAM);
        m_iCurTrack = -1;
        m_iMasterTrack = -1;
        m_bRebuildTracks = 1;
        return status;
    }
    if (ready < 0 && status == UMC_ERR_END_OF_STREAM) {
        ready = DrainAssemblers();
        if (ready < 0) {
            m_bEndOfStream = 1;
            return UMC_ERR_END_OF_STREAM;
        }
        m_iCurTrack = ready;
    }
    if (ready < 0) return status;
    Mpeg2TrackInfo* info = m_pParser->GetTrackInfo(ready);
    if (info->m_iFirstFrameOrder < 0) info->m_iFirstFrameOrder = m_iNextFirstFrameOrder++;
    *track = static_cast<uint32_t>(ready);
    DescribeAssembled(data);
    return UMC_OK;
}

Status Demuxer::EnableTrack(uint32_t track, int32_t state) {
    FrameConstructor* fc = Assembler(track);
    if (!fc) return UMC_ERR_FAILED;
    Mpeg2TrackInfo* info = m_pParser->GetTrackInfo(track);
    if (state && !info->m_isSelected.load()) fc->Reset();
    info->m_isSelected.store(state);
    const int32_t master = m_iMasterTrack.load();
    if (master >= 0 && m_pParser->GetTrackInfo(master)->m_isSelected.load()) return UMC_OK;
    SelectMasterTrack();
    return UMC_OK;
}

void Demuxer::SelectMasterTrack() {
    int32_t video = -1, audio = -1, other = -1;
    for (uint32_t i = 0; i < m_uiTracks.load(); ++i) {
        const Mpeg2TrackInfo* info = m_pParser->GetTrackInfo(i);
        if (!m_pFC[i] || !info || !info->m_isSelected.load()) continue;
        if ((info->m_Type & 0x0FFF0000) && audio < 0) audio = int32_t(i);
        else if ((info->m_Type & 0x0000FFFF) && video < 0) video = int32_t(i);
        else if (info->m_Type > 0x0FFFFFFF && other < 0) other = int32_t(i);
    }
    m_iMasterTrack = video >= 0 ? video : audio >= 0 ? audio : other;
}

Status Demuxer::SetInvalidBreak(int32_t on) {
    m_bInvalidBreak.store(static_cast<uint8_t>(on) != 0);
    if (!m_pParser) return UMC_ERR_FAILED;
    return m_pParser->SetInvalidBreak(on);
}

Status Demuxer::GetInfo(SplitterInfo** out) {
    if (!out) return UMC_ERR_NULL_PTR;
    if (!m_pParser) return UMC_ERR_NOT_INITIALIZED;
    m_Info.m_SystemType = static_cast<SystemStreamType>(m_pParser->GetSystemType());
    m_Info.m_splitter_flags = 0;
    const uint32_t count = m_uiTracks.load(std::memory_order_acquire);
    m_Info.m_ppTrackInfo.clear();
    for (uint32_t i = 0; i < count; ++i) {
        auto copy = std::make_unique<TrackInfo>();
        if (const Mpeg2TrackInfo* info = m_pParser->GetTrackInfo(i)) {
            copy->m_Type = info->m_Type;
            copy->m_PID = info->m_PID;
            copy->m_StreamInfo = info->m_StreamInfo;
            // A live track counts as chosen only once it has delivered a frame: the player must
            // not pick one that is still undecided and may never deliver.
            const bool decided = !m_bLive || info->m_iFirstFrameOrder >= 0;
            copy->m_isSelected.store(decided && Assembler(i) ? info->m_isSelected.load() : 0);
        }
        m_Info.m_ppTrackInfo.push_back(std::move(copy));
    }
    m_Info.m_nOfTracks = count;
    *out = &m_Info;
    return UMC_OK;
}

}  // namespace UMC
