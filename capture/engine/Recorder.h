// The recorder: the recording flags, starting and stopping recordings, the hand-off of each
// poll's bytes from the capture thread (index, split rules, writer queues), the names of the
// recording files and the opening of a file that had to wait for the stream kind.
//
// Threads that enter it: the program's thread (starts, stops, manual split), the capture thread
// (HandOff, the free-space check and the deferred opening, stops), the status thread (stops), the
// writer thread (the next file's name after a failed split).
//
// Locks, in the order they may be taken: m_HandOffLock, then m_NameLock or the host's analysis
// lock, then the writer's or the index list's own lock. None is held while a message is sent.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "CaptureNotifier.h"
#include "ChunkBufferPool.h"
#include "Clock.h"
#include "DeviceRecord.h"
#include "FrameIndexList.h"
#include "FreeSpaceGuard.h"
#include "IndexSplitState.h"
#include "RecordingNamer.h"
#include "SplitSink.h"
#include "TsChunkIndexer.h"
#include "WriterThread.h"

namespace capture {

constexpr uint64_t DEFAULT_FREE_SPACE_LIMIT = 10'000'000'000ull;
// A Motion-JPEG movie stops before its sample counter can wrap.
constexpr uint32_t MOVIE_LENGTH_LIMIT = 0xFFF00000u;

// What the recorder asks of the engine that owns it.
class RecorderHost {
public:
    virtual ~RecorderHost() = default;
    virtual int32_t streamType() const = 0;
    virtual int32_t streamMask() const = 0;
    // The format a movie is written with.
    virtual StreamFormatRecord streamFormat() = 0;
    // A new recording starts: the format scan runs again and DV alignment starts over.
    virtual void rescanFormat() = 0;
    virtual void restartDvAlignment() = 0;
    // The stream was lost in the middle of a poll: the detection starts over.
    virtual void onStreamLost() = 0;
    virtual TsIndexContext tsIndexContext() = 0;
    // Before a stop that is no fault: the ring's delivered bytes reach the recorder (not called
    // from a poll's own thread).
    virtual void drainBeforeStop() = 0;
};

struct RecorderOptions {
    const plat::Clock* clock = nullptr;  // null: the system clock
    FreeSpaceGuard::FreeBytes freeBytes;
    WriterOptions writer;
};

class Recorder final : private SplitSink {
public:
    Recorder(RecorderHost& host, CaptureNotifier& notifier, RecorderOptions options);
    ~Recorder() override;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // ---- the program's thread ----
    int SaveStart(const char16_t* path, const char16_t* extension, const char16_t* userText, int wide);
    int AutoSplitSaveStart(const char16_t* basePath, const char16_t* extension, int startNumber);
    int ManualSplit(const char16_t* name, const char16_t* second);

    // ---- the capture thread ----
    // One poll's whole frames or packets (moved into the writer's queue) and, for the kinds with
    // separate sound, the poll's audio bytes.
    void HandOff(int32_t type, bool detectedNow, std::vector<uint8_t>&& chunk,
                 std::span<const uint8_t> audio);
    // Buffers for the chunks handed off; written ones come back here.
    ChunkBufferPool& bufferPool() { return *m_Pool; }

    // ---- any thread ----
    // 1 when a recording was on; of two callers only one stops the recording.
    int StopRecording(int32_t reason);
    // A stop that is no fault: the bytes the device already delivered are recorded first.
    int StopRecordingAfterDrain(int32_t reason, bool onPollThread);
    // 1 when a file was closed.
    int CloseRecordingFile(int64_t frames);
    // Forms the next file's path (and *next when given). Always 1.
    int BuildNextFileName(std::u16string* next);
    // The free-space guard and the deferred opening; 1 to go on recording in this poll.
    int CheckDiskSpace();
    // The device went away under a recording: closes its file; a plain recording stops, an
    // automatic-split one stays armed for the stream's return. whileLocked runs under the
    // hand-off lock, so no deferred opening runs between it and the close.
    void OnDeviceRemoved(bool hasDevice, const std::function<void()>& whileLocked);
    std::u16string FormatTimestamp(int64_t wallSeconds) const { return m_Namer.Timestamp(wallSeconds); }

