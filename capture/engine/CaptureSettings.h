// What the exports set and the engine's threads read: the open device's stream kind, buses and
// audio state, the stream format the program is told, and the program's switches (status polling,
// preview, its callback, the discard window). Any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "Callbacks.h"
#include "CaptureNotify.h"
#include "DeviceRecord.h"
#include "SharedTypes.h"

namespace capture {

class CaptureSettings {
public:
    std::atomic<int32_t> streamMask{0};
    std::atomic<int32_t> videoBus{BUS_OTHER};
    std::atomic<int32_t> audioBus{BUS_OTHER};
    std::atomic<int32_t> streamType{STREAM_NONE};
    std::atomic<int32_t> audioStatus{AUDIO_OPEN_FAILED};
    std::atomic<int32_t> statusEnabled{1};
    std::atomic<int32_t> previewEnabled{1};
    std::atomic<PreviewCallBackFunc> previewCallback{nullptr};
    std::atomic<int32_t> discardActive{0};
    std::atomic<int64_t> discardUntil{0};  // wall seconds

    StreamFormatRecord streamFormat() const {
        std::lock_guard lock(m_FormatLock);
        return m_StreamFormat;
    }
    // Runs fn(StreamFormatRecord&) under the format's lock.
    template <class Fn>
    void updateStreamFormat(Fn&& fn) {
        std::lock_guard lock(m_FormatLock);
        fn(m_StreamFormat);
    }

private:
    mutable std::mutex m_FormatLock;
    StreamFormatRecord m_StreamFormat{};  // guarded by m_FormatLock
};

}  // namespace capture
