// A scripted libasound table: sound cards with their capture devices, and one capture stream as
// a queue of reads (periods of samples, or the error a read or wait fails with). A wait without
// a scripted read waits its time-out, as snd_pcm_wait would until the next period.
#pragma once

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "AlsaApi.h"

namespace alsatest {

// One read: samples, or the negative errno the read fails with.
struct ScriptedRead {
    std::vector<uint8_t> bytes;
    long error = 0;
};

class ScriptedAlsa {
public:
    std::map<int, plat::devices::AlsaCard> cards;  // by card number
    std::map<int, int> cardErrors;                 // cards that cannot be opened, and why

    void script(ScriptedRead read) {
        std::lock_guard lock(m_Lock);
        m_Reads.push_back(std::move(read));
        m_Changed.notify_all();
    }
    plat::devices::AlsaCaptureConfig configured() const {
        std::lock_guard lock(m_Lock);
        return m_Config;
    }
    std::string openedName() const {
        std::lock_guard lock(m_Lock);
        return m_Opened;
    }
    std::vector<int> recovered() const {
        std::lock_guard lock(m_Lock);
        return m_Recovered;
    }
    bool open() const {
        std::lock_guard lock(m_Lock);
        return m_Open;
    }

    plat::devices::AlsaApi api() {
        plat::devices::AlsaApi a;
        a.nextCard = [this](int* card) {
            auto next = std::map<int, int>();
            for (const auto& [number, info] : cards) next[number] = 0;
            for (const auto& [number, error] : cardErrors) next[number] = error;
            auto it = next.upper_bound(*card);
            *card = it == next.end() ? -1 : it->first;
            return 0;
        };
        a.cardInfo = [this](int card, plat::devices::AlsaCard* out) {
            if (cardErrors.count(card)) return cardErrors.at(card);
            *out = cards.at(card);
            return 0;
        };
        a.openCapture = [this](const std::string& name, plat::devices::AlsaPcm* out) {
            std::lock_guard lock(m_Lock);
            m_Opened = name;
            m_Open = true;
            *out = this;
            return 0;
        };
        a.configure = [this](plat::devices::AlsaPcm, plat::devices::AlsaCaptureConfig* config) {
            std::lock_guard lock(m_Lock);
            m_Config = *config;
            return 0;
        };
        a.wait = [this](plat::devices::AlsaPcm, int timeoutMs) {
            std::unique_lock lock(m_Lock);
            if (!m_Changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                    [&] { return !m_Reads.empty(); }))
                return 0;
            if (m_Reads.front().error != -EPIPE) return 1;
            m_Reads.pop_front();  // snd_pcm_wait reports an overrun too
            return -EPIPE;
        };
        a.readFrames = [this](plat::devices::AlsaPcm, void* buffer, unsigned long frames) -> long {
            std::lock_guard lock(m_Lock);
            if (m_Reads.empty()) return -EAGAIN;
            ScriptedRead read = std::move(m_Reads.front());
            m_Reads.pop_front();
            if (read.error) return read.error;
            const size_t frameBytes = size_t(m_Config.channels) * 2;
            const size_t length = std::min(read.bytes.size(), frames * frameBytes);
            std::copy_n(read.bytes.begin(), length, static_cast<uint8_t*>(buffer));
            return static_cast<long>(length / frameBytes);
        };
        a.recover = [this](plat::devices::AlsaPcm, int error) {
            std::lock_guard lock(m_Lock);
            m_Recovered.push_back(error);
            return error == -EPIPE ? 0 : error;
        };
        a.close = [this](plat::devices::AlsaPcm) {
            std::lock_guard lock(m_Lock);
            m_Open = false;
            return 0;
        };
        return a;
    }

private:
    mutable std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::deque<ScriptedRead> m_Reads;             // guarded by m_Lock
    plat::devices::AlsaCaptureConfig m_Config{};  // guarded by m_Lock
    std::string m_Opened;                         // guarded by m_Lock
    std::vector<int> m_Recovered;                 // guarded by m_Lock
    bool m_Open = false;                          // guarded by m_Lock
};

}  // namespace alsatest
