// The real libasound table.
#include "AlsaApi.h"

#include <alsa/asoundlib.h>

namespace plat::devices {
namespace {

// AlsaPcm is an untyped handle; each call turns it back into the libasound PCM it was opened as.
snd_pcm_t* pcmOf(AlsaPcm pcm) { return static_cast<snd_pcm_t*>(pcm); }

// Opens the card's control interface by its "hw:N" name (card 1 gives "hw:1"), reads its id, name
// and driver, and lists the PCM devices that answer as capture streams. After a successful open
// the control is closed on every path, and the card-info result is returned.
int readCard(int card, AlsaCard* out) {
    const std::string name = "hw:" + std::to_string(card);
    snd_ctl_t* control = nullptr;
    int error = snd_ctl_open(&control, name.c_str(), 0);
    if (error < 0) return error;
    snd_ctl_card_info_t* info;
    snd_ctl_card_info_alloca(&info);
    error = snd_ctl_card_info(control, info);
    if (error >= 0) {
        out->id = snd_ctl_card_info_get_id(info);
        out->name = snd_ctl_card_info_get_name(info);
        out->driver = snd_ctl_card_info_get_driver(info);
        out->captureDevices.clear();
        snd_pcm_info_t* pcm;
        snd_pcm_info_alloca(&pcm);
        // snd_ctl_pcm_next_device starts from -1 and yields -1 after the last device, so the loop
        // ends on that or on an error. A device without a capture stream fails snd_ctl_pcm_info
        // and is skipped.
        for (int device = -1; snd_ctl_pcm_next_device(control, &device) >= 0 && device >= 0;) {
            snd_pcm_info_set_device(pcm, static_cast<unsigned>(device));
            snd_pcm_info_set_subdevice(pcm, 0);
            snd_pcm_info_set_stream(pcm, SND_PCM_STREAM_CAPTURE);
            if (snd_ctl_pcm_info(control, pcm) >= 0) out->captureDevices.push_back(device);
        }
    }
    snd_ctl_close(control);
    return error;
}

// Each step runs only while the earlier ones succeeded, so the first negative errno is returned
// and config is left unchanged on failure.
int configureCapture(AlsaPcm handle, AlsaCaptureConfig* config) {
    snd_pcm_t* pcm = pcmOf(handle);
    snd_pcm_hw_params_t* params;
    snd_pcm_hw_params_alloca(&params);
    snd_pcm_uframes_t period = config->periodFrames;
    // Eight periods of buffer are asked for: 960 frames a period asks for 7680. Both sizes are
    // requests the device may round.
    snd_pcm_uframes_t buffer = config->periodFrames * 8;
    int error = snd_pcm_hw_params_any(pcm, params);
    if (error >= 0) error = snd_pcm_hw_params_set_access(pcm, params, SND_PCM_ACCESS_RW_INTERLEAVED);
    if (error >= 0) error = snd_pcm_hw_params_set_format(pcm, params, SND_PCM_FORMAT_S16_LE);
    if (error >= 0) error = snd_pcm_hw_params_set_channels(pcm, params, config->channels);
    if (error >= 0) error = snd_pcm_hw_params_set_rate(pcm, params, config->rate, 0);
    if (error >= 0) error = snd_pcm_hw_params_set_period_size_near(pcm, params, &period, nullptr);
    if (error >= 0) error = snd_pcm_hw_params_set_buffer_size_near(pcm, params, &buffer);
    if (error >= 0) error = snd_pcm_hw_params(pcm, params);
    // The period the device settled on is read back after the parameters are installed. It is
    // written into config only when prepare and start also succeed, and callers size their reads
    // from it.
    if (error >= 0) error = snd_pcm_hw_params_get_period_size(params, &period, nullptr);
    if (error >= 0) error = snd_pcm_prepare(pcm);
    if (error >= 0) error = snd_pcm_start(pcm);
    if (error >= 0) config->periodFrames = period;
    return error;
}

}  // namespace

AlsaApi systemAlsaApi() {
    AlsaApi api;
    api.nextCard = [](int* card) { return snd_card_next(card); };
    api.cardInfo = readCard;
    api.openCapture = [](const std::string& name, AlsaPcm* out) {
        snd_pcm_t* pcm = nullptr;
        // Opened non-blocking, so a read without data returns -EAGAIN instead of waiting; waiting
        // is done through wait.
        const int error = snd_pcm_open(&pcm, name.c_str(), SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
        *out = pcm;
        return error;
    };
    api.configure = configureCapture;
    api.wait = [](AlsaPcm pcm, int timeoutMs) { return snd_pcm_wait(pcmOf(pcm), timeoutMs); };
    api.readFrames = [](AlsaPcm pcm, void* buffer, unsigned long frames) {
        return static_cast<long>(snd_pcm_readi(pcmOf(pcm), buffer, frames));
    };
    // The last argument, 1, keeps snd_pcm_recover from printing its own messages.
    api.recover = [](AlsaPcm pcm, int error) { return snd_pcm_recover(pcmOf(pcm), error, 1); };
    api.close = [](AlsaPcm pcm) { return snd_pcm_close(pcmOf(pcm)); };
    return api;
}

}  // namespace plat::devices
