// The raw splitters' shared skeleton: Init sequence, Run and priming, the one reading thread,
// Close, track descriptions.
#include "RawSplitter.h"

#include <algorithm>
#include <cstring>

#include "Log.h"
#include "SampleBuffer.h"

namespace UMC {

namespace {

constexpr const char* kLogComponent = "splitter";

}  // namespace

RawSplitter::RawSplitter(plat::Clock& clock) : m_clock(clock) {}

RawSplitter::~RawSplitter() { RawSplitter::Close(); }

Status RawSplitter::Init(SplitterParams* params, StreamDescription* description, bool live) {
    if (m_initialised) return UMC_OK;
    if (NeedsDescription() && !description) return UMC_ERR_FAILED;
    if (m_pReader) return UMC_ERR_FAILED;
    if (!params || !params->m_pDataReader) return UMC_ERR_NULL_PTR;
    Status status = IndexSplitter::Init(params, description, live);
    if (status != UMC_OK) return status;
    m_flags = params->m_lFlags;
    m_pDataReader = params->m_pDataReader;
    m_cursor.Attach(m_pDataReader, &m_ReaderLock, &m_clock);

    m_pTrackSize = {};
    if (const Status found = DiscoverLayout(description); found != UMC_OK) {
        ReleaseAll();
        return found == UMC_ERR_NOT_ENOUGH_DATA ? found : UMC_ERR_FAILED;
    }
    m_ppBuffer.clear();
    m_ppBuffer.resize(kTrackCount);
    status = BuildInfo();
    if (status == UMC_OK) {
        m_ppHandedOut.assign(kTrackCount, MediaData{});
        m_pIsHandedOut.assign(kTrackCount, 0);
        m_pThreads.reset();
        // A file reader has no ring; it says so and that is all.
        m_pDataReader->SetRingMode(true);
        status = Run();
    }
    if (status != UMC_OK) {
        ReleaseAll();
        return status;
    }
    m_initialised = 1;
    return UMC_OK;
}

Status RawSplitter::BuildInfo() {
    auto info = std::make_unique<SplitterInfo>();
    info->m_splitter_flags = m_flags;
    info->m_SystemType = SystemType();
    info->m_nOfTracks = kTrackCount;
    info->m_dRate.store(1.0);
    info->m_dDuration = InitialDuration();

    const double videoDuration = m_bLive ? -1.0 : kNonLiveDuration;
    const double audioDuration = m_bLive ? -1.0 : 0.0;
    for (uint32_t track = 0; track < kTrackCount; ++track) {
        auto t = std::make_unique<TrackInfo>();
        t->m_PID = track;
        t->m_isSelected.store(track == kVideoTrack || HasSound() ? 1 : 0);
        if (track == kVideoTrack) {
            t->m_Type = VideoTrackType();
            VideoStreamInfo video;
            FillVideoInfo(video);
            video.Duration = videoDuration;
            t->m_StreamInfo = video;
        } else {
            t->m_Type = TRACK_PCM;
            AudioStreamInfo audio;
            FillAudioInfo(audio);
            audio.Duration = audioDuration;
            t->m_StreamInfo = audio;
        }
        info->m_ppTrackInfo.push_back(std::move(t));
    }
    info->m_dDuration = std::max({info->m_dDuration, videoDuration, audioDuration});
    m_pInfo = std::move(info);
    return UMC_OK;
}

Status RawSplitter::Run() {
    if (!m_pDataReader || !m_pInfo) return UMC_ERR_NOT_INITIALIZED;
    if (!m_bStop.load()) return UMC_OK;
    for (uint32_t track = 0; track < kTrackCount; ++track) {
        if (m_ppBuffer[track]) continue;
        std::unique_ptr<MediaBuffer> buffer = std::move(m_spareBuffers[track]);
        if (!buffer) buffer = std::make_unique<SampleBuffer>();
        MediaBufferParams params;
        params.m_prefInputBufferSize = params.m_prefOutputBufferSize = m_pTrackSize[track];
        // Read on the caller's thread, the samples are taken after every few rounds: a short
        // buffer does, and spares the caller (a fuzz target) megabytes per stream.
        params.m_numberOfFrames = m_readingOnCaller ? kCallerBufferSamples : BufferSamples();
        m_refillMark = params.m_numberOfFrames - std::max<size_t>(1, params.m_numberOfFrames / kRefillShare);
        const Status status = buffer->Init(&params);
        if (status != UMC_OK) return status;
        m_ppBuffer[track] = std::move(buffer);
    }
    m_bStop.store(false);
    if (m_readingOnCaller) {
        m_callerReading = CallerReading::NotStarted;
        return UMC_OK;
    }
    // Both tracks of a raw splitter are video and audio, so the one thread always starts.
    m_pThreads = std::make_unique<plat::WorkerThread>("raw-splitter",
                                                      [this](plat::WorkerThread& self) { ReadLoop(self); });
    if (!m_pThreads->start()) {
        m_pThreads.reset();
        m_bStop.store(true);
        return UMC_ERR_FAILED;
    }
    return Prime();
}

// Waits until each track the player will read has a first sample, for at most kPrimingBoundMs:
// past the bound Run returns with the thread running and the samples follow as data arrives.
Status RawSplitter::Prime() {
    const uint32_t started = m_clock.milliseconds();
    const bool normalRate = m_pInfo->m_dRate.load() == 1.0;
    MediaData scratch;
    for (uint32_t track = 0; track < kTrackCount; ++track) {
        const TrackInfo& t = *m_pInfo->m_ppTrackInfo[track];
        if (!t.m_isSelected.load() || !(IsVideoTrack(t.m_Type) || normalRate)) continue;
        for (;;) {
            const Status status = CheckNextData(&scratch, track);
            if (status == UMC_ERR_NOT_ENOUGH_DATA && !m_bStop.load()) {
                const uint32_t waitedMs = m_clock.milliseconds() - started;
                if (waitedMs > kPrimingBoundMs) {
                    plat::log(plat::LogLevel::Info, kLogComponent,
                              "no first sample of track %u within %u ms; reading goes on", track,
                              kPrimingBoundMs);
                    return UMC_OK;
                }
                // The reading thread's news of a sample, or of its end, ends the wait; the bound
                // lets the clock be looked at again.
                WaitForSample(track, std::min(kPrimingBoundMs + 1 - waitedMs, kPrimingWaitMs));
                continue;
            }
            if (status != UMC_OK) return status;
            break;
        }
    }
    return UMC_OK;
}

bool RawSplitter::Delivering(uint32_t track) const {
    return m_pInfo->m_ppTrackInfo[track]->m_isSelected.load() != 0;
}

bool RawSplitter::SourceIsPushed(const char* splitter) {
    std::lock_guard lock(m_ReaderLock);
    if (m_pDataReader->IsLive()) return true;
    // Ending both tracks at once lets Init report it instead of a player that waits for ever.
    plat::log(plat::LogLevel::Error, kLogComponent, "%s: the source is not a pushed stream", splitter);
    return false;
}

std::span<uint8_t> RawSplitter::DiscoveryWindow() {
    // Every peek fills the whole window or fails: nothing to clear first.
    if (!m_window) m_window = std::make_unique_for_overwrite<uint8_t[]>(SourceCursor::kWindowBytes);
    return {m_window.get(), SourceCursor::kWindowBytes};
}

void RawSplitter::FillSlot(MediaData* slot, const uint8_t* bytes, size_t size, double t) {
    if (!slot) return;
    if (size <= slot->GetBufferSize()) {
        std::memcpy(slot->GetDataPointer(), bytes, size);
        slot->SetDataSize(size);
    }
    slot->SetTime(t, kTimeUnknown);
}

void RawSplitter::ReadLoop(plat::WorkerThread&) {
    if (m_pInfo->m_dRate.load() == 0.0) return;
    m_lockStatus.fill(UMC_ERR_ALLOC);
    bool sourceEnded = false;
    if (PrepareReading()) {
        for (;;) {
            const Pass pass = ReadPass(true);
            if (pass == Pass::Stopped) break;
            if (pass == Pass::SourceEnded) {
                sourceEnded = true;
                break;
            }
            // A round that found nothing to take waits for the next push: a live source is empty
            // most of the time, and asking it again and again kept a processor busy. A round that
            // took bytes (a sample, or a resynchronisation) goes on at once with what is left.
            if (pass != Pass::Progress) m_pDataReader->WaitForData(m_idleRoundWaitMs);
        }
    }
    EndReading(sourceEnded);
}

RawSplitter::Pass RawSplitter::ReadPass(bool waitForRoom) {
    if (m_bStop.load()) return Pass::Stopped;
    std::array<MediaData, kTrackCount> slot;
    std::array<bool, kTrackCount> locked{};
    const auto unlockAll = [&] {
        for (uint32_t track = 0; track < kTrackCount; ++track) {
            if (locked[track]) m_ppBuffer[track]->UnLockInputBuffer(&slot[track], UMC_OK);
        }
    };
    for (uint32_t track = 0; track < kTrackCount; ++track) {
        if (!Delivering(track)) continue;
        m_lockStatus[track] = m_ppBuffer[track]->LockInputBuffer(&slot[track]);
        // A deselected track stops being waited for: nobody drains its buffer.
        while (m_lockStatus[track] == UMC_ERR_NOT_ENOUGH_BUFFER && Delivering(track)) {
            if (!waitForRoom) {
                unlockAll();
                return Pass::NoRoom;
            }
            if (m_bStop.load()) {
                unlockAll();
                m_lockStatus.fill(UMC_ERR_END_OF_STREAM);
                return Pass::Stopped;
            }
            // Woken once the consumer has drained the buffer to its mark, by a deselection or a
            // stop; the bound catches a stop asked of the thread alone.
            m_refill.WaitUntilDrained(
                static_cast<int32_t>(track), [&] { return Drained(track); }, kFullBufferWaitMs);
            m_lockStatus[track] = m_ppBuffer[track]->LockInputBuffer(&slot[track]);
        }
        locked[track] = m_lockStatus[track] == UMC_OK;
    }
    for (uint32_t track = 0; track < kTrackCount; ++track) {
        if (locked[track]) slot[track].SetDataSize(0);
    }
    const uint64_t positionBefore = SourcePosition();
    const RoundResult result = ReadRound(locked[kVideoTrack] ? &slot[kVideoTrack] : nullptr,
                                         locked[kAudioTrack] ? &slot[kAudioTrack] : nullptr);
    bool produced = false;
    for (uint32_t track = 0; track < kTrackCount; ++track) {
        if (!locked[track]) continue;
        const bool filled = slot[track].GetDataSize() > 0;
        produced = produced || filled;
        m_ppBuffer[track]->UnLockInputBuffer(&slot[track], UMC_OK);
        if (filled) m_SampleDelivered[track].set();
    }
    if (result == RoundResult::SourceEnded) return Pass::SourceEnded;
    return produced || SourcePosition() != positionBefore ? Pass::Progress : Pass::Idle;
}

void RawSplitter::EndReading(bool sourceEnded) {
    for (uint32_t track = 0; track < kTrackCount; ++track) {
        if (sourceEnded || m_lockStatus[track] != UMC_OK)
            m_ppBuffer[track]->UnLockInputBuffer(nullptr, UMC_ERR_END_OF_STREAM);
    }
    FinishReading();
    SignalSamples();
}

RawSplitter::CallerRead RawSplitter::ReadOnCaller(size_t maxRounds) {
    if (!m_readingOnCaller || !m_pInfo || m_ppBuffer.empty() || m_callerReading == CallerReading::Ended)
        return CallerRead::Done;
    if (m_callerReading == CallerReading::NotStarted) {
        if (m_bStop.load() || m_pInfo->m_dRate.load() == 0.0) return CallerRead::Done;
        m_lockStatus.fill(UMC_ERR_ALLOC);
        m_callerReading = CallerReading::Reading;
        if (!PrepareReading()) {
            EndReading(false);
            m_callerReading = CallerReading::Ended;
            return CallerRead::Done;
        }
    }
    for (size_t round = 0; round < maxRounds; ++round) {
        switch (ReadPass(false)) {
            case Pass::Progress:
                break;
            case Pass::Idle:
                return CallerRead::Idle;
            case Pass::NoRoom:
                return CallerRead::Again;
            case Pass::Stopped:
                return CallerRead::Done;
            case Pass::SourceEnded:
                EndReading(true);
                m_callerReading = CallerReading::Ended;
                return CallerRead::Done;
        }
    }
    return CallerRead::Again;
}

void RawSplitter::SampleTaken(uint32_t track) { m_refill.Taken(static_cast<int32_t>(track), Drained(track)); }

bool RawSplitter::Drained(uint32_t track) {
    auto* samples = KitCast<SampleBuffer>(static_cast<KitObject*>(m_ppBuffer[track].get()));
    return !samples || samples->GetSampleCount() <= m_refillMark;
}

Status RawSplitter::WaitForSample(uint32_t track, uint32_t ms) {
    if (track >= kTrackCount) return UMC_ERR_FAILED;
    return IndexSplitter::WaitForSample(track, ms);
}

uint64_t RawSplitter::SourcePosition() {
    std::lock_guard lock(m_ReaderLock);
    return m_pDataReader->GetPosition(PRIMARY_CHANNEL) + m_pDataReader->GetPosition(SECONDARY_CHANNEL);
}

void RawSplitter::JoinReadingThreads() {
    // The thread may be waiting for data or room; the stop flag is already up.
    m_refill.Wake();
    if (m_pThreads && m_pDataReader) m_pDataReader->WakeWaiters();
    if (m_pThreads) m_pThreads->stop(std::chrono::milliseconds(10000));
    m_pThreads.reset();
    // Reading on the caller's thread leaves its work buffers to be freed here.
    if (m_callerReading == CallerReading::Reading) FinishReading();
    m_callerReading = CallerReading::NotStarted;
    SignalSamples();
}

Status RawSplitter::EnableTrack(uint32_t track, int32_t state) {
    if (!m_pInfo || track >= m_pInfo->m_nOfTracks || !(m_pInfo->m_ppTrackInfo[track]->m_Type & TRACK_ANY))
        return UMC_ERR_FAILED;
    std::atomic<int32_t>& selected = m_pInfo->m_ppTrackInfo[track]->m_isSelected;
    if (selected.load() == state) return UMC_OK;
    selected.store(state != 0 ? 1 : 0);
    // A reading thread waiting for room in a deselected track's buffer goes on without it.
    m_refill.Wake();
    return UMC_OK;
}

Status RawSplitter::Close() {
    StopThreads();
    ReleaseAll();
    ClearLayout();
    return UMC_OK;
}

void RawSplitter::ReleaseAll() {
    m_bStop.store(true);
    JoinReadingThreads();
    for (uint32_t track = 0; track < std::min<size_t>(m_ppBuffer.size(), kTrackCount); ++track)
        if (m_ppBuffer[track]) m_spareBuffers[track] = std::move(m_ppBuffer[track]);
    m_ppBuffer.clear();
    m_ppHandedOut.clear();
    m_pIsHandedOut.clear();
    m_pInfo.reset();
    m_pTrackSize = {};
    m_pReader = nullptr;
    m_pDataReader = nullptr;
    m_cursor.Detach();
    m_initialised = 0;
}

}  // namespace UMC
