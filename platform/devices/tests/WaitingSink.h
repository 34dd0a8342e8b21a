// A sink filter for the live providers' tests: it keeps every sample it receives, and a test waits
// (bounded) until a number of them arrived. Receives come on a source's streaming thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

#include "Filter.h"

namespace livetest {

using namespace plat::devices;

class WaitingSink : public Filter {
public:
    WaitingSink() : m_Pin(*this) {}
    std::vector<Pin*> pins() override { return {&m_Pin}; }
    Pin* pin() { return &m_Pin; }
    std::vector<std::vector<uint8_t>> samples() {
        std::lock_guard lock(m_Pin.lock);
        return m_Pin.samples;
    }
    bool waitSamples(size_t count, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
        std::unique_lock lock(m_Pin.lock);
        return m_Pin.changed.wait_for(lock, bound, [&] { return m_Pin.samples.size() >= count; });
    }

private:
    struct InputPin : Pin {
        explicit InputPin(Filter& f) : Pin(f, PinDirection::Input, u"In") {}
        HRESULT checkMediaType(const MediaType&) const override { return S_OK; }
        HRESULT receive(const MediaSample& s) override {
            const uint8_t* p = nullptr;
            s.pointer(&p);
            std::lock_guard l(lock);
            samples.emplace_back(p, p + s.actualDataLength());
            changed.notify_all();
            return S_OK;
        }
        std::mutex lock;
        std::condition_variable changed;
        std::vector<std::vector<uint8_t>> samples;  // guarded by lock
    } m_Pin;
};

// Counts the losses a source reports; a test waits (bounded) for the first.
class LossFlag {
public:
    std::function<void()> callback() {
        return [this] {
            std::lock_guard lock(m_Lock);
            ++m_Count;
            m_Changed.notify_all();
        };
    }
    bool wait(std::chrono::milliseconds bound = std::chrono::seconds(10)) {
        std::unique_lock lock(m_Lock);
        return m_Changed.wait_for(lock, bound, [&] { return m_Count > 0; });
    }
    int count() {
        std::lock_guard lock(m_Lock);
        return m_Count;
    }

private:
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    int m_Count = 0;  // guarded by m_Lock
};

}  // namespace livetest
