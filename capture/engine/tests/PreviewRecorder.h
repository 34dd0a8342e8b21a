// A preview callback for tests: keeps every call's lengths, start flag and first bytes, and
// answers start calls as told. One recorder at a time (the callback is a plain function).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "Callbacks.h"

namespace capture::test {

struct PreviewCall {
    std::vector<uint8_t> video;
    int audioLength = 0;
    bool audioNull = true;
    int start = 0;
};

class PreviewRecorder {
public:
    PreviewRecorder() { s_Current = this; }
    ~PreviewRecorder() { s_Current = nullptr; }

    static int Callback(const uint8_t* video, int videoLength, const uint8_t* audio, int audioLength,
                        int start) {
        PreviewRecorder* self = s_Current;
        if (!self) return 0;
        std::lock_guard lock(self->m_Mutex);
        self->m_Calls.push_back(
            {std::vector<uint8_t>(video, video + videoLength), audioLength, audio == nullptr, start});
        return start ? self->acceptStart.load() : 1;
    }
    PreviewCallBackFunc function() const { return &PreviewRecorder::Callback; }

    std::vector<PreviewCall> calls() const {
        std::lock_guard lock(m_Mutex);
        return m_Calls;
    }
    void clear() {
        std::lock_guard lock(m_Mutex);
        m_Calls.clear();
    }

    std::atomic<int> acceptStart{1};

private:
    static inline PreviewRecorder* s_Current = nullptr;
    mutable std::mutex m_Mutex;
    std::vector<PreviewCall> m_Calls;
};

}  // namespace capture::test
