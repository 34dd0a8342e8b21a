#include "StatusThread.h"

#include "SharedTypes.h"

namespace capture::avc {

uint32_t statusPauseMs(uint32_t takenMs) {
    return takenMs < STATUS_PERIOD_MS ? STATUS_PERIOD_MS - takenMs : STATUS_MIN_PAUSE_MS;
}

StatusThread::StatusThread(StatusHost& host, DeviceGuard& guard, ConverterControl& converter,
                           DeckControl& deck, const CaptureNotifier& notifier, plat::Clock& clock)
    : m_Host(host),
      m_Guard(guard),
      m_Converter(converter),
      m_Deck(deck),
      m_Notifier(notifier),
      m_Clock(clock) {}

StatusThread::~StatusThread() { stop(); }

bool StatusThread::start() {
    if (m_Thread && m_Thread->running()) return true;
    m_Thread = std::make_unique<plat::WorkerThread>(
        "status", [this](plat::WorkerThread& self) { run(self); }, plat::ThreadPriority::Normal);
    return m_Thread->start();
}

bool StatusThread::stop(std::chrono::milliseconds bound) {
    if (!m_Thread) return true;
    const bool ended = m_Thread->stop(bound);
    m_Thread.reset();
    return ended;
}

bool StatusThread::running() const { return m_Thread && m_Thread->running(); }

void StatusThread::run(plat::WorkerThread& self) {
    while (!self.stopRequested()) {
        const uint32_t started = m_Clock.milliseconds();
        pollOnce();
        // The pause ends early on a stop, so stopping never waits out a period.
        if (self.waitForStop(statusPauseMs(m_Clock.milliseconds() - started))) break;
    }
}

bool StatusThread::shouldPoll() const {
    const int32_t streamType = m_Host.streamType();
    return m_Host.videoBus() == BUS_AVC && m_Host.statusEnabled() && m_Converter.model() != MODEL_NOT_ASKED &&
           (streamType == STREAM_DV || streamType == STREAM_MPEG2TS) && m_Guard.hasDevice();
}

void StatusThread::pollOnce() {
    if (!shouldPoll()) return;
    // A failed query is no answer: taking it for a mode change would reset the detection and
    // could stop a recording.
    if (const auto mode = m_Deck.ReadDeviceMode(); mode && *mode != m_DeviceMode.load()) {
        m_DeviceMode.store(*mode);
        m_Host.resetStreamState(0);
    }
    if (m_Converter.model() != MODEL_KESSA) {
        if (m_DeviceMode.load() == DEVICE_MODE_VCR) followDeck(RESET_DECK_STOP, false);
        return;
    }
    // Function 0x10 of a Kessa selects its input; 0 is the deck.
    if (m_Converter.readChannel(TCH_FN10) == 0) {
        if (m_DeviceMode.load() == DEVICE_MODE_VCR)
            followDeck(RESET_DECK_STOP_VENDOR, true);
        else
            m_DeviceTimecode.store(false);
    } else if (m_Notifier.timecodeMessage() != 0) {
        postDeviceTimecode(m_Deck.GetDeviceTimecode());
    }
}

void StatusThread::followDeck(ResetReason stopReason, bool kessaTimecode) {
    int32_t state = m_DeckStatus.load();
    // An unreadable state is no new state: it neither leaves PLAY nor stops a recording.
    if (m_Deck.GetDeckStatus(&state) && state != m_DeckStatus.load() && state != DECK_STATUS_UNKNOWN)
        transition(state, stopReason);
    // While the deck plays, the stream carries the time code and the capture thread posts it.
    if (m_Notifier.timecodeMessage() != 0 && m_DeckStatus.load() != DECK_PLAY)
        postDeviceTimecode(kessaTimecode ? m_Deck.GetKessaTimecode() : m_Deck.GetDeviceTimecode());
    else
        m_DeviceTimecode.store(false);
}

void StatusThread::postDeviceTimecode(PackedTimecode timecode) {
    m_DeviceTimecode.store(true);
    m_Notifier.postTimecode(timecode);
}

void StatusThread::transition(int32_t next, ResetReason stopReason) {
    const int32_t old = m_DeckStatus.load();
    if (old != DECK_PLAY && next == DECK_PLAY) {
        m_DeckOffPlay.store(false);
        m_Host.restartPreview();
        m_Notifier.postStatus(CAPN_PLAY_ENTERED, 10);
        m_Notifier.postStatus(CAPN_PAUSED, 0);
    } else if (old == DECK_PLAY) {
        if (m_Host.recording()) m_Host.stopRecording(STOP_DECK);
        if (next == DECK_STOP) {
            m_DeckOffPlay.store(false);
            m_Notifier.postStatus(CAPN_DETECTION_RESET, stopReason);
        } else {
            m_DeckOffPlay.store(true);
            m_Notifier.postStatus(CAPN_PLAY_LEFT, 0);
            m_Notifier.postStatus(CAPN_PAUSED, 1);
        }
    }
    m_DeckStatus.store(next);
    m_Notifier.postStatus(CAPN_DECK_STATUS, next);
}

}  // namespace capture::avc
