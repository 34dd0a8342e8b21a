// What each of the player's threads is given: the built pipeline, the flags the threads and the
// player's control share, the statistics, the player's own calls (events, blue back) and the clock.
// A thread loop derives from PlayerLoop and reaches nothing of the player beyond these and what its
// own constructor takes.
#pragma once

#include <atomic>
#include <cstdint>

#include "Clock.h"
#include "Event.h"
#include "Pipeline.h"
#include "PlayerStatBlock.h"

namespace player {

// Set by the player's control and by the threads; atomics because each side watches the other's.
// The sync thread waits for the other threads' news on `news`, which a stop also sets.
struct ThreadFlags {
    std::atomic<bool> stop{true};
    std::atomic<bool> audioReady{false};
    std::atomic<bool> videoReady{false};
    std::atomic<bool> audioDone{false};   // the audio thread has left its loop
    std::atomic<bool> videoDone{false};   // the video thread has left its loop
    std::atomic<bool> videoEnded{false};  // the video thread has given its last picture
    std::atomic<bool> syncRunning{false};
    std::atomic<bool> paused{false};
    // Set when the video or audio thread changed a flag above or handed the audio render a piece,
    // and by a stop; reset by the sync thread's wait that takes it.
    plat::Event news;

    // Every thread's waits end: each watches the stop flag after its wait.
    void RequestStop() {
        stop.store(true);
        news.set();
    }
};

// The player's calls a thread makes; they run on the calling thread.
class ThreadHost {
public:
    virtual void PostEvent(int32_t code, intptr_t value) = 0;
    // 1 when the state changed.
    virtual int SetBlueBack(bool on) = 0;
    virtual bool GetBlueBack() const = 0;

protected:
    ~ThreadHost() = default;
};

struct ThreadContext {
    Pipeline& pipeline;
    ThreadFlags& flags;
    StatBlock& stat;
    ThreadHost& host;
    plat::Clock& clock;
};

class PlayerLoop {
protected:
    explicit PlayerLoop(const ThreadContext& context)
        : m_Pipeline(context.pipeline),
          m_Flags(context.flags),
          m_StatBlock(context.stat),
          m_Host(context.host),
          m_Clock(context.clock) {}

    bool Stopping() const { return m_Flags.stop.load(); }
    void PostEvent(int32_t code) { m_Host.PostEvent(code, 0); }
    int SetBlueBack(bool on) { return m_Host.SetBlueBack(on); }
    bool GetBlueBack() const { return m_Host.GetBlueBack(); }
    // The video and audio threads' news for the sync thread.
    void Announce(std::atomic<bool>& flag, bool value) {
        flag.store(value);
        m_Flags.news.set();
    }
    template <class Update>
    void UpdateStat(Update update) {
        m_StatBlock.Update(update);
    }
    static double Seconds(int64_t nanos) { return static_cast<double>(nanos) / 1e9; }

    Pipeline& m_Pipeline;
    ThreadFlags& m_Flags;
    StatBlock& m_StatBlock;
    ThreadHost& m_Host;
    plat::Clock& m_Clock;
};

}  // namespace player
