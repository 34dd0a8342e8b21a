// The skeleton the raw splitters (DV, Motion-JPEG, packed YUV) share: the initialisation sequence,
// Run with its priming, one reading thread that feeds both tracks (track 0 video, track 1 PCM
// audio), the stop, Close, and the track descriptions. Each raw splitter supplies its discovery
// of the stream layout, its track values and one round of reading.
//
// Threads: the reading thread runs ReadRound; a track's consumer takes its samples with
// GetNextData; Init, Run, Stop, Close and EnableTrack come from the decoder's API thread.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>

#include "Clock.h"
#include "IndexSplitter.h"
#include "RefillWake.h"
#include "SourceCursor.h"
#include "WorkerThread.h"

namespace UMC {

class RawSplitter : public IndexSplitter {
    UMC_CLASS_IDENTITY(RawSplitter, IndexSplitter)
public:
    static constexpr uint32_t kTrackCount = 2;
    static constexpr uint32_t kVideoTrack = 0;
    static constexpr uint32_t kAudioTrack = 1;
    static_assert(kTrackCount <= kNewsTracks);
    static constexpr uint32_t kBufferSamples = 25;
    // Samples each track's buffer holds when the caller's thread does the reading.
    static constexpr uint32_t kCallerBufferSamples = 3;
    // Run waits at most this long for the first samples: the caller holds the decoder's lock, so
    // a source that has not yet delivered a whole frame must not keep it (and the pushes) out.
    static constexpr uint32_t kPrimingBoundMs = 2000;
    // The longest of Run's waits for a track's news of a first sample before it looks again.
    static constexpr uint32_t kPrimingWaitMs = 50;
    // The longest the reading thread waits for room in a full buffer before it looks again.
    static constexpr uint32_t kFullBufferWaitMs = 50;
    // A full buffer is refilled once its consumer has taken this share of its samples (at least
    // one): one wake-up of the reading thread for several samples instead of one for each.
    static constexpr uint32_t kRefillShare = 4;
    // How long the reading thread waits for the next push, at most, after a round that neither
    // delivered nor took anything (a push, a reset or a stop ends the wait at once). The bound
    // keeps the empty rounds coming that tell the player the source is quiet.
    static constexpr uint32_t kIdleRoundWaitMs = 50;
    // Fixed duration the raw splitters report for a source that is not live.
    static constexpr double kNonLiveDuration = 10.543972;

    explicit RawSplitter(plat::Clock& clock);
    ~RawSplitter() override;

    Status Init(SplitterParams* params, StreamDescription* description, bool live) override;
    // Frees everything Init built; the splitter can be initialised again afterwards.
    Status Close() override;
    Status Run() override;
    // Deselecting stops the delivery of that track's samples: the one reading thread drops them
    // and never waits for room in its buffer. Selecting resumes it.
    Status EnableTrack(uint32_t track, int32_t state) override;
    Status WaitForSample(uint32_t track, uint32_t ms) override;

    // Reading on the caller's thread instead of the splitter's own, for a caller that drives the
    // splitter step by step (fuzzing): set before Init. Run then starts no thread and waits for
    // no first sample; ReadOnCaller does the reading.
    void SetReadingOnCaller(bool on) { m_readingOnCaller = on; }
    // How a run of rounds on the caller's thread ended: a round found nothing to take (Idle); a
    // delivered track's buffer is full or the rounds ran out (Again: take samples, then call
    // again); nothing more will come (Done: the source ended, which ends both tracks, or the
    // splitter is stopped).
    enum class CallerRead { Idle, Again, Done };
    // Up to maxRounds rounds on the caller's thread, none of them waiting.
    CallerRead ReadOnCaller(size_t maxRounds);

    bool IsInitialised() const { return m_initialised != 0; }

protected:
    enum class RoundResult { Continue, SourceEnded };

