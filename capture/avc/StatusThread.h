// The status thread: every 250 ms it reads an AV/C unit's mode (VCR or camera), its transport
// state and its time code, and reports changes to the program. It owns the deck state the engine
// and the capture thread read (all atomics, written only here unless said otherwise).
//
// Threads: start/stop and the setters run on the program's thread; the poll runs on the status
// thread (or on a test's thread through pollOnce). It calls the host, posts and reads the device
// with nothing of its own held; each device call or transaction takes the device guard itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "CaptureNotifier.h"
#include "Clock.h"
#include "ConverterControl.h"
#include "DeckControl.h"
#include "DeviceGuard.h"
#include "StatusHost.h"
#include "WorkerThread.h"

namespace capture::avc {

constexpr uint32_t STATUS_PERIOD_MS = 250;
constexpr uint32_t STATUS_MIN_PAUSE_MS = 50;

// Pause after a poll that took `takenMs`: the rest of the period, or the minimum pause when the
// poll used it all.
uint32_t statusPauseMs(uint32_t takenMs);

class StatusThread {
public:
    StatusThread(StatusHost& host, DeviceGuard& guard, ConverterControl& converter, DeckControl& deck,
                 const CaptureNotifier& notifier, plat::Clock& clock = plat::systemClock());
    ~StatusThread();
    StatusThread(const StatusThread&) = delete;
    StatusThread& operator=(const StatusThread&) = delete;

    // Starts the thread at normal priority; a thread already running is left alone.
    bool start();
    // Stops the thread within the bound; false when it had to be left behind.
    bool stop(std::chrono::milliseconds bound = std::chrono::milliseconds(2000));
    bool running() const;

    // One poll of the device, as the thread does it every period.
    void pollOnce();

    // DeckCode last read; DECK_STATUS_UNKNOWN until the first reading.
    int32_t deckStatus() const { return m_DeckStatus.load(); }
    // DeviceMode last read.
    int32_t deviceMode() const { return m_DeviceMode.load(); }
    // CaptureInitialize stores the mode it read.
    void setDeviceMode(int32_t mode) { m_DeviceMode.store(mode); }
    // Set while the deck is off PLAY for a state other than STOP.
    bool deckOffPlay() const { return m_DeckOffPlay.load(); }
    // A detection reset ends the off-PLAY state.
    void clearDeckOffPlay() { m_DeckOffPlay.store(false); }
    // Set while this thread posts the device's time code; the capture thread posts the stream's
    // time code only while it is clear.
    bool deviceTimecode() const { return m_DeviceTimecode.load(); }

private:
    bool shouldPoll() const;
    void followDeck(ResetReason stopReason, bool kessaTimecode);
    void transition(int32_t next, ResetReason stopReason);
    void postDeviceTimecode(PackedTimecode timecode);
    void run(plat::WorkerThread& self);

    StatusHost& m_Host;
    DeviceGuard& m_Guard;
    ConverterControl& m_Converter;
    DeckControl& m_Deck;
    const CaptureNotifier& m_Notifier;
    plat::Clock& m_Clock;

    std::unique_ptr<plat::WorkerThread> m_Thread;  // program's thread only (start/stop)
    std::atomic<int32_t> m_DeckStatus{DECK_STATUS_UNKNOWN};
    std::atomic<int32_t> m_DeviceMode{DEVICE_MODE_CAMERA};
    std::atomic<bool> m_DeckOffPlay{false};  // also cleared by the engine's detection reset
    std::atomic<bool> m_DeviceTimecode{false};
};

}  // namespace capture::avc
