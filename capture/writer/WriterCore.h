// The state a recording writer shares between its owner, its thread and its sink. The thread
// keeps the core alive, so a thread left running past a bounded stop never touches freed memory.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "CPtrQueue.h"
#include "CaptureNotifier.h"
#include "ChunkBufferPool.h"
#include "Clock.h"
#include "RecordingSink.h"
#include "WriterFile.h"
#include "WriterThread.h"

namespace capture {

struct WriterCore {
    WriterCore(CaptureNotifier& n, const WriterThread::NameSource& names, const WriterOptions& o);

    CaptureNotifier& notifier;
    const WriterOptions options;  // without freeNameFor, which is kept below
    WriterFileSystem& fs;
    const plat::Clock& clock;

    mutable std::mutex lock;        // the writer lock
    CPtrQueue videoQueue;           // guarded by lock
    CPtrQueue audioQueue;           // guarded by lock
    std::deque<SplitPoint> splits;  // guarded by lock; chunk-id order
    int64_t announcedVideo = -1;    // guarded by lock
    int64_t announcedAudio = -1;    // guarded by lock
    std::u16string path;            // guarded by lock
    std::string userText;           // guarded by lock; UTF-8
    // Ends the thread's pause between cycles early: a chunk was announced (it is written while
    // the capture thread's copy of it is still in the caches), or Close is ending the thread.
    std::condition_variable wake;  // with lock
    bool chunkAnnounced = false;   // guarded by lock
    bool ending = false;           // guarded by lock
    std::mutex callbackLock;
    WriterThread::NameSource nameSource;                               // guarded by callbackLock
    std::function<std::u16string(const std::u16string&)> freeNameFor;  // guarded by callbackLock
    // Replaced under lock only while no thread writes; used by the thread without the lock.
    std::unique_ptr<RecordingSink> sink;

    std::atomic<bool> open{false};
    std::atomic<bool> fileOpen{false};
    std::atomic<bool> isMovie{false};
    std::atomic<bool> abandoned{false};  // a stop timed out; the thread must end without callbacks
    std::atomic<int32_t> streamType{STREAM_NONE};
    std::atomic<int64_t> lastWrittenVideo{-1};
    std::atomic<int64_t> lastWrittenAudio{-1};
    std::atomic<uint32_t> videoFrames{0};
    std::atomic<uint32_t> largestCount{0};
    std::atomic<uint64_t> bytesWritten{0};
    std::atomic<uint64_t> currentFileBytes{0};
    std::atomic<uint64_t> fileFrames{0};  // frames in the current main file
    // Plain files: frames of the chunks queued, and frames the recording's files still hold.
    std::atomic<uint64_t> framesQueued{0};
    std::atomic<uint64_t> framesWritten{0};
    // The files of the recording closed at splits, with their frames. Writer thread (and Close
    // after it ended).
    std::vector<std::pair<std::u16string, uint64_t>> closedFiles;
    std::atomic<int32_t> failure{static_cast<int32_t>(WriterFailure::None)};
    std::atomic<bool> outOfSpace{false};   // the first failure was a write to a full disk or quota
    std::atomic<bool> fileRemoved{false};  // a file of the recording lost its name while written

    // The owner's names for split files, "" when it has none. The owner's callbacks run under
    // callbackLock, and a stop that gives the thread up clears them under it, so a thread left
    // running never calls into an owner that may be gone.
    std::u16string NextName();
    std::u16string FreeNameFor(const std::u16string& taken);
    void DropCallbacks();

    // The first failure is kept and logged in words; true for that first one.
    bool Fail(WriterFailure why, const std::string& reason);
    // A file operation failed; errno says why (read first, before anything can change it).
    void FailIo(const char* action, const std::u16string& file);
    // False, with the recording failed, when the file lost its name (deleted, alone or with its
    // folder): what it held is gone, so its frames no longer count.
    bool StillNamed(bool named, const std::u16string& name);
    bool StillNamed(const WriterFile& file, const std::u16string& name) {
        return StillNamed(!file.removed(), name);
    }
    std::u16string CurrentPath() const;
    bool Failed() const { return failure.load() != static_cast<int32_t>(WriterFailure::None); }
    // A written chunk's buffer serves the capture thread again.
    void Recycle(std::unique_ptr<ChunkItem> item);
};

}  // namespace capture
