// Frame assemblers: the demuxer writes each PES payload of a track into the assembler's input (in
// place, with the PES's PTS as start time, DTS as decoding time and, in a SplMediaData, the
// packet's byte position) and a player thread takes the complete elementary-stream frames out of
// a bounded queue, each with the times and position of the PES it began in. The base class passes whole PES
// packets through; the kinds of FrameConstructorKinds.h cut frames with libavcodec's parsers.
//
// Threads: the input side (LockInputBuffer, UnLockInputBuffer, HasCompleteFrame) runs on the
// demuxing thread, the output side on one player thread, both at the same time. Init, Reset and
// Close need both to be idle.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "KitMemory.h"
#include "MediaBuffer.h"
#include "SampleBuffer.h"

namespace UMC {

class FrameConstructorParams : public MediaBufferParams {
    UMC_CLASS_IDENTITY(FrameConstructorParams, MediaBufferParams)
public:
    // m_prefInputBufferSize: bytes of frames the assembler holds (4 MB video, 1 MB audio);
    // m_numberOfFrames: frames it holds.
    KitObject* m_pInfo = nullptr;    // the track's information (borrowed), handed back by GetInfo
    uint32_t m_uiTrackType = 0;      // the stream parser's track type (audio kinds pick a parser)
    int32_t m_iAudioStreamType = 0;  // audio stream type hint (AAC_MPEG4_STREAM: AAC in LATM)
    // As the demuxer sets them; the assemblers always hand out whole frames and take any input
    // as a run of payload bytes.
    bool m_bStopAtFrame = true;
    bool m_bPureStream = false;  // an elementary stream without PES packets
    // The largest piece of input one lock lends, when less than FrameConstructor::kInputRoom (0:
    // that), for a caller that only feeds small streams (fuzzing).
    size_t m_inputRoom = 0;
};

// What goes with a piece of input or a frame: its times, the stream byte where its packet began
// and, for a frame, its type.
struct FrameStamp {
    double pts = kTimeUnknown;
    double dts = kTimeUnknown;
    uint64_t position = 0;
    FrameType type = NONE_PICTURE;
};

class FrameConstructor : public MediaBuffer {
    UMC_CLASS_IDENTITY(FrameConstructor, MediaBuffer)
public:
    // Flag of a SplMediaData input record: the bytes begin a PES packet. An input that is not a
    // SplMediaData is taken as a whole PES packet.
    static constexpr uint32_t kPesStartFlag = 0x20;
    // The largest piece of input one lock lends (a program-stream packet fits), unless the
    // parameters ask for less.
    static constexpr size_t kInputRoom = 128 * 1024;
    // Zeroed bytes after the input that libavcodec's parsers may read.
    static constexpr size_t kInputPadding = 64;

    FrameConstructor() = default;
    ~FrameConstructor() override;
    FrameConstructor(const FrameConstructor&) = delete;
    FrameConstructor& operator=(const FrameConstructor&) = delete;

    // A MediaBufferParams or FrameConstructorParams. UMC_ERR_NULL_PTR, UMC_ERR_INIT for sizes of
    // 0 or a parser that cannot be had, UMC_ERR_ALLOC.
    Status Init(MediaBufferParams* params) override;
    Status Close() override;

    // Room for the next payload. UMC_ERR_NOT_ENOUGH_BUFFER while frames wait for room in the
    // queue, UMC_ERR_END_OF_STREAM after the end mark.
    Status LockInputBuffer(MediaData* in) override;
    // As LockInputBuffer, but room is lent while frames wait for room in the queue, as long as the
    // complete frames and the lent room stay within the buffer's bytes: a track read far ahead of
    // another one that a player waits for goes on taking frames instead of holding that one back.
    Status LockInputBeyondQueue(MediaData* in);
    // Assembles the payload. With UMC_ERR_END_OF_STREAM (with or without a record) the last frame
    // is completed and the queue ends once it is out. UMC_ERR_INVALID_STREAM when a frame had to
    // be dropped because it is larger than the assembler's buffer; the stream goes on.
    Status UnLockInputBuffer(MediaData* in, Status streamStatus = UMC_OK) override;
    // The oldest complete frame with its PTS (start time), DTS (decoding time) and frame type; a
    // SplMediaData also gets the byte position where the frame's packet began.
    Status LockOutputBuffer(MediaData* out) override;
    Status UnLockOutputBuffer(MediaData* out, OutputUnlock use = OutputUnlock::Consume) override;
    Status Reset() override;

