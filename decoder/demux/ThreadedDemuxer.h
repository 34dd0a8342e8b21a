// The splitter the player uses for MPEG-2 systems streams (ISO/IEC 13818-1): a core demuxer driven
// by one demuxing thread. The thread first runs a rule phase that decides by the track rules which
// tracks are enabled (Init returns when it ends), then keeps pulling packets into the tracks'
// frame assemblers, blocking on a full track until the player takes a frame of it.
//
// Threads: the demuxing thread pulls from the core and judges tracks; the player's video and audio
// threads call GetNextData for their own tracks; the player's thread calls the rest. The table
// GetInfo hands out is this object's own and is only written by GetInfo, so a player holding it is
// never disturbed by the demuxing thread asking the core about a new track.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "Clock.h"
#include "Demuxer.h"
#include "Event.h"
#include "RefillWake.h"
#include "TrackRules.h"
#include "WorkerThread.h"

namespace UMC {

class ThreadedDemuxer : public Splitter {
    UMC_CLASS_IDENTITY(ThreadedDemuxer, Splitter)
public:
    // Longest wait of Init (and Run) for the end of the rule phase. The player holds its mutex
    // meanwhile, so the pushes that would complete a first frame cannot come in.
    static constexpr uint32_t kRulePhaseBoundMs = 2000;
    // A live source's first chunks are pushed by the thread that waits in Init: once the parser
    // has read them all, nothing more comes until Init returns. Then, with frames of some wanted
    // tracks but not all (the first sound frame of a low-rate stream may lie beyond the first
    // chunk), Init asks for the next chunk (the bytes wait in the ring and are read again) until
    // this many frames have come, then plays the tracks found: a track that never comes does not
    // hold the preview back for long.
    static constexpr int32_t kPartialStartFrames = 30;
    // A thread blocked on a full track is woken once the player has drained it to this many
    // frames (of Demuxer::kFrameSlots): one wake-up refills several frames.
    static constexpr size_t kRefillMark = Demuxer::kFrameSlots - 3;
    // A thread blocked on a full track looks again after this long at the latest: a track it
    // could not name (any take wakes it) may have been drained just before it began to wait.
    static constexpr uint32_t kResumeSliceMs = 100;
    // A live source that sent nothing for this long while the player found no frame has stopped
    // (the deck stopped, the pushes ended): the frames still being gathered are completed, so the
    // last pictures reach the player, and then the quiet is counted (GetQuietCount), so the player
    // drains its decoder. Far above the gaps between the pushed portions (about 200 ms, more on a
    // busy machine): a quiet told wrongly cuts a frame and breaks the decoder's pictures until the
    // next sequence start. Below the player's 2 s blue back. A player that asks for nothing
    // (building its pipeline with the pushes held back, paused) completes nothing.
    static constexpr uint32_t kLiveQuietMs = 1000;

    explicit ThreadedDemuxer(const plat::Clock& clock = plat::systemClock());
    ~ThreadedDemuxer() override;

    Status Init(SplitterParams* params, StreamDescription* description, bool live) override;
    Status Close() override;
    Status GetNextData(MediaData* data, uint32_t track) override;
    Status CheckNextData(MediaData* data, uint32_t track) override;
    Status SetTimePosition(double seconds) override;
    Status GetTimePosition(double& seconds) override;
    Status GetInfo(SplitterInfo** info) override;
    Status SetRate(double rate) override;
    Status UpdateRate(double) override { return UMC_ERR_NOT_IMPLEMENTED; }
    Status EnableTrack(uint32_t track, int32_t state) override;
    Status Run() override;
    Status Stop() override;
    Status Tick(int32_t) override { return UMC_ERR_NOT_IMPLEMENTED; }
    Status SetInvalidBreak(int32_t on) override;
    Status WaitForSample(uint32_t track, uint32_t ms) override;
    uint64_t GetQueuedBytes(uint32_t track) override { return m_pCore ? m_pCore->GetQueuedBytes(track) : 0; }
    uint32_t GetQuietCount() const override { return m_uiQuietCount.load(); }
    Status GetEndOfStream(bool* end) const;
    Status SetSkipHint(double hint) { return m_pCore ? m_pCore->SetSkipHint(hint) : UMC_ERR_NOT_INITIALIZED; }

protected:
    // The core; a derived demuxer may supply another.
    virtual std::unique_ptr<Demuxer> CreateCoreDemuxer();

private:
    enum class RulePhaseEnd { Done, Timeout, ThreadEnded, WaitsForData };

