// The index-driven reading of the splitter base: each track's thread reads its index entries
// through the media input, the advance by the play rate, the seek and the position.
#include <cmath>
#include <cstring>

#include "AvcNalFraming.h"
#include "IndexSplitter.h"
#include "Log.h"
#include "SampleBuffer.h"

namespace UMC {

namespace {

constexpr const char* kLogComponent = "splitter";
// The number of samples each track buffer holds.
constexpr uint32_t kTrackBufferSamples = 25;
// The longest a reading thread waits for room in a full buffer before it looks again; a sample
// given back or a stop ends the wait at once.
constexpr uint32_t kFullBufferWaitMs = 50;
// A frameType above this is not cast to FrameType; the sample gets NONE_PICTURE instead.
constexpr int32_t kLargestVideoFrameType = 4;

}  // namespace

// Returns -1 without info, or when no selected track (a video track when videoOnly is set) lies
// within both the track table and the index table.
int32_t IndexSplitter::FirstSelectedTrack(bool videoOnly) const {
    if (!m_pInfo) return -1;
    for (size_t track = 0; track < m_pInfo->m_ppTrackInfo.size() && track < m_pTrackIndex.size(); ++track) {
        const TrackInfo& t = *m_pInfo->m_ppTrackInfo[track];
        if (t.m_isSelected.load() && (!videoOnly || IsVideoTrack(t.m_Type)))
            return static_cast<int32_t>(track);
    }
    return -1;
}

Status IndexSplitter::Run() {
    if (!m_pReader || !m_pInfo) return UMC_ERR_NOT_INITIALIZED;
    if (!m_bStop.load()) return UMC_OK;
    // Tracks beyond either table get no buffer or thread. With an empty index table the count is
    // 0.
    const size_t count = std::min<size_t>(m_pInfo->m_ppTrackInfo.size(), m_pTrackIndex.size());
    m_ppBuffer.resize(count);
    m_ppHandedOut.resize(count);
    m_pIsHandedOut.resize(count, 0);
    m_TrackThreads.resize(count);
    for (size_t track = 0; track < count; ++track) {
        // Buffers survive a stop, since StopThreads only resets them, so a later Run reuses them.
        if (m_ppBuffer[track]) continue;
        auto buffer = std::make_unique<SampleBuffer>();
        MediaBufferParams params;
        // Each slot fits the largest indexed sample plus kMaxSamplePrefix. With a largest sample
        // of 4000 bytes a slot holds 4016 bytes; an empty index still gets 17.
        params.m_prefInputBufferSize = params.m_prefOutputBufferSize =
            std::max<size_t>(m_pTrackIndex[track].LargestSample(), 1) + kMaxSamplePrefix;
        params.m_numberOfFrames = kTrackBufferSamples;
        const Status status = buffer->Init(&params);
        if (status != UMC_OK) return status;
        m_ppBuffer[track] = std::move(buffer);
    }
    // Cleared before any thread starts, because TrackReadLoop leaves at once while m_bStop is set.
    m_bStop.store(false);
    const bool normalRate = m_pInfo->m_dRate.load() == 1.0;
    for (uint32_t track = 0; track < count; ++track) {
        const TrackInfo& t = *m_pInfo->m_ppTrackInfo[track];
        if (t.m_isSelected.load() && (normalRate || IsVideoTrack(t.m_Type))) {
            if (StartTrackThread(track) != UMC_OK) return UMC_ERR_FAILED;
        } else {
            // A track that is not read is marked ended at once, so its consumer gets end of stream
            // instead of waiting.
            m_ppBuffer[track]->UnLockInputBuffer(nullptr, UMC_ERR_END_OF_STREAM);
        }
    }
    return UMC_OK;
}

Status IndexSplitter::StartTrackThread(uint32_t track) {
    const double rate = m_pInfo->m_dRate.load();
    auto thread = std::make_unique<plat::WorkerThread>(
        "index-splitter", [this, track, rate](plat::WorkerThread&) { TrackReadLoop(track, rate); });
    if (!thread->start()) return UMC_ERR_FAILED;
    m_TrackThreads[track] = std::move(thread);
    return UMC_OK;
}

void IndexSplitter::JoinReadingThreads() {
    for (std::unique_ptr<plat::WorkerThread>& thread : m_TrackThreads) {
        // Each thread gets up to 10 seconds to end.
        if (thread) thread->stop(std::chrono::milliseconds(10000));
        thread.reset();
    }
    // Wakes every consumer, so a WaitForSample blocked on a stopped track returns.
    SignalSamples();
}

bool IndexSplitter::ReadEntry(uint32_t track, const IndexEntry& entry, MediaData& slot) {
    uint8_t* dst = static_cast<uint8_t*>(slot.GetDataPointer());
    // The prefix is written at the start of the slot, and the file bytes are read in right after
    // it.
    const uint32_t prefix = m_SamplePrefix ? m_SamplePrefix(track, entry.size, dst) : 0;
    // A sample that does not fit together with its prefix is not read; false makes the caller
    // deliver it empty.
    if (prefix + size_t{entry.size} > slot.GetBufferSize()) return false;
    uint32_t length = entry.size;
    Status status;
    {
        // The seek and the read stay under one lock because the other tracks' threads move the
        // same reader in between.
        std::lock_guard lock(m_ReaderLock);
        status = m_pReader->SetPosition(entry.offset);
        if (status == UMC_OK) status = DataReader::ReadWithRetry(m_pReader, dst + prefix, &length);
    }
    // A short read at the end of a file still delivers what came.
    if (status != UMC_OK && status != UMC_ERR_END_OF_STREAM) length = 0;
    // For H264 the NAL length prefixes in the bytes just read are replaced in place. A length that
    // runs past the sample is only logged, and the sample still goes out.
    if (m_pInfo->m_ppTrackInfo[track]->m_Type == TRACK_H264 &&
        !fmt::ReplaceLengthPrefixes({dst + prefix, length}))
        plat::log(plat::LogLevel::Warn, kLogComponent,
                  "track %u: a NAL unit length at offset %llu runs past its sample of %u bytes", track,
                  static_cast<unsigned long long>(entry.offset), length);
    // A read that brought no bytes gives an empty sample even when a prefix was written, so a
    // header never goes out alone.
    slot.SetDataSize(length > 0 ? prefix + length : 0);
    return true;
}

bool IndexSplitter::Advance(TrackIndex& index, double rate) {
    // At rate 1.0 each entry is read in turn. At other rates the cursor steps ceil(|rate|) entries
    // (3 at 2.5 or -2.5) and, unless it lands on a key entry, goes on with NextKey or PreviousKey.
    // A false result ends the track.
    if (rate == 1.0) return index.Step(1);
    const int64_t steps = static_cast<int64_t>(std::ceil(std::fabs(rate)));
    if (rate > 0) return index.Step(steps) && (index.Current()->IsKey() || index.NextKey());
    return index.Step(-steps) && (index.Current()->IsKey() || index.PreviousKey());
}

void IndexSplitter::TrackReadLoop(uint32_t track, double rate) {
    // A rate of 0 returns at once without touching the buffer.
    if (rate == 0.0) return;
    MediaBuffer& buffer = *m_ppBuffer[track];
    TrackIndex& index = m_pTrackIndex[track];
    const TrackInfo& info = *m_pInfo->m_ppTrackInfo[track];
    const bool video = IsVideoTrack(info.m_Type);
    // Either a stop or deselecting the track ends the loop.
    auto reading = [&] { return !m_bStop.load() && info.m_isSelected.load(); };
    const IndexEntry* entry = index.Current();
    while (entry && reading()) {
        MediaData slot;
        Status status = buffer.LockInputBuffer(&slot);
        // With a full buffer the thread waits for a sample to be given back, a stop, or
        // kFullBufferWaitMs, and then tries again.
        while (status == UMC_ERR_NOT_ENOUGH_BUFFER && reading()) {
            m_SampleTaken.waitAndReset(kFullBufferWaitMs);
            status = buffer.LockInputBuffer(&slot);
        }
        // A slot locked just before the stop is given back empty. No end-of-stream mark is written
        // on a stop.
        if (!reading()) {
            if (status == UMC_OK) {
                slot.SetDataSize(0);
                buffer.UnLockInputBuffer(&slot, UMC_OK);
            }
            return;
        }
        if (status != UMC_OK) break;
        uint64_t available;
        {
            std::lock_guard lock(m_ReaderLock);
            available = m_pReader->GetSize(PRIMARY_CHANNEL);
        }
        // The test is written so it cannot overflow. With 1000 bytes available, an offset of 900
        // and a size of 200, the check is 200 > 100, so the track ends with end of stream.
        if (entry->offset > available || entry->size > available - entry->offset) {
            plat::log(plat::LogLevel::Warn, kLogComponent,
                      "track %u: sample at %llu of %u bytes lies past the end of the input (%llu bytes)",
                      track, static_cast<unsigned long long>(entry->offset), entry->size,
                      static_cast<unsigned long long>(available));
            slot.SetDataSize(0);
            buffer.UnLockInputBuffer(&slot, UMC_ERR_END_OF_STREAM);
            TellConsumer(track);
            return;
        }
        // A sample that does not fit still goes out, empty, with its times and frame type.
        if (!ReadEntry(track, *entry, slot)) slot.SetDataSize(0);
        slot.SetTime(entry->pts, entry->dts);
        slot.SetFrameType(video && entry->frameType <= kLargestVideoFrameType
                              ? static_cast<FrameType>(entry->frameType)
                              : NONE_PICTURE);
        const bool filled = slot.GetDataSize() > 0;
        buffer.UnLockInputBuffer(&slot, UMC_OK);
        // The consumer is told only about samples that carry bytes; empty ones enter the buffer
        // silently.
        if (filled) TellConsumer(track);
        // A failed step, at either end of the index, ends the loop.
        entry = Advance(index, rate) ? index.Current() : nullptr;
    }
    // End of stream is marked when the index ran out, the buffer failed or the track was
    // deselected, but not when a stop ended the loop. The consumer is told in every case.
    if (!m_bStop.load()) buffer.UnLockInputBuffer(nullptr, UMC_ERR_END_OF_STREAM);
    TellConsumer(track);
}

Status IndexSplitter::SetTimePosition(double seconds) {
    // A splitter without an index (the raw splitters) cannot move.
    if (m_pTrackIndex.empty()) return UMC_ERR_NOT_IMPLEMENTED;
    if (!m_pReader || !m_pInfo) return UMC_ERR_NOT_INITIALIZED;
    // The threads stop first, so the cursors below move only while no thread reads them. Reading
    // resumes only with Run.
    StopThreads();
    double target = seconds;
    const int32_t video = FirstSelectedTrack(true);
    if (video >= 0) {
        TrackIndex& index = m_pTrackIndex[video];
        const IndexEntry* current = index.Current();
        // The target is relative to the video cursor. With the cursor at 10.0 s, a call with 5
        // seeks to 15.0 s, or to the earlier key entry's time, say 12.0 s. Without a current entry
        // the target is the given seconds.
        if (current) target += current->Time();
        if (index.Seek(target) && !index.Current()->IsKey() && index.PreviousKey())
            target = index.Current()->Time();
    }
    // The other selected tracks go to the video key's time so that every track restarts together.
    // Deselected tracks keep their cursors.
    for (size_t track = 0; track < m_pTrackIndex.size(); ++track) {
        if (static_cast<int32_t>(track) == video || !m_pInfo->m_ppTrackInfo[track]->m_isSelected.load())
            continue;
        m_pTrackIndex[track].Seek(target);
    }
    return UMC_OK;
}

Status IndexSplitter::GetTimePosition(double& seconds) {
    seconds = 0;
    if (m_pTrackIndex.empty()) return UMC_ERR_NOT_IMPLEMENTED;
    int32_t track = FirstSelectedTrack(true);
    // Video is preferred; without a selected video track, the first selected track of any kind
    // gives the position.
    if (track < 0) track = FirstSelectedTrack(false);
    if (track < 0) return UMC_ERR_FAILED;
    const IndexEntry* entry = m_pTrackIndex[track].Current();
    if (!entry) return UMC_ERR_FAILED;
    seconds = entry->Time();
    return UMC_OK;
}

Status IndexSplitter::EnableTrack(uint32_t track, int32_t state) {
    if (!m_pInfo || track >= m_pInfo->m_nOfTracks || track >= m_pInfo->m_ppTrackInfo.size() ||
        !(m_pInfo->m_ppTrackInfo[track]->m_Type & TRACK_ANY))
        return UMC_ERR_FAILED;
    std::atomic<int32_t>& selected = m_pInfo->m_ppTrackInfo[track]->m_isSelected;
    // When the state is unchanged, no thread starts or stops.
    if (selected.load() == state) return UMC_OK;
    if (state == 0) {
        selected.store(0);
        // Wakes this track's thread if it is waiting for room, so it sees the deselection without
        // waiting out its timeout.
        m_SampleTaken.set();
        if (track < m_TrackThreads.size() && m_TrackThreads[track]) {
            m_TrackThreads[track]->stop(std::chrono::milliseconds(10000));
            m_TrackThreads[track].reset();
        }
        Status first = UMC_OK;
        // The first failing reset is the status returned.
        if (track < m_ppBuffer.size() && m_ppBuffer[track]) first = m_ppBuffer[track]->Reset();
        if (track < m_ppHandedOut.size()) {
            const Status s = m_ppHandedOut[track].Reset();
            if (first == UMC_OK) first = s;
        }
        if (track < m_pIsHandedOut.size()) m_pIsHandedOut[track] = 0;
        return first;
    }
    selected.store(1);
    // Audio is read only at the normal rate.
    const bool readable =
        m_pInfo->m_dRate.load() == 1.0 || IsVideoTrack(m_pInfo->m_ppTrackInfo[track]->m_Type);
    // A thread starts here only while reading runs; after a stop, Run starts it. The start's own
    // result is not returned.
    if (!m_bStop.load() && readable && track < m_TrackThreads.size() && track < m_pTrackIndex.size())
        StartTrackThread(track);
    return UMC_ERR_FAILED;
}

}  // namespace UMC
