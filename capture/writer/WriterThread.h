// The recording writer: chunk queues filled by the capture thread, the announcement gate, and a
// writer thread of lowest priority that hands them to the recording's sink one per 100 ms cycle
// (RecordingSink.h: plain .dv/.m2t files with byte-exact splits, or QuickTime movies), the drain
// and the bounded stop at close, and the failure state.
//
// Locking: every public operation takes the writer lock itself; callers hold no writer lock.
// The writer thread holds the lock only while it looks at the queues, the announced ids and the
// split points; it writes without it, so the capture thread never waits for the disk.
// Callbacks on the writer thread: the name source after a failed split, and the
// CAPN_SPLIT_FILE_OPENED text sent through the notifier.
//
// Failures: a write error or a full queue puts the writer in a failed state (Failure()), refuses
// further chunks and writes nothing more; the engine polls it and stops the recording with
// STOP_STREAM_ERROR.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "CPtrQueue.h"
#include "CaptureNotifier.h"
#include "ChunkBufferPool.h"
#include "Clock.h"
#include "DeviceRecord.h"
#include "WorkerThread.h"
#include "WriterFile.h"

namespace capture {

struct WriterCore;

enum class WriterFailure : int32_t {
    None = 0,
    QueueFull = 1,    // the disk did not keep up with the capture, or chunks were left unwritten at close
    WriteError = 2,   // a write, close or header update failed
    StopTimeout = 3,  // the thread did not end within the bounded stop (files left to it)
};

struct WriterOptions {
    WriterFileSystem* fileSystem = nullptr;  // null: real files
    const plat::Clock* clock = nullptr;      // null: the system clock
    bool runThread = true;                   // false: no thread; the owner calls RunCycle()
    size_t maxQueuedChunks = 300;            // per queue; one chunk per 200 ms poll, so a minute
    uint64_t maxQueuedBytes = 512ull << 20;  // per queue
    uint32_t closeDrainMs = 1500;            // time Close gives the thread to write what is queued
    uint32_t stopBoundMs = 2000;
    std::shared_ptr<ChunkBufferPool> bufferPool;  // written chunks go back here (null: freed)
    // The name a split file takes when its own was taken meanwhile (by another recording, or by an
    // earlier split named in the same second), given the taken one; null: the next name of the
    // writer's name source. Called on the writer thread without the writer lock; never again once
    // a Close that gave the thread up has returned.
    std::function<std::u16string(const std::u16string& taken)> freeNameFor;
};

class WriterThread {
public:
    // The next free file name, asked for when a split file cannot be created; the name is kept by
    // whoever gives it out, so the file opened later is the one the writer reports. No writer
    // lock is held during the call; none is made once a Close that gave the thread up returned.
    using NameSource = std::function<std::u16string()>;

    static constexpr int64_t kCatchUpDistance = 10;  // chunks past the announcement written anyway
    static constexpr uint32_t kCycleMs = 100;
    static constexpr uint32_t kShortWaitMs = 30;

    WriterThread(CaptureNotifier& notifier, NameSource nextName, WriterOptions options = {});
    ~WriterThread();  // closes
    WriterThread(const WriterThread&) = delete;
    WriterThread& operator=(const WriterThread&) = delete;

    // Plain file of stream type 0 or 1. 1 opened (thread running), 0 failed. Also reopens a file
    // after a failed split; the one writer thread then carries on.
    int OpenPlain(int32_t streamType, std::u16string_view path);
    // As OpenPlain without setting the stream type (the caller sets it up).
    int StartPlain(std::u16string_view path);
    // Movie of stream type 2 (YUY2) or 3 (Motion-JPEG) with its side file. Refuses a null
    // record, another type, and sound other than 16-bit PCM.
    int OpenMovie(const StreamFormatRecord* format, std::u16string_view path, int32_t streamType,
                  int32_t wide);
    // Text of the movie's user-data atom (null: none). Always 1.
    int SetUserText(const char16_t* text);

    // 1 queued, 0 refused (not open, null or empty bytes, failed, or the queue is full).
    int QueueVideo(uint32_t length, int64_t chunkId, const uint8_t* bytes);
    int QueueAudio(uint32_t length, int64_t chunkId, const uint8_t* bytes);
    // As above, taking the buffer without a copy. A refused buffer stays with the caller.
    // `frames` says where the chunk's frames begin (plain files count them per file).
    int QueueVideo(int64_t chunkId, std::vector<uint8_t>&& bytes, ChunkFrames frames = {});
    int QueueAudio(int64_t chunkId, std::vector<uint8_t>&& bytes);
    // The plain file ends `offset` bytes into chunk `chunkId`; the rest goes into `nextPath`.
    // Split points queue up, so several may wait for the writer. Always 1.
    int SetSplitPoint(std::u16string_view nextPath, int64_t chunkId, int64_t offset);
    // The writer may write up to this chunk. Always 1.
    int Announce(int64_t chunkId);
    // Writes what is queued (within the bounded stop), stops the thread and closes the files; a
    // movie gets its final header and loses its side file. Nothing happens when not open.
    void Close();

    // One writer cycle, as the thread runs it (tests run it by hand with runThread false).
    void RunCycle();

    bool IsOpen() const;      // a recording is open (thread running)
    bool IsFileOpen() const;  // its main file is open (false after a failed split)
    bool IsMovie() const;
    int32_t StreamType() const;
    std::u16string Path() const;  // the current file
    // Read without the lock by the capture thread to prune its index.
    int64_t LastWrittenVideoId() const;
    int64_t LastWrittenAudioId() const;
    // Movie: pictures and audio sample frames that reached the file.
    uint32_t VideoFrames() const;
    // Frames in the current (or, after Close, the last) main file.
    uint64_t FileFrames() const;
    // Plain files: frames queued that no file holds (not written, cut back after a write error, or
    // in a file that was deleted). Final once the recording closed.
    uint64_t FramesLost() const;
    uint32_t LargestCount() const;
    // Media bytes that reached the files since the recording opened.
    uint64_t BytesWritten() const;
    // Length of the current (or, after Close, the last) main file.
    uint64_t CurrentFileBytes() const;
    WriterFailure Failure() const;
    bool Failed() const { return Failure() != WriterFailure::None; }
    // The failure was a write refused for want of space (ENOSPC, EDQUOT).
    bool OutOfSpace() const;
    // A file of the recording lost its name while it was written (deleted, alone or with its
    // folder): whatever has that name now is not the writer's file.
    bool FileRemoved() const;

private:
    int StartPlainLocked(std::u16string_view path);
    int StartMovie(std::u16string_view path, const StreamFormatRecord& format, int32_t streamType,
                   int32_t wide);
    bool StartThread();

    CaptureNotifier& m_Notifier;
    NameSource m_NextName;
    WriterOptions m_Options;
    std::shared_ptr<WriterCore> core() const { return m_Core.load(); }

    // The thread keeps the core alive, so a thread left running past the bounded stop never
    // touches freed memory; Close then starts over with a fresh core (swapped atomically, as a
    // queue call from the capture thread may still arrive).
    std::atomic<std::shared_ptr<WriterCore>> m_Core;
    // Opening and closing may come from an API thread and the capture thread (free-space guard)
    // at once; they are serialised here. The writer thread never takes this lock.
    std::mutex m_LifeLock;
    std::unique_ptr<plat::WorkerThread> m_Thread;  // guarded by m_LifeLock
};

}  // namespace capture
