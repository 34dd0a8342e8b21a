#include "ThreadedDemuxer.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <optional>

#include "Log.h"
#include "TrackFormatProbe.h"

namespace UMC {

namespace {

constexpr const char* kLogComponent = "demuxer";
// The demuxing thread reads this object's members to its last step, so it is waited for until it
// ends rather than left running detached over a freed object after a worker's usual two seconds:
// every wait in it ends on the stop or the reader's stop, but a loaded machine (or a sanitizer)
// can take longer than that to get there. Only a thread stuck for good reaches this bound.
constexpr auto kStopBound = std::chrono::seconds(60);
constexpr auto kSlowStop = std::chrono::seconds(2);
constexpr uint32_t kRulePhaseSliceMs = 10;
// PullNextPacket leaves the track untouched when it names no track.
constexpr uint32_t kNoTrack = UINT32_MAX;

}  // namespace

ThreadedDemuxer::ThreadedDemuxer(const plat::Clock& clock) : m_Clock(clock) {}

ThreadedDemuxer::~ThreadedDemuxer() { Close(); }

std::unique_ptr<Demuxer> ThreadedDemuxer::CreateCoreDemuxer() {
    return std::unique_ptr<Demuxer>(new (std::nothrow) Demuxer());
}

Status ThreadedDemuxer::Init(SplitterParams* params, StreamDescription* description, bool live) {
    m_bLive = live ? 1 : 0;
    if (m_pCore) return UMC_ERR_FAILED;
    if (!params) return UMC_ERR_NULL_PTR;
    std::unique_ptr<RuleState> rules(new (std::nothrow) RuleState);
    if (!rules) return UMC_ERR_ALLOC;
    m_uiFlags = params->m_lFlags;
    if (const Status status = rules->Build(*params, m_uiFlags); status != UMC_OK) return status;
    const auto* own = KitCast<DemuxerParams>(params);
    m_pStructureChange = own ? own->m_pStructureChange : nullptr;
    std::unique_ptr<Demuxer> core = CreateCoreDemuxer();
    if (!core) return UMC_ERR_ALLOC;
    if (const Status status = core->Init(params, description, live); status != UMC_OK) return status;

    m_pDataReader = params->m_pDataReader;
    m_bEndOfStream.store(false);
    {
        std::lock_guard lock(m_Mutex);
        m_bTracksChanged = false;
        m_Info.m_ppTrackInfo.clear();
        m_Info.m_ppTrackInfo.reserve(Demuxer::kMaxTracks);  // records never move once handed out
        m_Info.m_nOfTracks = 0;
        ForgetReportedTracks();
    }
    for (std::atomic<bool>& delivered : m_bDelivered) delivered.store(false);
    rules->Reset();
    m_pRules = std::move(rules);
    m_pCore = std::move(core);
    m_InitEvent.reset();
    m_iStarvedSince.store(kNotStarved);
    m_bStop.store(false);
    if (const Status status = StartThread(); status != UMC_OK) {
        FreeCore();
        return status;
    }
    const RulePhaseEnd end = WaitForRulePhase();
    if (end == RulePhaseEnd::Done || end == RulePhaseEnd::ThreadEnded) return UMC_OK;
    // A file's frames are all there: what the bound found is played. A live source's first chunks
    // are played with the tracks found only once they hold enough frames, however Init's wait ended
    // (a slow machine may reach the bound before the parser has read the chunks).
    const bool someTracks = m_pRules->Enabled() > 0;
    const bool enoughFrames = !m_bLive || m_iRulePhaseFrames.load() >= kPartialStartFrames;
    if (someTracks && enoughFrames) return UMC_OK;
    // No track (or not every wanted one, early in the stream) delivered a whole frame from what has
    // arrived: give up, so that the player can try again with the next chunk instead of holding its
    // mutex until data it blocks arrives.
    plat::log(plat::LogLevel::Info, kLogComponent,
              "%d of %d wanted tracks found in the first chunks: waiting for more", m_pRules->Enabled(),
              m_pRules->Wanted());
    m_bStop.store(true);
    m_Refill.Wake();
    JoinThread();
    FreeCore();
    return UMC_ERR_NOT_ENOUGH_DATA;
}

Status ThreadedDemuxer::StartThread() {
    {
        std::lock_guard lock(m_DropMutex);
        m_bMayDrop = true;
    }
    m_bRulePhaseStarved.store(false);
    m_iRulePhaseFrames.store(0);
    m_pThread = std::make_unique<plat::WorkerThread>("demuxer",
                                                     [this](plat::WorkerThread& self) { ThreadProc(self); });
    if (m_pThread->start()) return UMC_OK;
    m_pThread.reset();
    m_bStop.store(true);
    return UMC_ERR_FAILED;
}

ThreadedDemuxer::RulePhaseEnd ThreadedDemuxer::WaitForRulePhase() {
    const RulePhaseEnd end = AwaitRulePhaseEnd();
    // From here on the player may read the tracks that count: none loses a frame under it.
    std::lock_guard lock(m_DropMutex);
    m_bMayDrop = false;
    return end;
}

ThreadedDemuxer::RulePhaseEnd ThreadedDemuxer::AwaitRulePhaseEnd() {
    const uint32_t started = m_Clock.milliseconds();
    for (;;) {
        if (m_InitEvent.wait(kRulePhaseSliceMs)) return RulePhaseEnd::Done;
        if (m_bLive && m_bRulePhaseStarved.load()) return RulePhaseEnd::WaitsForData;
        if (!m_pThread || !m_pThread->running())
            return m_InitEvent.isSet() ? RulePhaseEnd::Done : RulePhaseEnd::ThreadEnded;
        if (static_cast<uint32_t>(m_Clock.milliseconds() - started) >= kRulePhaseBoundMs)
            return RulePhaseEnd::Timeout;
    }
}

void ThreadedDemuxer::JoinThread() {
    if (!m_pThread) return;
    // A live parser waits inside the reader until data arrives or the reader is stopped; the
    // reader's stop is raised for the join only, and put back as the player had it.
    DataReader* reader = m_pDataReader;
    const bool readerStopped = reader && reader->IsStopped();
    if (reader) reader->SetStop(true);
    const auto asked = std::chrono::steady_clock::now();
    if (!m_pThread->stop(kStopBound)) {
        plat::log(plat::LogLevel::Error, kLogComponent, "demuxing thread did not end");
    } else if (const auto took = std::chrono::steady_clock::now() - asked; took > kSlowStop) {
        plat::log(
            plat::LogLevel::Warn, kLogComponent, "demuxing thread took %lld ms to end",
            static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    }
    if (reader) reader->SetStop(readerStopped);
    m_pThread.reset();
    SignalSamples();
}

void ThreadedDemuxer::FreeCore() {
    std::lock_guard lock(m_Mutex);
    if (m_pCore) m_pCore->Close();
    m_pCore.reset();
    m_pRules.reset();
    m_Info.m_ppTrackInfo.clear();
    m_Info.m_nOfTracks = 0;
}

Status ThreadedDemuxer::Close() {
    if (!m_pCore) return UMC_ERR_NOT_INITIALIZED;
    Stop();
    m_InitEvent.reset();
    m_bStop.store(true);
    m_bEndOfStream.store(true);
    FreeCore();
    return UMC_OK;
}

Status ThreadedDemuxer::Stop() {
    if (!m_pCore) return UMC_ERR_NOT_INITIALIZED;
    m_bStop.store(true);
    m_pCore->Stop();
    m_Refill.Wake();
    JoinThread();
    return UMC_OK;
}

Status ThreadedDemuxer::Run() {
    if (!m_pCore) return UMC_ERR_NOT_INITIALIZED;
    if (!m_bStop.load()) return UMC_OK;
    JoinThread();  // a thread that ended by itself
    m_bStop.store(false);
    m_InitEvent.reset();
    if (const Status status = StartThread(); status != UMC_OK) return status;
    WaitForRulePhase();
    return UMC_OK;
}

Status ThreadedDemuxer::GetNextData(MediaData* data, uint32_t track) {
    if (!m_pCore) return UMC_ERR_NOT_INITIALIZED;
    const Status status = m_pCore->GetNextData(data, track);
    if (status == UMC_OK) {
        m_iStarvedSince.store(kNotStarved);
    } else if (status == UMC_ERR_NOT_ENOUGH_DATA && m_bLive && m_iStarvedSince.load() == kNotStarved) {
        int64_t none = kNotStarved;
        m_iStarvedSince.compare_exchange_strong(none, m_Clock.milliseconds());
    }
    // Reported after the take: the frame taken before is given back inside it.
    m_Refill.Taken(static_cast<int32_t>(track), Drained(track));
    // A thread held up by another, full track may now let that one take more.
    if (status == UMC_ERR_NOT_ENOUGH_DATA) m_Refill.Wake();
    return status;
}

Status ThreadedDemuxer::CheckNextData(MediaData* data, uint32_t track) {
    if (!m_pCore) return UMC_ERR_NOT_INITIALIZED;
    return m_pCore->CheckNextData(data, track);
}

Status ThreadedDemuxer::SetTimePosition(double seconds) {
    if (!m_pCore) return UMC_ERR_NOT_INITIALIZED;
    Stop();
    m_bEndOfStream.store(false);
    return m_pCore->SetTimePosition(seconds);
}

Status ThreadedDemuxer::GetTimePosition(double& seconds) {
    if (!m_pCore) return UMC_ERR_NOT_INITIALIZED;
    return m_pCore->GetTimePosition(seconds);
}

Status ThreadedDemuxer::SetRate(double rate) {
    if (!m_pCore) return UMC_ERR_NOT_INITIALIZED;
    Stop();
    m_bEndOfStream.store(false);
    m_pCore->SetRate(rate);
    return UMC_OK;
}

Status ThreadedDemuxer::EnableTrack(uint32_t track, int32_t state) {
    if (!m_pCore) return UMC_ERR_NOT_INITIALIZED;
    Status status = UMC_OK;
    {
        std::lock_guard lock(m_Mutex);
        status = m_pCore->EnableTrack(track, state);
    }
    if (status == UMC_OK) m_pRules->ClearLateRules();
    // A thread blocked on a track that is now off goes on.
    m_Refill.Wake();
    return status;
}

Status ThreadedDemuxer::SetInvalidBreak(int32_t on) {
    if (!m_pCore) return UMC_ERR_FAILED;
    m_bInvalidBreak.store(static_cast<uint8_t>(on) != 0);
    m_pCore->SetInvalidBreak(on);
    return UMC_OK;
}

Status ThreadedDemuxer::GetEndOfStream(bool* end) const {
    if (!end) return UMC_ERR_NULL_PTR;
    *end = m_bEndOfStream.load();
    return UMC_OK;
}

Status ThreadedDemuxer::GetInfo(SplitterInfo** out) {
    if (!m_pCore) return UMC_ERR_NOT_INITIALIZED;
    if (!out) return UMC_ERR_NULL_PTR;
    std::lock_guard lock(m_Mutex);
    SplitterInfo* core = nullptr;
    if (const Status status = m_pCore->GetInfo(&core); status != UMC_OK) return status;
    m_Info.m_SystemType = core->m_SystemType;
    m_Info.m_dRate.store(core->m_dRate.load());
    m_Info.m_dDuration = core->m_dDuration;
    const uint32_t count = std::min<uint32_t>(core->m_nOfTracks, Demuxer::kMaxTracks);
    for (uint32_t i = 0; i < count; ++i) {
        const TrackInfo& from = *core->m_ppTrackInfo[i];
        if (i == m_Info.m_ppTrackInfo.size()) m_Info.m_ppTrackInfo.push_back(std::make_unique<TrackInfo>());
        TrackInfo& to = *m_Info.m_ppTrackInfo[i];
        // A track is reported as chosen only once it delivered a frame, so the player never picks
        // one the rules may still turn down; until then its description may still be filled in.
        const bool delivered = m_bDelivered[i].load();
        if (!to.m_isSelected.load()) {
            to.m_Type = from.m_Type;
            to.m_PID = from.m_PID;
            to.m_StreamInfo = from.m_StreamInfo;
        }
        to.m_isSelected.store(delivered ? from.m_isSelected.load() : 0);
        if (to.m_isSelected.load()) m_bReported[i] = true;
    }
    m_bTracksReported = true;
    m_Info.m_nOfTracks = static_cast<uint32_t>(m_Info.m_ppTrackInfo.size());
    m_Info.m_splitter_flags = m_uiFlags;
    if (m_bTracksChanged) {
        m_Info.m_splitter_flags |= kTracksChangedFlag;
        m_bTracksChanged = false;
    }
    *out = &m_Info;
    // A thread blocked on a full track the player was not told of may now drop from it.
    m_Refill.Wake();
    return UMC_OK;
}

void ThreadedDemuxer::ThreadProc(plat::WorkerThread& self) {
    SplMediaData record;
    if (!m_bStop.load() && !(m_uiFlags & kNoRulePhaseFlag)) {
        if (!RulePhase(record)) return;
    }
    m_InitEvent.set();
    Pump(self, record);
}

bool ThreadedDemuxer::RulePhase(SplMediaData& record) {
    for (;;) {
        uint32_t track = kNoTrack;
        const Status status = m_pCore->PullNextPacket(&record, &track);
        if (status == UMC_OK) {
            m_iRulePhaseFrames.fetch_add(1);
            JudgeTrack(track);
            if (!m_pRules->AllWantedEnabled() && !m_bStop.load()) continue;
            break;
        }
        if (status == UMC_STRUCTURE_CHANGED) {
            OnStructureChanged();
            return false;
        }
        if (status == UMC_ERR_NOT_ENOUGH_BUFFER && !m_bStop.load() && DropWhileVideoAwaitsItsSize()) continue;
        if (status == UMC_ERR_NOT_ENOUGH_BUFFER || status == UMC_ERR_END_OF_STREAM) break;
        // A live parser comes back while its source is quiet; only a stop ends the wait here
        // (Init's wait for this phase is bounded).
        if (status == UMC_LIVE_RETRY && !m_bStop.load()) {
            m_bRulePhaseStarved.store(true);
            continue;
        }
        if (!m_pRules->AllWantedEnabled()) {
            // Nothing more is demuxed until Run starts the thread again.
            m_bStop.store(true);
            m_InitEvent.set();
            return false;
        }
        break;
    }
    // Only ever raised here: a Stop that came during the rule phase stands.
    if (m_uiFlags & kStopAfterRulesFlag) m_bStop.store(true);
    return true;
}

void ThreadedDemuxer::Pump(plat::WorkerThread& self, SplMediaData& record) {
    Status status = UMC_OK;
    std::optional<uint32_t> quietSince;  // the live source's first "no data yet" of this spell
    bool completed = false;              // the held frames of this spell were completed
    bool announce = false;               // completed, but the quiet not yet told to the consumers
    while (!m_bStop.load() && !self.stopRequested()) {
        uint32_t track = kNoTrack;
        status = m_pCore->PullNextPacket(&record, &track);
        if (status != UMC_LIVE_RETRY) quietSince.reset();
        if (status == UMC_OK) {
            // A frame of data that came after the held frames were completed: the source resumed
            // and is not quiet; told at its next gap, the consumers would flush mid-stream.
            if (announce && !m_pCore->ReportsCompletedFrames()) announce = false;
            JudgeTrack(track);
            if (track < Demuxer::kMaxTracks) m_SampleDelivered[track].set();
        } else if (status == UMC_LIVE_RETRY) {
            if (announce) {
                // The completed frames have all been pulled into their tracks: the consumers may
                // now flush what they hold back (a decoder's reordered pictures) without waiting.
                announce = false;
                m_uiQuietCount.fetch_add(1);
                SignalSamples();
            }
            const uint32_t now = m_Clock.milliseconds();
            if (!quietSince) {
                quietSince = now;
                completed = false;
            } else if (!completed && now - *quietSince >= kLiveQuietMs && StarvedMs(now) >= kLiveQuietMs) {
                m_pCore->CompleteLiveFrames();
                completed = true;
                announce = true;
            }
        } else if (status == UMC_ERR_END_OF_STREAM) {
            break;
        } else if (status == UMC_STRUCTURE_CHANGED) {
            OnStructureChanged();
            return;
        } else if (status == UMC_ERR_NOT_ENOUGH_BUFFER) {
            if (DropFromUnreportedTracks()) continue;
            // A track it could not name is waited on until any frame is taken.
            const bool named = track < Demuxer::kMaxTracks;
            m_Refill.WaitUntilDrained(
                named ? static_cast<int32_t>(track) : RefillWake::kAnyQueue,
                [&] { return named && Drained(track); }, kResumeSliceMs);
        }
        // Any other status: the next round tries again at once (and sees a stop).
    }
    m_bStop.store(true);
    m_bEndOfStream.store(status == UMC_ERR_END_OF_STREAM);
    SignalSamples();
}

bool ThreadedDemuxer::Drained(uint32_t track) { return m_pCore->GetQueuedFrames(track) <= kRefillMark; }

void ThreadedDemuxer::SignalSamples() {
    for (plat::Event& delivered : m_SampleDelivered) delivered.set();
}

Status ThreadedDemuxer::WaitForSample(uint32_t track, uint32_t ms) {
    if (track >= Demuxer::kMaxTracks) return UMC_ERR_FAILED;
    return m_SampleDelivered[track].waitAndReset(ms) ? UMC_OK : UMC_ERR_TIMEOUT;
}

bool ThreadedDemuxer::AwaitsDescription(uint32_t track) {
    std::lock_guard lock(m_Mutex);
    SplitterInfo* info = nullptr;
    if (m_pCore->GetInfo(&info) != UMC_OK || track >= info->m_nOfTracks) return false;
    const VideoStreamInfo* video = info->m_ppTrackInfo[track]->GetVideoInfo();
    return video && AwaitsSequenceHeader(*video);
}

bool ThreadedDemuxer::DropWhileVideoAwaitsItsSize() {
    std::lock_guard drop(m_DropMutex);
    if (!m_bMayDrop) return false;
    uint32_t tracks = 0;
    {
        std::lock_guard lock(m_Mutex);
        SplitterInfo* info = nullptr;
        if (m_pCore->GetInfo(&info) != UMC_OK) return false;
        tracks = std::min<uint32_t>(info->m_nOfTracks, Demuxer::kMaxTracks);
    }
    bool awaiting = false;
    for (uint32_t t = 0; t < tracks && !awaiting; ++t)
        awaiting = !m_bDelivered[t].load() && AwaitsDescription(t);
    if (!awaiting) return false;
    return DropOldestFrames(tracks, [this](uint32_t t) { return m_bDelivered[t].load(); });
}

bool ThreadedDemuxer::DropFromUnreportedTracks() {
    // Held throughout: a GetInfo that now reports such a track returns only once its drop is over,
    // so the player never takes from a track while this thread does.
    std::lock_guard lock(m_Mutex);
    if (!m_bTracksReported) return false;
    return DropOldestFrames(Demuxer::kMaxTracks,
                            [this](uint32_t t) { return m_bDelivered[t].load() && !m_bReported[t]; });
}

bool ThreadedDemuxer::DropOldestFrames(uint32_t tracks, const std::function<bool(uint32_t)>& drops) {
    bool dropped = false;
    for (uint32_t t = 0; t < tracks; ++t) {
        MediaData oldest;
        if (drops(t) && m_pCore->GetNextData(&oldest, t) == UMC_OK) dropped = true;
    }
    return dropped;
}

void ThreadedDemuxer::ForgetReportedTracks() {
    m_bTracksReported = false;
    m_bReported.fill(false);
}

uint32_t ThreadedDemuxer::StarvedMs(uint32_t now) const {
    const int64_t since = m_iStarvedSince.load();
    return since == kNotStarved ? 0 : now - static_cast<uint32_t>(since);
}

void ThreadedDemuxer::JudgeTrack(uint32_t track) {
    if (track >= Demuxer::kMaxTracks) return;
    // A live stream caught mid-GOP starts with pictures that come before any sequence header: no
    // decoder can use them, and a track reported with them would have no picture size. They are
    // dropped (their slots would fill before the header came), and the track counts from its first
    // frame with a known format. The player reads no track before it counts.
    if (!m_bDelivered[track].load() && AwaitsDescription(track)) {
        MediaData undecodable;
        (void)m_pCore->GetNextData(&undecodable, track);
        return;
    }
    m_bDelivered[track].store(true);
    if (m_pRules->Decided(track)) return;
    const bool enabled = DecideTrack(track);
    std::lock_guard lock(m_Mutex);
    if (enabled)
        m_bTracksChanged = true;
    else
        m_pCore->EnableTrack(track, 0);
}

bool ThreadedDemuxer::DecideTrack(uint32_t track) {
    if (m_pRules->AllWantedEnabled()) return false;
    const bool rulePhaseOver = m_InitEvent.isSet();
    if (rulePhaseOver && !m_pRules->LateRules()) return false;
    uint32_t type = 0, id = 0;
    {
        std::lock_guard lock(m_Mutex);
        SplitterInfo* info = nullptr;
        if (m_pCore->GetInfo(&info) != UMC_OK || track >= info->m_nOfTracks) return false;
        type = info->m_ppTrackInfo[track]->m_Type;
        id = info->m_ppTrackInfo[track]->m_PID;
    }
    m_pRules->MarkDecided(track);
    return m_pRules->Judge(type, id, rulePhaseOver);
}

void ThreadedDemuxer::OnStructureChanged() {
    if (m_pStructureChange) m_pStructureChange->Mark(m_pCore->ChangeStart());
    m_InitEvent.reset();
    m_pRules->Reset();
    for (std::atomic<bool>& delivered : m_bDelivered) delivered.store(false);
    std::lock_guard lock(m_Mutex);  // the tracks are new: the player has been told of none
    ForgetReportedTracks();
}

}  // namespace UMC