    // A live source gone quiet: the frame being gathered is completed as the end mark would
    // complete it, but input goes on (the next bytes start a frame afresh).
    Status CompleteHeldFrame();
    // A complete frame is waiting that the output side has not locked yet.
    bool HasCompleteFrame();
    // Bytes of the complete frames not yet consumed: those queued and those waiting for room.
    size_t GetQueuedBytes();
    // Complete frames not yet consumed: those queued (a locked one too) and those waiting for room.
    size_t GetQueuedFrames();
    // The stream byte where the oldest of those frames began; none while there is none.
    std::optional<uint64_t> GetOldestPosition();
    // Input side: the description (size, times, position, type) of the oldest frame this side
    // completed that no call has taken yet; false when none. It lets the feeding thread report each
    // new frame once without touching the output side, which a player thread owns.
    bool TakeAssembledFrame(FrameStamp& stamp, size_t& size);
    KitObject* GetInfo() const { return m_pInfo; }
    // Frames dropped because they did not fit the buffer (or never ended inside it).
    uint64_t GetDroppedFrames() const { return m_dropped.load(); }

protected:
    // The track's payload bytes in order. The base keeps each PES packet whole.
    virtual Status Assemble(const uint8_t* data, size_t size, const FrameStamp& stamp, bool pesStart);
    // No more input: hand out what is held.
    virtual Status Flush();
    // Starts the kind's own state afresh (Init and Reset).
    virtual Status StartAssembly() { return UMC_OK; }
    virtual void StopAssembly() {}

    // Queues one complete frame (copied). UMC_ERR_INVALID_STREAM when it can never fit.
    Status Emit(const uint8_t* data, size_t size, const FrameStamp& stamp);
    size_t MaxFrameSize() const { return m_maxFrame; }
    const FrameConstructorParams& Params() const { return m_params; }
    void CountDropped() { m_dropped.fetch_add(1); }

private:
    struct PendingFrame {
        std::vector<uint8_t> bytes;
        FrameStamp stamp;
    };
    // Forgets the input, the gathered PES and the waiting frames; the kind's state stops.
    void ClearState();
    // Moves waiting frames into the queue and sets the queue's end mark once they are in.
    // Caller holds m_producer.
    void MovePending();
    Status LendInput(MediaData* in, bool beyondQueue);
    bool TryQueue(const uint8_t* data, size_t size, const FrameStamp& stamp);

    FrameConstructorParams m_params;
    KitObject* m_pInfo = nullptr;
    SampleBuffer m_queue;
    size_t m_maxFrame = 0;
    std::atomic<uint64_t> m_dropped{0};
    std::atomic<bool> m_outputHeld{false};

    // The input side's own (demuxing thread): the lent room and the PES being gathered.
    AlignedBytes m_input;
    size_t m_inputRoom = kInputRoom;  // bytes of m_input a lock lends
    bool m_inputLocked = false;
    std::vector<uint8_t> m_pes;
    bool m_pesDropped = false;  // the PES being gathered outgrew the buffer: skip to the next start
    FrameStamp m_pesStamp;
    // Frames completed and not yet taken by TakeAssembledFrame; the oldest are forgotten beyond
    // kAssembledMemory so that a feeder that never asks keeps no growing list.
    struct AssembledFrame {
        FrameStamp stamp;
        size_t size = 0;
    };
    static constexpr size_t kAssembledMemory = 1024;
    std::deque<AssembledFrame> m_assembled;

    // Serialises the queue's input side: the demuxing thread queues frames, and the output side
    // moves frames still waiting (after the demuxer stopped feeding) before it looks.
    std::mutex m_producer;
    std::deque<PendingFrame> m_pending;  // guarded by m_producer
    bool m_ending = false;               // guarded by m_producer: end mark given, not yet queued
    bool m_ended = false;                // guarded by m_producer
};

// Passes each PES packet through as one frame (raw-PES mode, unknown video kinds).
class PesFrameConstructor : public FrameConstructor {
    UMC_CLASS_IDENTITY(PesFrameConstructor, FrameConstructor)
};

}  // namespace UMC
