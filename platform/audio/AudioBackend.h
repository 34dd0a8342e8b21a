// Where sound outputs and their timers come from: SDL (the real output; SDL_AUDIODRIVER=dummy
// plays paced silence, =disk writes what is played to SDL_DISKAUDIOFILE, both through our own
// emulated output paced by the steady clock), or the manual backend,
// whose output plays only when a test pulls frames and whose timer ticks only when a test fires it.
#pragma once

#include <memory>
#include <vector>

#include "AudioExport.h"
#include "AudioOutput.h"
#include "PeriodicTimer.h"

namespace plat {

class PLAT_AUDIO_API AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual std::shared_ptr<AudioOutput> createOutput() = 0;
    virtual std::shared_ptr<PeriodicTimer> createTimer() = 0;
};

// The process's SDL backend.
PLAT_AUDIO_API AudioBackend& sdlAudioBackend();

// An output that plays when pulled.
class PLAT_AUDIO_API ManualAudioOutput : public AudioOutput {
public:
    AudioResult open(const AudioFormat& format) override;
    void close() override;
    bool isOpen() const override;
    AudioFormat format() const override;
    bool emulated() const override { return true; }
    bool lost() const override;

    // Plays `frames` frames and returns them in the output's format (empty when closed).
    std::vector<uint8_t> pull(size_t frames);
    // Makes open() fail with NoDevice (a machine without sound).
    void setAvailable(bool available);
    void setLost(bool lost);
    int opens() const;

private:
    mutable std::mutex m_Mutex;
    AudioFormat m_Format;     // guarded by m_Mutex
    bool m_Open = false;      // guarded by m_Mutex
    bool m_Available = true;  // guarded by m_Mutex
    bool m_Lost = false;      // guarded by m_Mutex
    int m_Opens = 0;          // guarded by m_Mutex
};

// Hands out one manual output and one manual timer (the same ones on every call), so that a test
// can reach what the code under test created.
class PLAT_AUDIO_API ManualAudioBackend : public AudioBackend {
public:
    ManualAudioBackend();
    std::shared_ptr<AudioOutput> createOutput() override { return m_Output; }
    std::shared_ptr<PeriodicTimer> createTimer() override { return m_Timer; }
    ManualAudioOutput& output() { return *m_Output; }
    ManualPeriodicTimer& timer() { return *m_Timer; }

private:
    std::shared_ptr<ManualAudioOutput> m_Output;
    std::shared_ptr<ManualPeriodicTimer> m_Timer;
};

}  // namespace plat
