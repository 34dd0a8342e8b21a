/*
 * Turns PES payloads into frames and moves them into a SampleBuffer queue. The demuxing thread
 * borrows m_input through LendInput, and UnLockInputBuffer passes the written bytes to Assemble,
 * which gathers one PES in m_pes until the next start or Flush hands it to Emit. Emit records the
 * frame for TakeAssembledFrame and queues a copy, or parks it in m_pending when the queue has no
 * room. MovePending, called under m_producer from both sides, drains m_pending in order and sets
 * the queue's end mark once it is empty.
 */
#include "FrameConstructor.h"

#include <algorithm>
#include <cstring>

#include "BufferSpans.h"

namespace UMC {

FrameConstructor::~FrameConstructor() { FrameConstructor::Close(); }

Status FrameConstructor::Init(MediaBufferParams* params) {
    if (!params) return UMC_ERR_NULL_PTR;
    Close();
    // A FrameConstructorParams is copied whole; a plain MediaBufferParams fills only the base part
    // of m_params.
    if (auto* full = KitCast<FrameConstructorParams>(static_cast<KitObject*>(params)))
        m_params = *full;
    else
        static_cast<MediaBufferParams&>(m_params) = *params;
    m_pInfo = m_params.m_pInfo;
    if (m_params.m_prefInputBufferSize == 0 || m_params.m_numberOfFrames == 0) return UMC_ERR_INIT;
    MediaBufferParams queue;
    queue.m_numberOfFrames = m_params.m_numberOfFrames;
    // The queue gets the frame count and the average bytes per frame; max keeps that at least 1
    // when frames outnumber bytes.
    queue.m_prefInputBufferSize =
        std::max<size_t>(1, m_params.m_prefInputBufferSize / m_params.m_numberOfFrames);
    if (Status s = m_queue.Init(&queue); s != UMC_OK) return s;
    // The queue's capacity is the largest frame kept; Assemble and Emit drop anything larger.
    m_maxFrame = m_queue.GetCapacity();
    // A requested room above kInputRoom is capped at it, and 0 means kInputRoom.
    m_inputRoom = m_params.m_inputRoom > 0 ? std::min(m_params.m_inputRoom, kInputRoom) : kInputRoom;
    m_input = MakeAlignedBytes(m_inputRoom + kInputPadding);
    if (!m_input) return UMC_ERR_ALLOC;
    return StartAssembly();
}

Status FrameConstructor::Close() {
    ClearState();
    m_queue.Close();
    m_input.reset();
    return UMC_OK;
}

Status FrameConstructor::Reset() {
    ClearState();
    m_queue.Reset();
    // m_input exists only once an Init got past its allocation.
    return m_input ? StartAssembly() : UMC_ERR_NOT_INITIALIZED;
}

void FrameConstructor::ClearState() {
    StopAssembly();
    m_inputLocked = false;
    m_pes.clear();
    m_pesDropped = false;
    m_assembled.clear();
    {
        std::lock_guard guard(m_producer);
        m_pending.clear();
        m_ending = m_ended = false;
    }
    m_outputHeld = false;
}

Status FrameConstructor::LockInputBuffer(MediaData* in) { return LendInput(in, false); }

Status FrameConstructor::LockInputBeyondQueue(MediaData* in) { return LendInput(in, true); }

Status FrameConstructor::LendInput(MediaData* in, bool beyondQueue) {
    if (!in) return UMC_ERR_NULL_PTR;
    if (!m_input) return UMC_ERR_NOT_INITIALIZED;
    const size_t bound = m_params.m_prefInputBufferSize;
    // Lending beyond the queue still keeps queued and waiting bytes plus the lent room within
    // m_prefInputBufferSize: with 1 MB and 128 KB of room it refuses once more than 896 KB are
    // held.
    if (beyondQueue && GetQueuedBytes() + m_inputRoom > bound) return UMC_ERR_NOT_ENOUGH_BUFFER;
    {
        std::lock_guard guard(m_producer);
        if (m_ending || m_ended) return UMC_ERR_END_OF_STREAM;
        MovePending();
        // A plain lock refuses while frames wait, so a slow consumer holds the demuxer back
        // instead of m_pending growing.
        if (!m_pending.empty() && !beyondQueue) return UMC_ERR_NOT_ENOUGH_BUFFER;
    }
    LendRegion(*in, m_input.get(), {0, m_inputRoom});
    m_inputLocked = true;
    return UMC_OK;
}

Status FrameConstructor::UnLockInputBuffer(MediaData* in, Status streamStatus) {
    if (!m_input) return UMC_ERR_NOT_INITIALIZED;
    const bool endMark = streamStatus == UMC_ERR_END_OF_STREAM;
    Status result = UMC_OK;
    if (in && m_inputLocked) {
        m_inputLocked = false;
        size_t size = 0;
        if (!WrittenBytes(*in, m_input.get(), {0, m_inputRoom}, size)) {
            result = UMC_ERR_FAILED;
        } else {
            // Zeroes the padding after exactly the bytes written this time.
            Zero8u(m_input.get() + size, kInputPadding);
            auto* spl = KitCast<SplMediaData>(static_cast<KitObject*>(in));
            // A record that is not a SplMediaData counts as a whole packet, so it always starts
            // one.
            const bool pesStart = !spl || (spl->m_uiFlags & kPesStartFlag) != 0;
            const FrameStamp stamp{in->GetTime(), in->GetDecodingTime(), spl ? spl->GetAbsPos() : 0};
            // An empty record with the start flag still completes the previous packet; an empty
            // continuation does nothing.
            if (size > 0 || pesStart) result = Assemble(m_input.get(), size, stamp, pesStart);
        }
    } else if (!endMark) {
        // Only the end mark needs no lent room.
        return !in ? UMC_ERR_NULL_PTR : UMC_ERR_FAILED;
    }
    // The end mark completes the last packet, then MovePending queues the queue's own end mark
    // once every waiting frame is in; an assembly error wins over the flush status.
    if (endMark) {
        m_inputLocked = false;
        Status flushed = Flush();
        if (result == UMC_OK) result = flushed;
        std::lock_guard guard(m_producer);
        m_ending = true;
        MovePending();
    }
    return result;
}

Status FrameConstructor::CompleteHeldFrame() {
    if (!m_input) return UMC_ERR_NOT_INITIALIZED;
    {
        std::lock_guard guard(m_producer);
        if (m_ending || m_ended) return UMC_ERR_END_OF_STREAM;
    }
    return Flush();
}

Status FrameConstructor::Assemble(const uint8_t* data, size_t size, const FrameStamp& stamp, bool pesStart) {
    Status result = UMC_OK;
    if (pesStart) {
        result = Flush();
        // The new stamp belongs to the packet that begins now, after the previous one went out
        // with its own.
        m_pesStamp = stamp;
        m_pesDropped = false;
    }
    // After a drop, continuation bytes are discarded until the next packet start.
    if (m_pesDropped) return UMC_ERR_INVALID_STREAM;
    // With m_maxFrame 40000 and 39000 bytes gathered, a 2000-byte piece drops the whole packet.
    if (m_pes.size() + size > m_maxFrame) {
        // A packet larger than the buffer never fits: drop it and wait for the next start.
        m_pes.clear();
        m_pesDropped = true;
        CountDropped();
        return UMC_ERR_INVALID_STREAM;
    }
    m_pes.insert(m_pes.end(), data, data + size);
    return result;
}

Status FrameConstructor::Flush() {
    if (m_pes.empty()) return UMC_OK;
    Status s = Emit(m_pes.data(), m_pes.size(), m_pesStamp);
    m_pes.clear();
    return s;
}

bool FrameConstructor::TryQueue(const uint8_t* data, size_t size, const FrameStamp& stamp) {
    SplMediaData room;
    // False when the queue has no room for size bytes now; the frame is copied into the lent room.
    if (m_queue.LockInputRoom(&room, size) != UMC_OK) return false;
    if (size > 0) std::memcpy(room.GetDataPointer(), data, size);
    room.SetDataSize(size);
    room.SetTime(stamp.pts);
    room.SetDecodingTime(stamp.dts);
    room.SetFrameType(stamp.type);
    room.SetAbsPos(stamp.position);
    return m_queue.UnLockInputBuffer(&room) == UMC_OK;
}

Status FrameConstructor::Emit(const uint8_t* data, size_t size, const FrameStamp& stamp) {
    if (size > m_maxFrame) {
        CountDropped();
        return UMC_ERR_INVALID_STREAM;
    }
    // The list stays at kAssembledMemory entries at most, losing the oldest first.
    if (m_assembled.size() == kAssembledMemory) m_assembled.pop_front();
    m_assembled.push_back({stamp, size});
    std::lock_guard guard(m_producer);
    MovePending();
    // Queues directly only when nothing waits, so frames keep their order.
    if (m_pending.empty() && TryQueue(data, size, stamp)) return UMC_OK;
    m_pending.push_back({std::vector<uint8_t>(data, data + size), stamp});
    return UMC_OK;
}

bool FrameConstructor::TakeAssembledFrame(FrameStamp& stamp, size_t& size) {
    if (m_assembled.empty()) return false;
    stamp = m_assembled.front().stamp;
    size = m_assembled.front().size;
    m_assembled.pop_front();
    return true;
}

void FrameConstructor::MovePending() {
    while (!m_pending.empty()) {
        const PendingFrame& f = m_pending.front();
        // Stops at the first frame that does not fit, keeping the later ones behind it.
        if (!TryQueue(f.bytes.data(), f.bytes.size(), f.stamp)) return;
        m_pending.pop_front();
    }
    // The queue's end mark goes in only after every waiting frame, and only once.
    if (m_ending && !m_ended) {
        m_queue.UnLockInputBuffer(nullptr, UMC_ERR_END_OF_STREAM);
        m_ended = true;
    }
}

size_t FrameConstructor::GetQueuedBytes() {
    size_t bytes = m_queue.GetQueuedBytes();
    std::lock_guard producer(m_producer);
    for (const PendingFrame& frame : m_pending) bytes += frame.bytes.size();
    return bytes;
}

size_t FrameConstructor::GetQueuedFrames() {
    std::lock_guard producer(m_producer);
    return m_queue.GetSampleCount() + m_pending.size();
}

std::optional<uint64_t> FrameConstructor::GetOldestPosition() {
    // Frames wait in the queue before those waiting for room in it.
    if (const std::optional<uint64_t> queued = m_queue.GetOldestPosition()) return queued;
    std::lock_guard producer(m_producer);
    if (m_pending.empty()) return std::nullopt;
    return m_pending.front().stamp.position;
}

bool FrameConstructor::HasCompleteFrame() {
    std::lock_guard guard(m_producer);
    // A frame the output side has locked is still counted by the queue, so one is left out while
    // it is held.
    return !m_pending.empty() || m_queue.GetSampleCount() > (m_outputHeld ? 1u : 0u);
}

Status FrameConstructor::LockOutputBuffer(MediaData* out) {
    if (!m_input) return UMC_ERR_NOT_INITIALIZED;
    {
        std::lock_guard guard(m_producer);
        // The output side moves waiting frames itself, so frames parked after the demuxer stopped
        // feeding still reach the queue.
        MovePending();
    }
    Status s = m_queue.LockOutputBuffer(out);
    if (s == UMC_OK) m_outputHeld = true;
    return s;
}

Status FrameConstructor::UnLockOutputBuffer(MediaData* out, OutputUnlock use) {
    if (!m_input) return UMC_ERR_NOT_INITIALIZED;
    Status s = m_queue.UnLockOutputBuffer(out, use);
    // Cleared even when the queue's unlock fails.
    m_outputHeld = false;
    return s;
}

}  // namespace UMC
