// Splitter base: per-track sample buffers, in-place hand-out, stop.
#include "IndexSplitter.h"

#include <cmath>

#include "SampleBuffer.h"

namespace UMC {

namespace {

// Gives a locked output sample back as used up.
Status ReleaseSample(MediaBuffer& buffer, MediaData& sample) {
    sample.SetDataSize(0);
    return buffer.UnLockOutputBuffer(&sample, OutputUnlock::Consume);
}

// Gives a locked output sample back unread: it stays the next sample, also when it is empty.
Status KeepSample(MediaBuffer& buffer, MediaData& sample) {
    return buffer.UnLockOutputBuffer(&sample, OutputUnlock::Keep);
}

}  // namespace

IndexSplitter::~IndexSplitter() {
    // A subclass's own threads are gone by now; only the track threads can be left.
    if (!m_bStop.exchange(true)) IndexSplitter::JoinReadingThreads();
    // The reader is only forgotten here, never deleted.
    m_pReader = nullptr;
}

// Only the reader and the live flag are kept. m_bStop stays true, so nothing is read until Run.
Status IndexSplitter::Init(SplitterParams* params, StreamDescription*, bool live) {
    if (!params || !params->m_pDataReader) return UMC_ERR_NULL_PTR;
    m_pReader = params->m_pDataReader;
    m_bLive = live;
    return UMC_OK;
}

Status IndexSplitter::Close() {
    StopThreads();
    m_pReader = nullptr;
    return UMC_OK;
}

MediaBuffer* IndexSplitter::SelectedBuffer(uint32_t track) const {
    // Both m_nOfTracks and the vector sizes are checked because they are kept apart, and the
    // buffers exist only once Run has created them.
    if (!m_pInfo || track >= m_pInfo->m_nOfTracks || track >= m_pInfo->m_ppTrackInfo.size() ||
        track >= m_ppBuffer.size() || !m_ppBuffer[track] ||
        !m_pInfo->m_ppTrackInfo[track]->m_isSelected.load())
        return nullptr;
    return m_ppBuffer[track].get();
}

uint64_t IndexSplitter::GetQueuedBytes(uint32_t track) {
    // A null result, whether from SelectedBuffer or from the cast, counts as 0 bytes.
    auto* samples = KitCast<SampleBuffer>(static_cast<KitObject*>(SelectedBuffer(track)));
    return samples ? samples->GetQueuedBytes() : 0;
}

Status IndexSplitter::LockNextSample(MediaData* data, uint32_t track) {
    MediaBuffer* buffer = SelectedBuffer(track);
    if (!buffer || !data || track >= m_pIsHandedOut.size()) return UMC_ERR_FAILED;
    // The sample handed out before is consumed now.
    if (m_pIsHandedOut[track]) {
        // The earlier sample goes back only when the consumer asks for the next one, so the bytes
        // handed out stay in place until then. SampleTaken then wakes a reading thread that is
        // waiting for room.
        ReleaseSample(*buffer, m_ppHandedOut[track]);
        m_pIsHandedOut[track] = 0;
        SampleTaken(track);
    }
    // The answer of LockOutputBuffer is returned as it stands, whether a sample, no sample yet or
    // end of stream.
    return buffer->LockOutputBuffer(data);
}

void IndexSplitter::SampleTaken(uint32_t) { m_SampleTaken.set(); }

Status IndexSplitter::GetNextData(MediaData* data, uint32_t track) {
    const Status status = LockNextSample(data, track);
    if (status == UMC_OK) {
        // A copy of the locked sample is kept so that the next LockNextSample, or a stop, can give
        // it back.
        m_ppHandedOut[track] = *data;
        m_pIsHandedOut[track] = 1;
    }
    return status;
}

Status IndexSplitter::CheckNextData(MediaData* data, uint32_t track) {
    const Status status = LockNextSample(data, track);
    // The sample is locked and at once given back with Keep, so the next GetNextData on this track
    // locks the same sample again.
    if (status == UMC_OK) KeepSample(*m_ppBuffer[track], *data);
    return status;
}

Status IndexSplitter::GetInfo(SplitterInfo** info) {
    if (!info) return UMC_ERR_NULL_PTR;
    *info = m_pInfo.get();
    return UMC_OK;
}

Status IndexSplitter::SetRate(double rate) {
    if (!m_pReader) return UMC_ERR_NOT_INITIALIZED;
    // std::trunc drops the fraction: 2.7 becomes 2.0 and -1.5 becomes -1.0. Run reads this rate
    // when it starts the threads again.
    if (m_pInfo) m_pInfo->m_dRate.store(std::trunc(rate));
    StopThreads();
    return UMC_OK;
}

Status IndexSplitter::UpdateRate(double rate) {
    if (!m_pReader) return UMC_ERR_NOT_INITIALIZED;
    // Running threads captured the rate when StartTrackThread started them, so they go on at the
    // old rate. Only threads started later use this one.
    if (m_pInfo) m_pInfo->m_dRate.store(rate);
    return UMC_OK;
}

void IndexSplitter::SignalSamples() {
    for (plat::Event& delivered : m_SampleDelivered) delivered.set();
}

Status IndexSplitter::WaitForSample(uint32_t track, uint32_t ms) {
    if (track >= kNewsTracks) return UMC_ERR_NOT_IMPLEMENTED;
    // The wait resets the event, so several deliveries before one wait give a single UMC_OK.
    return m_SampleDelivered[track].waitAndReset(ms) ? UMC_OK : UMC_ERR_TIMEOUT;
}

Status IndexSplitter::StopThreads() {
    // m_bStop is already true whenever nothing runs, so a second stop, or a stop before Run,
    // leaves the buffers untouched.
    if (m_bStop.load()) return UMC_OK;
    if (!m_pReader) return UMC_ERR_NOT_INITIALIZED;
    m_bStop.store(true);
    // Wakes a thread that is waiting for room, so it sees m_bStop at once rather than at the end
    // of its timed wait.
    m_SampleTaken.set();
    JoinReadingThreads();
    Status first = UMC_OK;
    auto keepFirst = [&first](Status s) {
        if (first == UMC_OK && s != UMC_OK) first = s;
    };
    // Every buffer and held sample is reset, and the first failing status is the one returned.
    for (size_t track = 0; track < m_ppBuffer.size(); ++track) {
        if (m_ppBuffer[track]) keepFirst(m_ppBuffer[track]->Reset());
        if (track < m_ppHandedOut.size()) keepFirst(m_ppHandedOut[track].Reset());
        if (track < m_pIsHandedOut.size()) m_pIsHandedOut[track] = 0;
    }
    return first;
}

}  // namespace UMC
