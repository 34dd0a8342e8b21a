// The splitter base with one sample buffer per track: samples are handed out in place (no copy),
// a stop request ends the reading, and the live flag says whether the source is a pushed stream.
// The raw splitters run one thread of their own for both tracks; the file splitters give each track
// an index (TrackIndex) and read it here, one thread per track (the index-driven reading).
//
// Threads: the reading thread fills the buffers; each track's consumer (the player's video or
// audio thread) calls GetNextData / CheckNextData for its own track only; Init, Run, Stop, Close
// and EnableTrack come from the decoder's API thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Event.h"
#include "MediaBuffer.h"
#include "Splitter.h"
#include "TrackIndex.h"
#include "WorkerThread.h"

namespace UMC {

class IndexSplitter : public Splitter {
    UMC_CLASS_IDENTITY(IndexSplitter, Splitter)
public:
    IndexSplitter() = default;
    ~IndexSplitter() override;
    IndexSplitter(const IndexSplitter&) = delete;
    IndexSplitter& operator=(const IndexSplitter&) = delete;

    // Stores the reader and the live flag.
    Status Init(SplitterParams* params, StreamDescription* description, bool live) override;
    // Stops the reading; no reader afterwards.
    Status Close() override;
    Status GetNextData(MediaData* data, uint32_t track) override;
    Status CheckNextData(MediaData* data, uint32_t track) override;
    Status GetInfo(SplitterInfo** info) override;
    // Keeps the whole part of the rate and stops the reading (nothing restarts it).
    Status SetRate(double rate) override;
    // Keeps the rate as given; the reading goes on.
    Status UpdateRate(double rate) override;
    Status Stop() override { return StopThreads(); }
    // Ends the reading thread(s) and empties every buffer and handed-out sample.
    virtual Status StopThreads();

    // The index-driven reading: one thread per selected track (every track at rate 1.0, video
    // alone at other rates), from each track's current index entry.
    Status Run() override;
    // Stops the reading and moves the tracks' cursors: the first selected video track to the key
    // entry at or before its current time plus `seconds`, the other tracks to that key's time.
    // Without an index (the raw splitters) both answer UMC_ERR_NOT_IMPLEMENTED.
    Status SetTimePosition(double seconds) override;
    Status GetTimePosition(double& seconds) override;
    // Deselecting ends the track's thread and empties its buffer; selecting restarts the thread
    // and answers UMC_ERR_FAILED.
    Status EnableTrack(uint32_t track, int32_t state) override;
    uint64_t GetQueuedBytes(uint32_t track) override;
    // The news of the first kNewsTracks tracks; a track past them has none.
    Status WaitForSample(uint32_t track, uint32_t ms) override;

protected:
    static constexpr uint32_t kNewsTracks = 8;

    // Ends the subclass's reading thread(s); called by StopThreads after m_bStop is set.
    virtual void JoinReadingThreads();
    // The news of every track at once: the reading ended or was stopped.
    void SignalSamples();
    // Bytes a track's samples carry before the indexed bytes (a frame header the decoder needs):
    // writes them into `prefix`, at most kMaxSamplePrefix, for a sample of `size` indexed bytes and
    // returns their count. A function, not a virtual call: the reading threads call it while a
    // subclass's destructor may already be on its way to stopping them.
    static constexpr uint32_t kMaxSamplePrefix = 16;
    using SamplePrefixWriter = std::function<uint32_t(uint32_t track, uint32_t size, uint8_t* prefix)>;
    SamplePrefixWriter m_SamplePrefix;  // set before Run, read by the reading threads
    // The track's buffer, when the track exists, is selected and has one.
    MediaBuffer* SelectedBuffer(uint32_t track) const;
    // The consumer of the track gave a sample back: room in its buffer (sets m_SampleTaken).
    virtual void SampleTaken(uint32_t track);

    // Set while no reading thread runs or a stop is asked for; the reading threads test it every
    // round and while they wait for room.
    std::atomic<bool> m_bStop{true};
    // Set when a consumer gave a sample back (room in its buffer) and on a stop: what a reading
    // thread held up by a full buffer waits for.
    plat::Event m_SampleTaken;
    bool m_bLive = false;
    // Per track (API thread creates and frees them while no reading thread runs):
    std::vector<std::unique_ptr<MediaBuffer>> m_ppBuffer;
    // The sample GetNextData handed out last and whether it is still out; each belongs to its
    // track's one consumer thread.
    std::vector<MediaData> m_ppHandedOut;
    std::vector<int32_t> m_pIsHandedOut;
    std::unique_ptr<SplitterInfo> m_pInfo;
    // Serialises every reader call of the reading thread and of the source cursor.
    std::mutex m_ReaderLock;
    DataReader* m_pReader = nullptr;

    // Per track, for the index-driven reading (empty in the raw splitters); a track's cursor
    // moves on its reading thread, and on the API thread only while that thread is stopped.
    std::vector<TrackIndex> m_pTrackIndex;

    // Set by the reading thread when it delivered a sample with content to the track, ended or was
    // stopped; reset by the wait of the track's consumer that takes the news.
    std::array<plat::Event, kNewsTracks> m_SampleDelivered;

private:
    Status LockNextSample(MediaData* data, uint32_t track);
    // The track's news: a sample with content delivered, or the reading of the track ended.
    void TellConsumer(uint32_t track) {
        if (track < kNewsTracks) m_SampleDelivered[track].set();
    }
    Status StartTrackThread(uint32_t track);
    void TrackReadLoop(uint32_t track, double rate);
    bool ReadEntry(uint32_t track, const IndexEntry& entry, MediaData& slot);
    bool Advance(TrackIndex& index, double rate);
    int32_t FirstSelectedTrack(bool videoOnly) const;

    // One per track in the index-driven reading (API thread).
    std::vector<std::unique_ptr<plat::WorkerThread>> m_TrackThreads;
};

}  // namespace UMC