    void ThreadProc(plat::WorkerThread& self);
    // False when the thread must end without pumping.
    bool RulePhase(SplMediaData& record);
    void Pump(plat::WorkerThread& self, SplMediaData& record);
    // How long the player has found no frame; 0 while it finds them.
    uint32_t StarvedMs(uint32_t now) const;
    // Enables the track or disables it in the core, once per track.
    void JudgeTrack(uint32_t track);
    // A video track whose frames cannot be sized yet.
    bool AwaitsDescription(uint32_t track);
    // Rule phase: while a video track waits for its first sequence header, each counted track gives
    // up its oldest frame, so a full track does not end the phase before the video counts (the
    // preview begins with the first picture that can be decoded). False when none waits, nothing
    // could be dropped or the wait for the rule phase is over.
    bool DropWhileVideoAwaitsItsSize();
    // A full track stops the demuxing until the player takes from it; a track the player was never
    // told of (enabled after it built its pipeline from GetInfo) is never taken from, so its oldest
    // frame goes instead. False before the player asked GetInfo or when no such track holds a frame.
    bool DropFromUnreportedTracks();
    // Takes the oldest frame of each track below `tracks` that `drops` names; true when one went.
    bool DropOldestFrames(uint32_t tracks, const std::function<bool(uint32_t)>& drops);
    // Under m_Mutex.
    void ForgetReportedTracks();
    bool DecideTrack(uint32_t track);
    void OnStructureChanged();
    Status StartThread();
    // Ends the drops of DropWhileVideoAwaitsItsSize whatever the end.
    RulePhaseEnd WaitForRulePhase();
    RulePhaseEnd AwaitRulePhaseEnd();
    void JoinThread();
    void FreeCore();
    void SignalSamples();
    // The track holds no more frames than kRefillMark.
    bool Drained(uint32_t track);

    const plat::Clock& m_Clock;
    uint8_t m_bLive = 0;
    // The rule phase read every byte of a live source and waits for more; frames it has pulled.
    std::atomic<bool> m_bRulePhaseStarved{false};
    std::atomic<int32_t> m_iRulePhaseFrames{0};
    std::unique_ptr<Demuxer> m_pCore;
    StructureChange* m_pStructureChange = nullptr;  // borrowed from DemuxerParams
    std::unique_ptr<plat::WorkerThread> m_pThread;
    plat::Event m_InitEvent;  // set when the rule phase ended
    RefillWake m_Refill;      // wakes the thread blocked on a full track
    // Live: since when (clock ms) the player's GetNextData found no frame on any track, or
    // kNotStarved since a frame was taken.
    static constexpr int64_t kNotStarved = -1;
    std::atomic<int64_t> m_iStarvedSince{kNotStarved};
    // Raised by the demuxing thread once the frames it completed for a quiet source were all pulled.
    std::atomic<uint32_t> m_uiQuietCount{0};
    uint32_t m_uiFlags = 0;
    std::atomic<bool> m_bStop{true};
    std::atomic<bool> m_bEndOfStream{false};
    std::unique_ptr<RuleState> m_pRules;
    // Frames of counted tracks are dropped only while Init or Run waits for the rule phase: the
    // player reads none of them before.
    std::mutex m_DropMutex;
    bool m_bMayDrop = false;  // guarded by m_DropMutex

    std::mutex m_Mutex;             // guards the core's information table and the four below
    bool m_bTracksChanged = false;  // a track was enabled since the last GetInfo
    SplitterInfo m_Info;            // the table GetInfo hands out; records added, never replaced
    // Since Init or a structure change: GetInfo was asked, and the tracks it reported as chosen (the
    // player reads only those).
    bool m_bTracksReported = false;
    std::array<bool, Demuxer::kMaxTracks> m_bReported{};
    // Tracks that delivered a frame: only these are reported as chosen.
    std::array<std::atomic<bool>, Demuxer::kMaxTracks> m_bDelivered{};
    // Set by the demuxing thread when it completed a frame of the track, ended or was stopped;
    // reset by the wait of the track's consumer that takes the news.
    std::array<plat::Event, Demuxer::kMaxTracks> m_SampleDelivered;
};

}  // namespace UMC
