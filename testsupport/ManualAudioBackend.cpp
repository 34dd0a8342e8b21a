// The manual backend: sound is played only when a test pulls it.
#include "ManualAudioBackend.h"

namespace plat {

AudioResult ManualAudioOutput::open(const AudioFormat& format) {
    std::lock_guard lock(m_Mutex);
    // The output is marked closed before any check, so a failed open leaves it closed even if it
    // was open before.
    m_Open = false;
    if (!m_Available) return AudioResult::NoDevice;
    if (!isPlayable(format)) return AudioResult::InvalidFormat;
    m_Format = format;
    m_Open = true;
    // A successful open clears a loss set by setLost, so reopening is how a test recovers a lost
    // output.
    m_Lost = false;
    // Only successful opens are counted.
    ++m_Opens;
    return AudioResult::Ok;
}

void ManualAudioOutput::close() {
    std::lock_guard lock(m_Mutex);
    m_Open = false;
    m_Format = {};
}

bool ManualAudioOutput::isOpen() const {
    std::lock_guard lock(m_Mutex);
    return m_Open;
}

AudioFormat ManualAudioOutput::format() const {
    std::lock_guard lock(m_Mutex);
    return m_Format;
}

bool ManualAudioOutput::lost() const {
    std::lock_guard lock(m_Mutex);
    return m_Lost;
}

std::vector<uint8_t> ManualAudioOutput::pull(size_t frames) {
    AudioFormat format;
    {
        std::lock_guard lock(m_Mutex);
        // A closed or lost output plays nothing and returns an empty buffer.
        if (!m_Open || m_Lost) return {};
        format = m_Format;
    }
    // The buffer is sized from the format copied under the lock and filled outside it, so render
    // never runs while m_Mutex is held.
    std::vector<uint8_t> out(frames * static_cast<size_t>(format.frameBytes()));
    render(out.data(), frames, format);
    return out;
}

void ManualAudioOutput::setAvailable(bool available) {
    std::lock_guard lock(m_Mutex);
    m_Available = available;
}

void ManualAudioOutput::setLost(bool lost) {
    std::lock_guard lock(m_Mutex);
    m_Lost = lost;
}

int ManualAudioOutput::opens() const {
    std::lock_guard lock(m_Mutex);
    return m_Opens;
}

ManualAudioBackend::ManualAudioBackend()
    : m_Output(std::make_shared<ManualAudioOutput>()), m_Timer(std::make_shared<ManualPeriodicTimer>()) {}

bool ManualPeriodicTimer::set(uint32_t firstDueMs, uint32_t periodMs) {
    // A zero period is refused before anything changes, leaving any earlier setting in place;
    // firstDueMs is not used.
    if (periodMs == 0) return false;
    std::lock_guard lock(m_Mutex);
    m_Set = true;
    m_Period = periodMs;
    return true;
}

void ManualPeriodicTimer::cancel() {
    std::lock_guard lock(m_Mutex);
    m_Set = false;
    m_Cond.notify_all();
}

PeriodicTimer::WaitResult ManualPeriodicTimer::wait() {
    std::unique_lock lock(m_Mutex);
    // Each wait is counted on entry, before its result is known, and the notify lets waitForWaits
    // see it arrive.
    ++m_Waits;
    m_Cond.notify_all();
    for (;;) {
        // A wake wins over everything; a cancelled timer then returns NotSet while a fired tick
        // stays pending for a later wait after set.
        if (m_Woken) {
            m_Woken = false;
            return WaitResult::Woken;
        }
        if (!m_Set) return WaitResult::NotSet;
        if (m_Pending) {
            m_Pending = false;
            // Several fire() calls before a wait take collapse into one Tick.
            return WaitResult::Tick;
        }
        // Spurious wakeups just loop back through the checks.
        m_Cond.wait(lock);
    }
}

void ManualPeriodicTimer::wake() {
    std::lock_guard lock(m_Mutex);
    m_Woken = true;
    m_Cond.notify_all();
}

void ManualPeriodicTimer::fire() {
    std::lock_guard lock(m_Mutex);
    m_Pending = true;
    m_Cond.notify_all();
}

bool ManualPeriodicTimer::waitForWaits(uint64_t count, uint32_t ms) {
    std::unique_lock lock(m_Mutex);
    // The count is a running total since construction, so to await the next wait pass
    // waitsEntered() + 1.
    return m_Cond.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_Waits >= count; });
}

uint64_t ManualPeriodicTimer::waitsEntered() const {
    std::lock_guard lock(m_Mutex);
    return m_Waits;
}

uint32_t ManualPeriodicTimer::period() const {
    std::lock_guard lock(m_Mutex);
    return m_Period;
}

}  // namespace plat
