/*
 * Drives a StreamParser chosen by system type and creates one frame assembler per track when that
 * track's first packet appears. Each packet is first described by the parser, then its payload is
 * fed with that description into its track's assembler, and completed frames are reported one per
 * pull. Assembler pointers and the track count are published to player threads through atomics,
 * and the track table in m_Info is guarded by m_InfoLock. Init must come before any pull, and
 * Close destroys the assemblers before the parser. A structure change only sets a flag, and the
 * next pull destroys every assembler so that tracks are rebuilt from the new program.
 */
#include "Demuxer.h"

#include <algorithm>
#include <optional>

#include "FrameConstructorKinds.h"
#include "Mpeg2PsParser.h"
#include "Mpeg2TsParser.h"
#include "TrackFormatProbe.h"
#include "TrackRules.h"

namespace UMC {

namespace {

// Elementary streams without a system layer: their assemblers see no PES packets.
bool IsPureStream(int32_t systemType) {
    // Only the types listed here have a system layer; any other value counts as a pure elementary
    // stream.
    switch (systemType) {
        case 0x1:
        case 0x10:
        case 0x100:
        case 0x1140:
        case SYSTEM_MPEG1_PS:
        case SYSTEM_MPEG2_PES:
        case SYSTEM_MPEG2_PS:
        case SYSTEM_MPEG2_TS:
        case SYSTEM_MPEG2_TS_192:
            return false;
        default:
            return true;
    }
}

// Video types without an assembler of their own fall back to the PES assembler.
std::unique_ptr<FrameConstructor> VideoAssembler(uint32_t type) {
    switch (type) {
        case MPEG2_TRACK_MPEG1V:
        case MPEG2_TRACK_MPEG2V:
            return std::make_unique<Mpeg2FrameConstructor>();
        case MPEG2_TRACK_MPEG4V:
            return std::make_unique<Mpeg4FrameConstructor>();
        case MPEG2_TRACK_H261:
            return std::make_unique<H261FrameConstructor>();
        case MPEG2_TRACK_H263:
            return std::make_unique<H263FrameConstructor>();
        case MPEG2_TRACK_H264:
            return std::make_unique<H264FrameConstructor>();
        default:
            return std::make_unique<PesFrameConstructor>();
    }
}

}  // namespace

Demuxer::~Demuxer() { Close(); }

Status Demuxer::CreateParser(SplitterParams* params) {
    // The raw PES flag forces the transport type without probing the reader.
    const int32_t systemType =
        (params->m_lFlags & kRawPesFlag) ? SYSTEM_MPEG2_TS : DetectSystemType(params->m_pDataReader);
    // The old parser is dropped first, so a refused stream leaves no parser behind.
    m_pParser.reset();
    // WAVE has no parser here; it is refused like unknown data.
    if (systemType == SYSTEM_UNKNOWN || systemType == SYSTEM_WAVE) return UMC_ERR_INVALID_STREAM;
    // Every type from SYSTEM_MPEG2_TS through SYSTEM_MPEG2_TS_192B counts as transport.
    const bool transport = systemType >= SYSTEM_MPEG2_TS && systemType <= SYSTEM_MPEG2_TS_192B;
    const bool program =
        systemType == SYSTEM_MPEG1_PS || systemType == SYSTEM_MPEG2_PES || systemType == SYSTEM_MPEG2_PS;
    std::unique_ptr<StreamParserParams> parserParams;
    if (transport) {
        m_pParser = std::make_unique<Mpeg2TsParser>();
        auto tsParams = std::make_unique<Mpeg2TsParserParams>();
        // Someone who listens for a new program structure wants the parser to look for one.
        const auto* own = KitCast<const DemuxerParams>(params);
        // Watching is turned on only by DemuxerParams that carry a structure-change listener.
        m_bWatchStructure = own && own->m_pStructureChange ? 1 : 0;
        tsParams->m_bDetectPSChanges = m_bWatchStructure;
        parserParams = std::move(tsParams);
    } else if (program) {
        m_pParser = std::make_unique<Mpeg2PsParser>();
        parserParams = std::make_unique<StreamParserParams>();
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
    // This is set before CreateParser runs, because CreateParser passes it into the parser's
    // params.
    m_bLive = live ? 1 : 0;
    // A second Init without a Close in between is refused.
    if (m_pParser) return UMC_ERR_FAILED;
    if (!params || !params->m_pDataReader) return UMC_ERR_NULL_PTR;
    if (const Status status = CreateParser(params); status != UMC_OK) {
        m_pParser.reset();
        return status;
    }
    m_pDataReader = params->m_pDataReader;
    m_bRawPes = (params->m_lFlags & kRawPesFlag) ? 1 : 0;
    m_uiSourceSize = m_pParser->GetSize();
    m_Span = TimeSpan{};
    m_CheckPoints.Reset(nullptr);
    // A size of 0 skips both the duration estimate and time correction, and so does raw PES.
    if (m_uiSourceSize != 0 && !m_bRawPes) {
        m_CheckPoints.Reset(m_pParser.get());
        // A live stream has no duration: its size is only what has arrived so far.
        if (!m_bLive) {
            EstimateDuration(m_CheckPoints, m_Span);
            // A negative duration means the estimate failed, and time correction is turned off
            // again.
            if (m_Span.duration < 0) m_CheckPoints.Reset(nullptr);
        }
    }
    {
        std::lock_guard guard(m_InfoLock);
        m_Info.m_SystemType = static_cast<SystemStreamType>(m_pParser->GetSystemType());
        m_Info.m_dRate.store(1.0);
        m_Info.m_dDuration = -1.0;
        m_Info.m_nOfTracks = 0;
        m_Info.m_splitter_flags = 0;
        m_Info.m_ppTrackInfo.clear();
        // All kMaxTracks entries are made up front so that GetInfo can fill entries in place and
        // never moves one.
        for (uint32_t i = 0; i < kMaxTracks; ++i)
            m_Info.m_ppTrackInfo.push_back(std::make_unique<Mpeg2TrackInfo>());
        // With this at zero, the next GetInfo copies every track's description in full.
        m_uiInfoFilled = 0;
    }
    m_dRate = 1.0;
    m_iCurTrack = -1;
    m_iMasterTrack = -1;
    m_iNextFirstFrameOrder = 0;
    m_dSkipHint = -1.0;
    m_uiSkipStep = 1;
    m_uiMasterFrames = 0;
    m_uiMasterBytes = 0;
    m_bEndOfStream = 0;
    m_uFedPosition = 0;
    m_bBufferFull = 0;
    m_bRebuildTracks = 0;
    m_bLiveCompleted = 0;
    m_Packet.Alloc(16);
    return UMC_OK;
}

void Demuxer::DestroyAssemblers() {
    // The count is cleared first, so Assembler on another thread sees no tracks before any pointer
    // goes away.
    const uint32_t count = m_uiTracks.exchange(0);
    for (uint32_t i = 0; i < kMaxTracks; ++i) {
        // The published pointer is cleared before the owned assembler is destroyed. A held frame
        // is unlocked while its assembler still exists.
        m_pPublishedFC[i].store(nullptr);
        ReleaseHeldFrame(i);
        m_pFC[i].reset();
        m_pOutput[i].reset();
        m_bStarving[i].store(false);
    }
    (void)count;
}

Status Demuxer::Close() {
    if (!m_pParser) return UMC_ERR_NOT_INITIALIZED;
    DestroyAssemblers();
    m_CheckPoints.Reset(nullptr);
    // The parser closes only after the assemblers that were fed from it are gone.
    m_pParser->Close();
    m_pParser.reset();
    std::lock_guard guard(m_InfoLock);
    m_Info.m_ppTrackInfo.clear();
    m_Info.m_nOfTracks = 0;
    m_uiInfoFilled = 0;
    return UMC_OK;
}

FrameConstructor* Demuxer::Assembler(uint32_t track) const {
    // The acquire loads pair with the release stores in CreateTrackConstructor.
    if (track >= m_uiTracks.load(std::memory_order_acquire)) return nullptr;
    return m_pPublishedFC[track].load(std::memory_order_acquire);
}

uint64_t Demuxer::GetQueuedBytes(uint32_t track) {
    FrameConstructor* fc = Assembler(track);
    if (!fc) return 0;
    // What waits is counted in stream bytes, as the reader's ring counts it: from where the track's
    // oldest waiting frame began to the packet fed last (the reader itself is the demuxing
    // thread's). The other tracks' packets and the padding read between belong to the same stretch
    // of the stream; a frame's own payload alone would make a padded transport stream look almost
    // empty.
    const std::optional<uint64_t> oldest = fc->GetOldestPosition();
    if (!oldest) return 0;
    const uint64_t read = m_uFedPosition.load(std::memory_order_relaxed);
    // For example, with the oldest frame at 1000 and the last fed packet at 5000, this returns
    // 4000. If the fed position is not past the oldest frame, the assembler's own byte count is
    // used instead.
    return read > *oldest ? read - *oldest : fc->GetQueuedBytes();
}

size_t Demuxer::GetQueuedFrames(uint32_t track) {
    FrameConstructor* fc = Assembler(track);
    return fc ? fc->GetQueuedFrames() : 0;
}

Status Demuxer::CheckTrack(MediaData* data, uint32_t track) const {
    if (!data) return UMC_ERR_NULL_PTR;
    // A track needs both a published assembler and the parser's selection.
    if (!Assembler(track) || !m_pParser) return UMC_ERR_FAILED;
    const Mpeg2TrackInfo* info = m_pParser->GetTrackInfo(track);
    if (!info || !info->m_isSelected.load()) return UMC_ERR_FAILED;
    return UMC_OK;
}

void Demuxer::DescribeFrame(const MediaData& frame, MediaData* out) {
    // The output borrows the frame's bytes and keeps its keep-alive. The absolute position is
    // copied only when both sides are SplMediaData.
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
    // A frame is unlocked only if one was locked; the size of 0 before the unlock marks the whole
    // frame as consumed.
    if (m_pFC[track] && m_bOutputHeld[track]) {
        m_pOutput[track]->SetDataSize(0);  // the whole frame is used up
        m_pFC[track]->UnLockOutputBuffer(m_pOutput[track].get());
    }
    // The flag is cleared even when the assembler no longer exists.
    m_bOutputHeld[track] = false;
}

Status Demuxer::GetNextData(MediaData* data, uint32_t track) {
    if (const Status status = CheckTrack(data, track); status != UMC_OK) return status;
    const Status status = TakeFrame(data, track);
    // A track that found no frame is marked as starving, which lets FeedPacket push other tracks
    // past their queue limit.
    m_bStarving[track].store(status == UMC_ERR_NOT_ENOUGH_DATA, std::memory_order_relaxed);
    return status;
}

bool Demuxer::OtherTrackStarves(uint32_t track) const {
    for (uint32_t i = 0; i < m_uiTracks.load(); ++i) {
        // Only starving tracks that are selected count.
        if (i == track || !m_bStarving[i].load(std::memory_order_relaxed)) continue;
        const Mpeg2TrackInfo* info = m_pParser->GetTrackInfo(i);
        if (info && info->m_isSelected.load()) return true;
    }
    return false;
}

Status Demuxer::TakeFrame(MediaData* data, uint32_t track) {
    FrameConstructor* fc = Assembler(track);
    SplMediaData* record = m_pOutput[track].get();
    if (!fc || !record) return UMC_ERR_FAILED;
    // The previous frame is released before the next is locked, so each track holds at most one
    // frame. That frame stays locked until the next TakeFrame, CheckNextData or DestroyAssemblers.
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
    // This peeks at the frame: unlocking with Keep leaves it queued for the next take. Any frame
    // held for the track is still released first.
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
    // Gives the type of the current master track, or 0 when there is none.
    const auto masterType = [&] {
        const Mpeg2TrackInfo* m = currentMaster >= 0 ? m_pParser->GetTrackInfo(currentMaster) : nullptr;
        return m ? m->m_Type : 0u;
    };
    const int32_t systemType = m_pParser->GetSystemType();
    // With raw PES, every track gets the PES assembler and the first one becomes master.
    if (m_bRawPes) {
        fc = std::make_unique<PesFrameConstructor>();
        master = currentMaster < 0;
    } else if (IsVideoTrack(info->m_Type)) {
        fc = VideoAssembler(info->m_Type);
        buffer = kVideoBuffer;
        // A video track takes over as master from a master that is not video, so the first video
        // track wins over earlier audio.
        master = currentMaster < 0 || !IsVideoTrack(masterType());
    } else if (IsAudioTrack(info->m_Type)) {
        // The pure audio containers get the pure-audio assembler, AAC in MPEG-4 gets the
        // time-stamped one, and other audio gets the buffered one.
        if (systemType == SYSTEM_AVI || systemType == SYSTEM_MPEG1_AUDIO || systemType == SYSTEM_WAVE)
            fc = std::make_unique<PureAudioFrameConstructor>();
        else if (info->GetAudioInfo() && info->GetAudioInfo()->CodingType == AAC_MPEG4_STREAM)
            fc = std::make_unique<TimeStampedAudioFrameConstructor>();
        else
            fc = std::make_unique<BufferedAudioFrameConstructor>();
        master = currentMaster < 0;
    } else if (info->m_Type >= MPEG2_TRACK_TELETEXT) {
        fc = std::make_unique<TimeStampedAudioFrameConstructor>();
    } else if (info->m_Type >= MPEG2_TRACK_SUB_PICTURE) {
        fc = std::make_unique<FrameConstructor>();
    } else {
        // This returns OK with no assembler, and PullNextPacket then skips every packet of this
        // track.
        return UMC_OK;  // unknown kind: its packets are skipped
    }
    FrameConstructorParams params;
    // Both the preferred buffer size and the input room are capped by m_assemblerLimit.
    params.m_prefInputBufferSize = std::min(buffer, m_assemblerLimit);
    params.m_inputRoom = std::min(FrameConstructor::kInputRoom, m_assemblerLimit);
    params.m_numberOfFrames = kFrameSlots;
    params.m_uiTrackType = info->m_Type;
    if (const AudioStreamInfo* audio = info->GetAudioInfo()) params.m_iAudioStreamType = audio->CodingType;
    params.m_bStopAtFrame = true;
    params.m_bPureStream = IsPureStream(systemType);
    if (const Status status = fc->Init(&params); status != UMC_OK) return status;
    // The output record is kept across re-creation, and Close drops whatever it last described.
    if (!m_pOutput[track]) m_pOutput[track] = std::make_unique<SplMediaData>();
    m_pOutput[track]->Close();
    m_pFC[track] = std::move(fc);
    // The pointer is stored before the count is raised, so a reader that sees the raised count
    // also finds this pointer.
    m_pPublishedFC[track].store(m_pFC[track].get(), std::memory_order_release);
    // The count also covers tracks the parser knows that have no assembler yet. For example, track
    // 2 of 5 gives a count of 5, and Assembler returns null for the tracks still missing one. The
    // count only grows here.
    const uint32_t count = std::max(track + 1, m_pParser->GetNumberOfTracks());
    if (count > m_uiTracks.load()) m_uiTracks.store(count, std::memory_order_release);
    if (master) m_iMasterTrack = static_cast<int32_t>(track);
    return UMC_OK;
}

int32_t Demuxer::DrainAssemblers() {
    for (uint32_t i = 0; i < m_uiTracks.load(); ++i) {
        FrameConstructor* fc = m_pFC[i].get();
        if (!fc) continue;
        // Each assembler is told about the end of the stream, and the first track in index order
        // that yields a frame is returned.
        fc->UnLockInputBuffer(nullptr, UMC_ERR_END_OF_STREAM);
        if (fc->TakeAssembledFrame(m_Ready, m_uiReadySize)) return static_cast<int32_t>(i);
    }
    return -1;
}

int32_t Demuxer::TakeCompletedFrame() {
    // Collects frames that assemblers completed without new input, lowest track first.
    for (uint32_t i = 0; i < m_uiTracks.load(); ++i)
        if (m_pFC[i] && m_pFC[i]->TakeAssembledFrame(m_Ready, m_uiReadySize)) return static_cast<int32_t>(i);
    return -1;
}

void Demuxer::CompleteLiveFrames() {
    if (!m_bLive) return;
    for (uint32_t i = 0; i < m_uiTracks.load(); ++i)
        if (m_pFC[i]) m_pFC[i]->CompleteHeldFrame();
    // Following pulls collect the completed frames through TakeCompletedFrame until none are left.
    m_bLiveCompleted = 1;
}

Status Demuxer::PullNextPacket(MediaData* data, uint32_t* track) {
    if (!m_pParser) return UMC_ERR_NOT_INITIALIZED;
    if (m_bEndOfStream) return UMC_ERR_END_OF_STREAM;
    if (!data || !track) return UMC_ERR_NULL_PTR;
    if (m_bRebuildTracks) {
        m_bLiveCompleted = 0;
        for (uint32_t i = 0; i < m_uiTracks.load(); ++i)
            if (Mpeg2TrackInfo* info = m_pParser->GetTrackInfo(i)) info->m_iFirstFrameOrder = -1;
        DestroyAssemblers();
        m_bRebuildTracks = 0;
        std::lock_guard guard(m_InfoLock);
        m_uiInfoFilled = 0;  // the parser's tracks are new
    }
    if (m_dRate < 0) return PullNextPacketReverse(data, track);
    int32_t ready = -1;
    Status status = UMC_OK;
    // Frames already completed by the last payload are reported one a pull before more is fed.
    if (m_iCurTrack >= 0 && m_pFC[m_iCurTrack] &&
        m_pFC[m_iCurTrack]->TakeAssembledFrame(m_Ready, m_uiReadySize))
        ready = m_iCurTrack;
    // Once no completed frame is left, the flag is cleared so that later pulls read from the
    // parser.
    if (ready < 0 && m_bLiveCompleted && (ready = TakeCompletedFrame()) < 0) m_bLiveCompleted = 0;
    m_iCurTrack = -1;
    while (ready < 0) {
        uint32_t t = 0;
        // This describes the next packet into m_Packet without consuming it; FeedPacket then reads
        // the payload.
        status = m_pParser->CheckNextData(&m_Packet, &t);
        if (status != UMC_OK) break;
        m_iCurTrack = static_cast<int32_t>(t);
        if (!m_pFC[t]) {
            // The assembler is created at the track's first packet; unknown kinds leave none and
            // fall into the skip below.
            if (const Status created = CreateTrackConstructor(t); created != UMC_OK) return created;
        }
        Mpeg2TrackInfo* info = m_pParser->GetTrackInfo(t);
        FrameConstructor* fc = m_pFC[t].get();
        // A deselected track that has not delivered a frame yet is still fed: the player has not
        // seen it. Above normal speed only the master track is read.
        if (!fc || (!info->m_isSelected.load() && info->m_iFirstFrameOrder >= 0) ||
            (m_dRate > 1.0 && int32_t(t) != m_iMasterTrack.load())) {
            // A skipped packet is stepped over by moving the parser past its header.
            if (const Status skipped = m_pParser->MoveToNextHeader(); skipped != UMC_OK) return skipped;
            continue;
        }
        if (const Status fed = FeedPacket(*fc, t); fed != UMC_OK) {
            // A full assembler names its track, so the caller can drain it. The packet stays
            // described and is fed on the next pull.
            if (fed == UMC_ERR_NOT_ENOUGH_BUFFER) *track = t;
            if (fed != UMC_STRUCTURE_CHANGED) return fed;
            status = fed;
            // Breaking out with no frame ready always leads to the structure-change handling
            // below.
            break;
        }
        if (fc->TakeAssembledFrame(m_Ready, m_uiReadySize)) {
            ready = static_cast<int32_t>(t);
            // Frames of the master track are counted for SkipAhead.
            if (ready == m_iMasterTrack.load()) CountMasterFrame();
        }
    }
    if (ready < 0 && status == UMC_STRUCTURE_CHANGED) {
        // Every assembler is told about the end of the stream and the master is cleared. The
        // assemblers themselves are destroyed on the next pull, through m_bRebuildTracks.
        for (uint32_t i = 0; i < m_uiTracks.load(); ++i)
            if (m_pFC[i]) m_pFC[i]->UnLockInputBuffer(nullptr, UMC_ERR_END_OF_STREAM);
        m_iCurTrack = -1;
        m_iMasterTrack = -1;
        m_bRebuildTracks = 1;
        return status;
    }
    if (ready < 0 && status == UMC_ERR_END_OF_STREAM) {
        // After the parser ends, the frames left in the assemblers are reported one per pull. When
        // none remain, m_bEndOfStream makes every later pull return end of stream at once.
        ready = DrainAssemblers();
        if (ready < 0) {
            m_bEndOfStream = 1;
            return UMC_ERR_END_OF_STREAM;
        }
        // The next pull tries this track first.
        m_iCurTrack = ready;
    }
    if (ready < 0) return status;
    if (m_dRate > kFastForwardRate) SkipAhead();
    Mpeg2TrackInfo* info = m_pParser->GetTrackInfo(ready);
    // Orders are numbered 0, 1, 2 and so on, in the order each track's first frame is reported.
    if (info->m_iFirstFrameOrder < 0) info->m_iFirstFrameOrder = m_iNextFirstFrameOrder++;
    *track = static_cast<uint32_t>(ready);
    // Only the description is given here; the bytes come from TakeFrame, as ReadNextFrame does.
    DescribeAssembled(data);
    return UMC_OK;
}

Status Demuxer::EnableTrack(uint32_t track, int32_t state) {
    FrameConstructor* fc = Assembler(track);
    if (!fc) return UMC_ERR_FAILED;
    Mpeg2TrackInfo* info = m_pParser->GetTrackInfo(track);
    // Selecting a deselected track resets its assembler, so it starts without stale data.
    if (state && !info->m_isSelected.load()) fc->Reset();
    info->m_isSelected.store(state);
    const int32_t master = m_iMasterTrack.load();
    // A master that is still selected is kept; otherwise a new one is chosen.
    if (master >= 0 && m_pParser->GetTrackInfo(master)->m_isSelected.load()) return UMC_OK;
    SelectMasterTrack();
    return UMC_OK;
}

void Demuxer::SelectMasterTrack() {
    // Prefers the first selected video track, then the first audio track, then the first other
    // track above TRACK_ANY, and gives -1 if none is selected.
    int32_t video = -1, audio = -1, other = -1;
    for (uint32_t i = 0; i < m_uiTracks.load(); ++i) {
        const Mpeg2TrackInfo* info = m_pParser->GetTrackInfo(i);
        // The published table: the player's thread may call this while the demuxing thread adds.
        if (!Assembler(i) || !info || !info->m_isSelected.load()) continue;
        if (IsAudioTrack(info->m_Type) && audio < 0)
            audio = int32_t(i);
        else if (IsVideoTrack(info->m_Type) && video < 0)
            video = int32_t(i);
        else if (info->m_Type > TRACK_ANY && other < 0)
            other = int32_t(i);
    }
    m_iMasterTrack = video >= 0 ? video : audio >= 0 ? audio : other;
}

Status Demuxer::SetInvalidBreak(int32_t on) {
    // The flag is stored before the parser check, so it is kept even when there is no parser.
    m_bInvalidBreak.store(static_cast<uint8_t>(on) != 0);
    if (!m_pParser) return UMC_ERR_FAILED;
    return m_pParser->SetInvalidBreak(on);
}

Status Demuxer::FeedPacket(FrameConstructor& fc, uint32_t track) {
    SplMediaData in;
    Status locked = fc.LockInputBuffer(&in);
    // Another selected track that is starving lets this full track lock input past its queue, so a
    // full track cannot stall the starving one.
    if (locked == UMC_ERR_NOT_ENOUGH_BUFFER && OtherTrackStarves(track))
        locked = fc.LockInputBeyondQueue(&in);
    if (locked != UMC_OK) {
        m_bBufferFull = 1;  // the packet stays described and is fed on the next pull
        return locked;
    }
    m_bBufferFull = 0;
    if (const Status read = m_pParser->GetNextData(&in, &track); read != UMC_OK) {
        // A failed read unlocks with size 0, so the buffer goes back unused.
        in.SetDataSize(0);
        fc.UnLockInputBuffer(&in);
        return read;
    }
    // A watched live stream with pictures of another size is a new structure: the pipeline built
    // for the old size is to be built anew from this packet's program on.
    if (m_bWatchStructure && PictureSizeChanges(track, in)) {
        // The payload is discarded, and the packet's program starts the rebuilt pipeline.
        in.SetDataSize(0);
        fc.UnLockInputBuffer(&in);
        return UMC_STRUCTURE_CHANGED;
    }
    DescribeTrack(track, in);
    // The packet's description (PES start, times, position) goes with its payload.
    in.m_uiFlags = m_Packet.m_uiFlags;
    in.SetAbsPos(m_Packet.GetAbsPos());
    // GetQueuedBytes measures from this position.
    m_uFedPosition.store(m_Packet.GetAbsPos(), std::memory_order_relaxed);
    double pts = 0, dts = 0;
    m_Packet.GetTime(pts, dts);  // the parser gives the DTS as the end time
    in.SetTime(pts);
    in.SetDecodingTime(dts);
    fc.UnLockInputBuffer(&in);
    return UMC_OK;
}

// Only fills in what is missing: audio without a sampling rate, or video without a width or
// height. The copy is described outside the lock and written back under it, so GetInfo never sees
// it half done. A failed description leaves the info unchanged, and the next packet tries again.
void Demuxer::DescribeTrack(uint32_t track, const MediaData& payload) {
    Mpeg2TrackInfo* info = m_pParser->GetTrackInfo(track);
    if (!info || !payload.GetDataPointer()) return;
    const std::span<const uint8_t> bytes(payload.GetDataPointer(), payload.GetDataSize());
    if (AudioStreamInfo* audio = info->GetAudioInfo(); audio && audio->SamplesPerSec <= 0) {
        AudioStreamInfo described = *audio;
        if (!DescribeAudioFromPayload(bytes, described)) return;
        std::lock_guard guard(m_InfoLock);
        *audio = described;
    } else if (VideoStreamInfo* video = info->GetVideoInfo();
               video && (video->Width <= 0 || video->Height <= 0)) {
        VideoStreamInfo described = *video;
        if (!DescribeVideoFromPayload(bytes, described)) return;
        std::lock_guard guard(m_InfoLock);
        *video = described;
    }
}

bool Demuxer::PictureSizeChanges(uint32_t track, const MediaData& payload) {
    const Mpeg2TrackInfo* info = m_pParser->GetTrackInfo(track);
    if (!info || !payload.GetDataPointer()) return false;
    // Only video tracks can announce a new picture size.
    const auto* video = std::get_if<VideoStreamInfo>(&info->m_StreamInfo);
    if (!video) return false;
    VideoStreamInfo described;
    {
        std::lock_guard guard(m_InfoLock);
        // The description is copied under the lock, and the payload is then compared against the
        // copy outside it.
        described = *video;
    }
    return AnnouncesOtherPictureSize({payload.GetDataPointer(), payload.GetDataSize()}, described);
}

uint64_t Demuxer::ChangeStart() const {
    // Without a parser, the start of the change is unknown.
    return m_pParser ? m_pParser->GetProgramTablesPosition() : StructureChange::kUnknownStart;
}

Status Demuxer::ReadNextFrame(MediaData* data, uint32_t* track) {
    const Status status = PullNextPacket(data, track);
    if (status != UMC_OK) return status;
    // Pulls one frame's description, then locks that track's frame for the caller.
    return TakeFrame(data, *track);
}

Status Demuxer::GetInfo(SplitterInfo** out) {
    if (!out) return UMC_ERR_NULL_PTR;
    if (!m_pParser) return UMC_ERR_NOT_INITIALIZED;
    std::lock_guard guard(m_InfoLock);
    m_Info.m_dRate.store(m_dRate);
    // The duration is computed once for files; a live stream keeps -1.
    if (m_Info.m_dDuration < 0 && !m_bLive) m_Info.m_dDuration = GetDuration();
    int32_t systemType = m_pParser->GetSystemType();
    const Mpeg2TrackInfo* first = m_pParser->GetTrackInfo(0);
    // A pure stream whose first track is MPEG-1 video is reported as SYSTEM_MPEG1_VIDEO.
    if (IsPureStream(systemType) && first && first->m_Type == MPEG2_TRACK_MPEG1V)
        systemType = SYSTEM_MPEG1_VIDEO;
    m_Info.m_SystemType = static_cast<SystemStreamType>(systemType);
    m_Info.m_splitter_flags = 0;
    const uint32_t count = m_uiTracks.load(std::memory_order_acquire);
    for (uint32_t i = 0; i < count; ++i) {
        const Mpeg2TrackInfo* from = m_pParser->GetTrackInfo(i);
        if (!from) continue;
        auto& entry = static_cast<Mpeg2TrackInfo&>(*m_Info.m_ppTrackInfo[i]);
        // A track's description never changes once the parser published it; only the selection
        // and the first-frame order move. Entries stay where they are, so a pointer a reader took
        // from an earlier call stays valid.
        if (i >= m_uiInfoFilled) {
            // The first call for an entry copies its whole description.
            entry.m_Type = from->m_Type;
            entry.m_PID = from->m_PID;
            entry.m_StreamInfo = from->m_StreamInfo;
            entry.m_ProgramNum = from->m_ProgramNum;
            entry.m_Teletext = from->m_Teletext;
        } else if (entry.m_iFirstFrameOrder.load() < 0 ||
                   (entry.GetVideoInfo() && AwaitsSequenceHeader(*entry.GetVideoInfo()))) {
            // The format is read from the track's first headers, while its frames are still
            // unseen by the player (pictures before the first sequence header are never shown:
            // the threaded demuxer drops them).
            entry.m_StreamInfo = from->m_StreamInfo;
        }
        // Every track's duration follows the file's duration.
        if (VideoStreamInfo* video = entry.GetVideoInfo(); video && video->Duration != m_Info.m_dDuration)
            video->Duration = m_Info.m_dDuration;
        if (AudioStreamInfo* audio = entry.GetAudioInfo(); audio && audio->Duration != m_Info.m_dDuration)
            audio->Duration = m_Info.m_dDuration;
        entry.m_iFirstFrameOrder.store(from->m_iFirstFrameOrder.load());
        // A live track counts as chosen only once it has delivered a frame: the player must not
        // pick one that is still undecided and may never deliver.
        const bool decided = !m_bLive || from->m_iFirstFrameOrder.load() >= 0;
        // A track is reported as selected only when it has an assembler and, when live, has
        // already delivered a frame.
        entry.m_isSelected.store(decided && Assembler(i) ? from->m_isSelected.load() : 0);
    }
    // This never goes down here; only Init, Close and a rebuild reset it.
    m_uiInfoFilled = std::max(m_uiInfoFilled, count);
    m_Info.m_nOfTracks = count;
    *out = &m_Info;
    return UMC_OK;
}

}  // namespace UMC
