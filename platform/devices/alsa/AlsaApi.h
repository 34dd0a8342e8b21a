// The libasound calls the USB audio provider makes, as a table: the real one calls ALSA, tests
// fill it with scripted answers. Results follow ALSA: 0 or more on success, a negative errno on
// failure.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "PlatformExport.h"

namespace plat::devices {

struct AlsaCard {
    std::string id;                   // "C920"
    std::string name;                 // "HD Pro Webcam C920"
    std::string driver;               // "USB-Audio"
    std::vector<int> captureDevices;  // PCM devices with a capture stream
};

// Interleaved signed 16-bit little-endian samples.
struct AlsaCaptureConfig {
    unsigned rate = 48000;
    unsigned channels = 2;
    unsigned long periodFrames = 960;  // what one read asks for; the device may choose another
};

using AlsaPcm = void*;

struct AlsaApi {
    std::function<int(int* card)> nextCard;  // snd_card_next
    // snd_ctl_open, snd_ctl_card_info, snd_ctl_pcm_next_device and snd_ctl_pcm_info
    std::function<int(int card, AlsaCard* out)> cardInfo;
    std::function<int(const std::string& name, AlsaPcm* out)> openCapture;  // snd_pcm_open, non-blocking
    // The hardware parameters (the period may change) and snd_pcm_prepare, snd_pcm_start.
    std::function<int(AlsaPcm pcm, AlsaCaptureConfig* config)> configure;
    std::function<int(AlsaPcm pcm, int timeoutMs)> wait;                              // snd_pcm_wait
    std::function<long(AlsaPcm pcm, void* buffer, unsigned long frames)> readFrames;  // snd_pcm_readi
    std::function<int(AlsaPcm pcm, int error)> recover;  // snd_pcm_recover, silent
    std::function<int(AlsaPcm pcm)> close;               // snd_pcm_close
};

// The table over libasound.
PLAT_DEVICES_API AlsaApi systemAlsaApi();

}  // namespace plat::devices
