// A sink filter for the devices layer's tests: it keeps every sample it receives and notes the
// end of the stream. Receives come on a source's streaming thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "Filter.h"

namespace simtest {

using namespace plat::devices;

class CollectingSink : public Filter {
public:
    CollectingSink() : m_Pin(*this) {}
    std::vector<Pin*> pins() override { return {&m_Pin}; }
    std::vector<std::vector<uint8_t>> samples() {
        std::lock_guard lock(m_Pin.lock);
        return m_Pin.samples;
    }
    bool waitSamples(size_t count, uint32_t ms) {
        std::unique_lock lock(m_Pin.lock);
        return m_Pin.changed.wait_for(lock, std::chrono::milliseconds(ms),
                                      [&] { return m_Pin.samples.size() >= count; });
    }
    bool waitEnded(uint32_t ms) {
        std::unique_lock lock(m_Pin.lock);
        return m_Pin.changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return m_Pin.ended; });
    }
    Pin* pin() { return &m_Pin; }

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
        HRESULT endOfStream() override {
            std::lock_guard l(lock);
            ended = true;
            changed.notify_all();
            return S_OK;
        }
        std::mutex lock;
        std::condition_variable changed;
        std::vector<std::vector<uint8_t>> samples;  // guarded by lock
        bool ended = false;                         // guarded by lock
    } m_Pin;
};

}  // namespace simtest
