// A waveOut-style output: the caller queues headers (buffers of PCM in the device's format); the
// device plays them in order on the output core and reports each finished header through the
// completion callback. It pauses and restarts, resets (every queued header is finished at once),
// has a two-channel volume word (left level in the low, right in the high 16 bits), a played
// sample position and a playback rate (16.16 fixed point; the rate also changes the pitch).
//
// Threads: the output's device thread plays and calls the completion callback (never under the
// device's lock); reset() calls it on the caller's thread. Every other call may come from any
// thread; one mutex guards the queue and the settings.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "AudioExport.h"
#include "AudioOutput.h"
#include "AudioSource.h"

namespace plat {

struct WaveHeader {
    static constexpr uint32_t kDone = 0x01;      // the device has finished with it
    static constexpr uint32_t kPrepared = 0x02;  // may be written
    static constexpr uint32_t kInQueue = 0x10;   // queued for playing

    uint8_t* data = nullptr;    // the caller's buffer
    uint32_t bufferLength = 0;  // bytes to play: a whole number of sample frames
    std::atomic<uint32_t> flags{0};
};

class PLAT_AUDIO_API WaveOutDevice : public AudioSource {
public:
    static constexpr uint32_t kFullVolume = 0xFFFFFFFF;
    static constexpr uint32_t kNormalRate = 0x10000;  // 1.0 in 16.16

    using DoneCallback = std::function<void(WaveHeader&)>;

    // Opens `output` in `format` and plays from it at once. Null with the output's result when it
    // cannot open (NoDevice, InvalidFormat).
    static std::unique_ptr<WaveOutDevice> open(std::shared_ptr<AudioOutput> output, const AudioFormat& format,
                                               DoneCallback onDone, AudioResult* result = nullptr);
    ~WaveOutDevice() override;  // resets and closes
    WaveOutDevice(const WaveOutDevice&) = delete;
    WaveOutDevice& operator=(const WaveOutDevice&) = delete;

    const AudioFormat& format() const { return m_Format; }

    // Marks the header writable: InvalidFormat without a buffer or with a length that is not whole
    // sample frames.
    AudioResult prepare(WaveHeader& header);
    // Queues a prepared header (InvalidFormat when it is not prepared or already queued; NotOpen
    // after close).
    AudioResult write(WaveHeader& header);
    void pause();
    void restart();
    bool paused() const;
    // Stops playing: every queued header is finished (callback called), the position returns to
    // 0 and the device is no longer paused.
    void reset();
    // Closes the output; false (and nothing closed) while headers are still queued.
    bool close();

    void setVolume(uint32_t word);
    uint32_t volume() const;
    // Sample frames played since open or the last reset.
    uint64_t position() const;
    // InvalidFormat for 0 or a rate that would read the queue outside the layer's frequency range.
    AudioResult setPlaybackRate(uint32_t rate16_16);
    uint32_t playbackRate() const;
    size_t queued() const;

    void mixInto(uint8_t* out, size_t frames, const AudioFormat& outFormat) override;

private:
    WaveOutDevice(std::shared_ptr<AudioOutput> output, const AudioFormat& format, DoneCallback onDone);
    void finish(std::deque<WaveHeader*>& done);

    const std::shared_ptr<AudioOutput> m_pOutput;
    const AudioFormat m_Format;
    const DoneCallback m_OnDone;
    mutable std::mutex m_Mutex;
    std::deque<WaveHeader*> m_Queue;    // guarded by m_Mutex
    uint32_t m_uiOffset = 0;            // bytes of the front header played; guarded by m_Mutex
    double m_dPhase = 0.0;              // fraction of a frame past the offset; guarded by m_Mutex
    uint64_t m_ullPosition = 0;         // guarded by m_Mutex
    bool m_bPaused = false;             // guarded by m_Mutex
    bool m_bOpen = true;                // guarded by m_Mutex
    uint32_t m_uiVolume = kFullVolume;  // guarded by m_Mutex
    uint32_t m_uiRate = kNormalRate;    // guarded by m_Mutex
};

}  // namespace plat