    bool isRecording() const { return m_Recording.load() != 0; }
    int64_t framesRecorded() const { return static_cast<int64_t>(m_Split.framesRecorded.load()); }
    std::u16string filePath() const;
    WriterThread& writer() { return m_Writer; }
    uint64_t freeSpaceLimit() const { return m_Guard.Limit(); }
    void setFreeSpaceLimit(uint64_t bytes) { m_Guard.SetLimit(bytes); }

private:
    bool TakeGivenPath(const char16_t* path, std::u16string& given);
    void StartRecordingCounters(bool autoSplit);
    int OpenRecordingFile(int32_t type, const std::u16string& path);
    // Opens m_FilePath exclusively, moving on to the next free name while the name exists; the
    // path opened, or nothing.
    std::optional<std::u16string> OpenNewRecordingFile(int32_t type);
    void TakeNextFreeName(int32_t type);
    // A free name for a split file whose name was taken meanwhile (writer thread).
    std::u16string FreeNameFor(const std::u16string& taken);
    // After the writer closed: the running count drops what no file holds, and is posted.
    void PostTrueFrameCount();
    // Split files are numbered by the counter, not time-stamped (m_NameLock held).
    bool CountsNames() const;
    // BuildNextFileName's work; the caller holds m_NameLock.
    void FormNextFileName(int32_t type, std::u16string* next);
    // The deferred opening of a recording armed before the stream kind was known.
    int OpenDeferredFile(int32_t type);
    // Indexes the chunk, queues it and its sound, applies the split rules (m_HandOffLock held).
    void RecordChunk(int32_t type, std::vector<uint8_t>&& chunk, std::span<const uint8_t> audio);

    // SplitSink: the index's split decisions reach the writer (capture thread).
    void setSplitPoint(ChunkId chunkId, int32_t offset) override;
    void announce(ChunkId chunkId) override;
    ChunkId lastWrittenChunk() const override;

    RecorderHost& m_Host;
    CaptureNotifier& m_Notifier;
    const plat::Clock& m_Clock;
    RecordingNamer m_Namer;
    FreeSpaceGuard m_Guard;

    std::atomic<int32_t> m_Recording{0};
    std::atomic<int32_t> m_AutoSplit{0};
    // Between the capture thread's hand-off and deferred opening on one side, and the recording
    // starts and stops on the other (a stop clears m_Recording under it, never closes under it).
    std::mutex m_HandOffLock;
    ChunkId m_ChunkId = 0;  // guarded by m_HandOffLock
    // Guarded by m_HandOffLock, but for its frame count and manual-split request (atomics).
    IndexSplitState m_Split;
    FrameIndexList m_IndexList;  // has its own lock; emptied under m_HandOffLock

    // Naming and file-opening state; guarded by m_NameLock.
    mutable std::mutex m_NameLock;
    std::u16string m_GivenPath;
    std::u16string m_BaseName;
    int32_t m_FileCounter = 0;
    std::u16string m_Extension;
    std::u16string m_VolumeRoot;  // folder of the recording files, for the free-space guard
    std::u16string m_FilePath;
    int32_t m_ExtensionPending = 0;
    std::u16string m_ManualSplitName;
    std::u16string m_ManualSplitSecond;  // kept, never read
    std::u16string m_MovieUserText;      // for a movie whose opening waits for the stream type
    int32_t m_MovieWide = 0;

    // Shared with the writer, whose thread may outlive a bounded stop.
    std::shared_ptr<ChunkBufferPool> m_Pool = std::make_shared<ChunkBufferPool>();
    WriterThread m_Writer;  // last: its thread may ask for names until it is closed
};

}  // namespace capture
