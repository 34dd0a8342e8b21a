// The preview feed behind a pre-roll: bytes are collected until the pre-roll is full, then handed
// to the program's preview callback in one start call; after the callback accepted the start,
// every poll's bytes go straight to it.
//
// feed() runs on the capture thread only. restart() may be called from any thread (the exports,
// the status thread): it takes effect at the next feed(). replaceBuffers()/freeBuffers() run on the
// program's thread; a feed in progress keeps the buffers it started with alive until it returns.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "Callbacks.h"
#include "HugePages.h"

namespace capture {

class PrerollFeed {
public:
    enum class Result {
        Fed,       // collected, started or passed on (or refused: the pre-roll was dropped)
        Overflow,  // the video pre-roll of a kind with separate audio overflowed before the start
    };

    // Allocates the buffers at their sizes for the stream type unless they exist.
    void ensureBuffers(int32_t streamType);
    void freeBuffers();
    uint32_t videoCapacity() const;
    uint32_t audioCapacity() const;

    // The next feed starts a new pre-roll and a new start call.
    void restart() { m_RestartPending.store(true); }

    // One poll's bytes. withAudio: the kind has a separate audio input (YUV, Motion-JPEG); audio
    // may then be empty. A missing callback leaves the preview silent.
    Result feed(PreviewCallBackFunc callback, std::span<const uint8_t> video, std::span<const uint8_t> audio,
                bool withAudio);

    // Capture thread (and tests): whether the callback accepted a start.
    bool started() const { return m_Started; }
    uint32_t videoFill() const;
    uint32_t audioFill() const;

private:
    // Only the filled part of a buffer is ever read, so its memory is not zero-filled first (nor
    // faulted in before bytes arrive).
    struct Storage {
        std::unique_ptr<uint8_t[]> bytes;
        uint32_t size = 0;
        explicit Storage(uint32_t n) : bytes(std::make_unique_for_overwrite<uint8_t[]>(n)), size(n) {
            AdviseHugePages(bytes.get(), n);
        }
        uint8_t* data() const { return bytes.get(); }
    };
    struct Buffers {
        Buffers(uint32_t videoSize, uint32_t audioSize) : video(videoSize), audio(audioSize) {}
        Storage video;
        Storage audio;
        uint32_t videoFill = 0;  // capture thread
        uint32_t audioFill = 0;  // capture thread
    };
    std::shared_ptr<Buffers> current() const;
    void collectOrStart(Buffers& b, PreviewCallBackFunc callback, std::span<const uint8_t> video,
                        std::span<const uint8_t> audio, bool withAudio);

    mutable std::mutex m_Mutex;
    std::shared_ptr<Buffers> m_Buffers;  // guarded by m_Mutex (the pointer; contents: capture thread)
    std::atomic<bool> m_RestartPending{false};
    bool m_Started = false;  // capture thread only
};

// Pre-roll sizes by stream type.
uint32_t VideoPrerollSize(int32_t streamType);
constexpr uint32_t AUDIO_PREROLL_SIZE = 400'000;

}  // namespace capture
