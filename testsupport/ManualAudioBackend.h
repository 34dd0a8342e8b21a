// The manual sound backend of the tests: its output plays only when a test pulls frames, its
// timer ticks only when a test fires it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "AudioBackend.h"
#include "PeriodicTimer.h"

namespace plat {

// Ticks when a test says so. Counts the waits entered, so a test can tell when the waiting thread
// has finished the work of a tick and waits for the next.
class ManualPeriodicTimer : public PeriodicTimer {
public:
    bool set(uint32_t firstDueMs, uint32_t periodMs) override;
    void cancel() override;
    WaitResult wait() override;
    void wake() override;

    void fire();
    // Waits up to ms until `count` waits have been entered in all; false on timeout.
    bool waitForWaits(uint64_t count, uint32_t ms);
    uint64_t waitsEntered() const;
    uint32_t period() const;

private:
    mutable std::mutex m_Mutex;
    std::condition_variable m_Cond;
    bool m_Set = false;      // guarded by m_Mutex
    bool m_Pending = false;  // a tick not yet taken; guarded by m_Mutex
    bool m_Woken = false;    // guarded by m_Mutex
    uint64_t m_Waits = 0;    // guarded by m_Mutex
    uint32_t m_Period = 0;   // guarded by m_Mutex
};

// An output that plays when pulled.
class ManualAudioOutput : public AudioOutput {
public:
    AudioResult open(const AudioFormat& format) override;
    void close() override;
    bool isOpen() const override;
    AudioFormat format() const override;
    bool emulated() const override { return true; }
    bool lost() const override;

    // Plays `frames` frames and returns them in the output's format (empty when closed).
    std::vector<uint8_t> pull(size_t frames);
    // Makes open() fail with NoDevice (a machine without sound).
    void setAvailable(bool available);
    void setLost(bool lost);
    int opens() const;

private:
    mutable std::mutex m_Mutex;
    AudioFormat m_Format;     // guarded by m_Mutex
    bool m_Open = false;      // guarded by m_Mutex
    bool m_Available = true;  // guarded by m_Mutex
    bool m_Lost = false;      // guarded by m_Mutex
    int m_Opens = 0;          // guarded by m_Mutex
};

// Hands out one manual output and one manual timer (the same ones on every call), so that a test
// can reach what the code under test created.
class ManualAudioBackend : public AudioBackend {
public:
    ManualAudioBackend();
    std::shared_ptr<AudioOutput> createOutput() override { return m_Output; }
    std::shared_ptr<PeriodicTimer> createTimer() override { return m_Timer; }
    ManualAudioOutput& output() { return *m_Output; }
    ManualPeriodicTimer& timer() { return *m_Timer; }

private:
    std::shared_ptr<ManualAudioOutput> m_Output;
    std::shared_ptr<ManualPeriodicTimer> m_Timer;
};

}  // namespace plat
