// The output core: a sound device that pulls interleaved frames in its own format at its own pace
// and plays whatever ring is attached (silence when none). Implementations: SDL (the real output,
// or SDL's dummy and disk drivers) and the manual output that a test steps.
//
// Threads: the device calls the attached source's mixInto on its own thread; attach() waits until
// no mix is running, so a detached source is never touched again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>

#include "AudioExport.h"
#include "AudioFormat.h"
#include "AudioSource.h"

namespace plat {

// The device pulls this much at a time: each pull wakes its thread, and the sound ring ahead of it
// holds ten times as much.
constexpr int kOutputBlockMs = 20;

class PLAT_AUDIO_API AudioOutput {
public:
    virtual ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Opens the device in this format, closing it first when it is open; it starts playing at
    // once. NoDevice when there is no sound system or device; InvalidFormat for a format the
    // layer cannot play.
    virtual AudioResult open(const AudioFormat& format) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // The format the device was opened with (zeros when closed).
    virtual AudioFormat format() const = 0;
    // True when no sound card is behind the output (a null, file or manual driver).
    virtual bool emulated() const = 0;
    // True when the device went away after it was opened.
    virtual bool lost() const = 0;

    void attach(AudioSource* source);
    // Called on the device thread after each block it played (null: nobody). Like attach(), waits
    // until no block is being played, so a listener taken away is never called again.
    void onBlockPlayed(std::function<void()> listener);

protected:
    AudioOutput() = default;
    // Implementations call this from their device thread for each block they play.
    void render(uint8_t* out, size_t frames, const AudioFormat& format);

private:
    std::mutex m_SourceMutex;
    AudioSource* m_Source = nullptr;      // guarded by m_SourceMutex
    std::function<void()> m_BlockPlayed;  // guarded by m_SourceMutex
};

}  // namespace plat