    // The splitter's own steps.
    virtual SystemStreamType SystemType() const = 0;
    virtual double InitialDuration() const { return -1.0; }
    virtual bool NeedsDescription() const { return false; }
    // Samples each track's buffer holds.
    virtual uint32_t BufferSamples() const { return kBufferSamples; }
    // Finds the stream layout and sets m_pTrackSize; UMC_ERR_FAILED when there is none,
    // UMC_ERR_NOT_ENOUGH_DATA when too little has come to tell (nothing was taken from the source).
    virtual Status DiscoverLayout(StreamDescription* description) = 0;
    virtual uint32_t VideoTrackType() const = 0;
    virtual void FillVideoInfo(VideoStreamInfo& info) const = 0;
    virtual void FillAudioInfo(AudioStreamInfo& info) const = 0;
    // Whether the sound track is selected from the start.
    virtual bool HasSound() const { return true; }
    // Work buffers of the reading thread; false when they cannot be had or the source cannot be
    // read (both tracks are then marked ended). FinishReading may keep their memory for the next
    // stream: PrepareReading fills them afresh.
    virtual bool PrepareReading() { return true; }
    virtual void FinishReading() {}
    // One round: read from the source (taking m_ReaderLock around reader calls) and fill the
    // locked slots; a null slot is a track whose samples are dropped. SourceEnded ends both
    // tracks and the thread.
    virtual RoundResult ReadRound(MediaData* video, MediaData* audio) = 0;
    // Forgets the layout the discovery found (Close).
    virtual void ClearLayout() {}

    void JoinReadingThreads() override;
    void SampleTaken(uint32_t track) override;
    // Whether the reader is a pushed (live) stream; logged when not. The picture splitters cut
    // their samples from a pushed stream's rings, which a file does not have.
    bool SourceIsPushed(const char* splitter);
    // Copies bytes into a locked slot when they fit; the slot's start time t, no end time.
    static void FillSlot(MediaData* slot, const uint8_t* bytes, size_t size, double t);
    // Room for the discovery's window (SourceCursor::kWindowBytes), made once and kept through
    // Close: a pushed stream is searched again with each push until its layout is found.
    std::span<uint8_t> DiscoveryWindow();

    plat::Clock& m_clock;
    SourceCursor m_cursor;
    uint32_t m_idleRoundWaitMs = kIdleRoundWaitMs;
    std::array<uint32_t, kTrackCount> m_pTrackSize{};
    uint32_t m_flags = 0;
    uint32_t m_initialised = 0;

private:
    enum class Pass { Progress, Idle, NoRoom, Stopped, SourceEnded };
    enum class CallerReading { NotStarted, Reading, Ended };

    Status BuildInfo();
    Status Prime();
    void ReadLoop(plat::WorkerThread& self);
    // One round of reading: a slot of each delivered track (waiting for room when waitForRoom,
    // else NoRoom), the splitter's round, the samples handed over. Progress when it delivered or
    // took bytes, Idle when it found nothing.
    Pass ReadPass(bool waitForRoom);
    // Ends the tracks the reading leaves behind and frees its work buffers.
    void EndReading(bool sourceEnded);
    bool Delivering(uint32_t track) const;
    // The bytes taken from the source on both channels so far, to tell a round that took some.
    uint64_t SourcePosition();
    void ReleaseAll();
    // The track's buffer holds no more samples than its low-water mark.
    bool Drained(uint32_t track);

    std::unique_ptr<plat::WorkerThread> m_pThreads;
    std::unique_ptr<uint8_t[]> m_window;
    // The tracks' sample buffers of the last Run, kept through Close: initialised for the next
    // stream, they keep their memory when its size is the same.
    std::array<std::unique_ptr<MediaBuffer>, kTrackCount> m_spareBuffers;
    // Each track's last slot lock by the reading; a track whose lock did not succeed ends with it.
    std::array<Status, kTrackCount> m_lockStatus{};
    bool m_readingOnCaller = false;
    // Samples a full buffer drains to before the reading thread is woken to refill it.
    size_t m_refillMark = 0;
    RefillWake m_refill;
    CallerReading m_callerReading = CallerReading::NotStarted;
};

}  // namespace UMC
