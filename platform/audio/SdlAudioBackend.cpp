// The SDL backend: an output over an SDL audio device (whatever SDL picks: PulseAudio, PipeWire,
// ALSA, or the dummy and disk drivers), and timers on the steady clock.
#include <SDL.h>

#include <cstring>
#include <string_view>

#include "AudioBackend.h"
#include "Log.h"

namespace plat {

namespace {

constexpr const char* kLog = "audio";
// The device pulls about this much at a time: each pull wakes its thread, and the sound ring ahead
// of it holds ten times as much.
constexpr int kBlockMs = 10;
constexpr int kMaxBlockFrames = 4096;

// SDL wants a power of two.
uint16_t blockFrames(int rate) {
    int frames = 64;
    while (frames < rate * kBlockMs / 1000 && frames < kMaxBlockFrames) frames *= 2;
    return static_cast<uint16_t>(frames);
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
        const char* driver = SDL_GetCurrentAudioDriver();
        const std::string_view name = driver ? driver : "";
        m_Emulated = name == "dummy" || name == "disk";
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
    bool emulated() const override { return m_Emulated; }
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
    bool m_Emulated = false;
};

class SdlAudioBackend : public AudioBackend {
public:
    std::shared_ptr<AudioOutput> createOutput() override { return std::make_shared<SdlAudioOutput>(); }
    std::shared_ptr<PeriodicTimer> createTimer() override { return std::make_shared<SteadyPeriodicTimer>(); }
};

}  // namespace

AudioBackend& sdlAudioBackend() {
    static SdlAudioBackend backend;
    return backend;
}

}  // namespace plat
