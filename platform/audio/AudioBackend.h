// Where sound outputs and their timers come from: SDL (the real output; SDL_AUDIODRIVER=dummy
// plays paced silence, =disk writes what is played to SDL_DISKAUDIOFILE, both through our own
// emulated output paced by the steady clock), or a test's own backend.
#pragma once

#include <memory>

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

}  // namespace plat
