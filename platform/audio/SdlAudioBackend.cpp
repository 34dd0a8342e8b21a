// The SDL backend: an output over an SDL audio device (whatever SDL picks: PulseAudio, PipeWire,
// ALSA), and timers on the steady clock. SDL_AUDIODRIVER=dummy and =disk keep their meaning (paced
// silence; what is played written to SDL_DISKAUDIOFILE), but are played by our own emulated output:
// SDL paces those drivers by relative sleeps, which here ran 3 to 7 % slower than real time, and
// a live stream pushed at its own pace then fell behind by seconds a minute.
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "AudioBackend.h"
#include "EmulatedAudioOutput.h"
#include "Log.h"

namespace plat {

namespace {

constexpr const char* kLog = "audio";
constexpr int kMinBlockFrames = 64;
constexpr int kMaxBlockFrames = 4096;

// Exactly kOutputBlockMs of frames at the common rates; a device that wants another size gets it from
// SDL, which re-blocks for us.
uint16_t blockFrames(int rate) {
    return static_cast<uint16_t>(std::clamp(rate * kOutputBlockMs / 1000, kMinBlockFrames, kMaxBlockFrames));
}

class SdlAudioOutput : public AudioOutput {
public:
    ~SdlAudioOutput() override { close(); }

    AudioResult open(const AudioFormat& format) override {
        close();
        if (!isPlayable(format)) return AudioResult::InvalidFormat;
        // SDL would otherwise take SIGINT and SIGTERM for its own event queue, which nobody reads
        // here: the program would no longer end on them.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            log(LogLevel::Warn, kLog, "no sound system: %s", SDL_GetError());
            return AudioResult::NoDevice;
        }
        SDL_AudioSpec want{};
        want.freq = format.rate;
        want.format = format.bytesPerSample == 1 ? AUDIO_U8 : AUDIO_S16SYS;
        want.channels = static_cast<Uint8>(format.channels);
        want.samples = blockFrames(format.rate);
        want.callback = &SdlAudioOutput::callback;
        want.userdata = this;
        SDL_AudioSpec have{};
        // No changes allowed: SDL converts to the device, so the callback always sees our format.
        const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (device == 0) {
            log(LogLevel::Warn, kLog, "no sound device (%d Hz, %d channels): %s", format.rate,
                format.channels, SDL_GetError());
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
            return AudioResult::NoDevice;
        }
        m_Format = format;
        m_Device = device;
        SDL_PauseAudioDevice(m_Device, 0);
        return AudioResult::Ok;
    }

    void close() override {
        if (m_Device == 0) return;
        SDL_CloseAudioDevice(m_Device);  // waits for the callback to return
        m_Device = 0;
        m_Format = {};
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    bool isOpen() const override { return m_Device != 0; }
    AudioFormat format() const override { return m_Format; }
    bool emulated() const override { return false; }
    bool lost() const override {
        return m_Device != 0 && SDL_GetAudioDeviceStatus(m_Device) == SDL_AUDIO_STOPPED;
    }

private:
    static void callback(void* self, Uint8* stream, int len) {
        auto* output = static_cast<SdlAudioOutput*>(self);
        const AudioFormat& f = output->m_Format;
        output->render(stream, static_cast<size_t>(len) / static_cast<size_t>(f.frameBytes()), f);
    }

    // Written only while the device is closed (before SDL starts the callback, after it stopped it).
    SDL_AudioDeviceID m_Device = 0;
    AudioFormat m_Format;
};

class SdlAudioBackend : public AudioBackend {
public:
    std::shared_ptr<AudioOutput> createOutput() override {
        const char* driver = std::getenv("SDL_AUDIODRIVER");
        const std::string_view name = driver ? driver : "";
        if (name == "dummy") return std::make_shared<EmulatedAudioOutput>("");
        if (name == "disk") {
            const char* file = std::getenv("SDL_DISKAUDIOFILE");
            return std::make_shared<EmulatedAudioOutput>(file && *file ? file : "sdlaudio.raw");
        }
        return std::make_shared<SdlAudioOutput>();
    }
    std::shared_ptr<PeriodicTimer> createTimer() override { return std::make_shared<SteadyPeriodicTimer>(); }
};

}  // namespace

AudioBackend& sdlAudioBackend() {
    static SdlAudioBackend backend;
    return backend;
}

}  // namespace plat
