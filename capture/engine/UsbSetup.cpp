// Set-up of a USB video device of the YUV 4:2:2 or Motion-JPEG kind: its separate audio input,
// the audio ring, and the picture format the program is told about.
#include "UsbSetup.h"

#include <algorithm>

#include "CaptureEngine.h"
#include "FrameRate.h"
#include "Utf16.h"

namespace capture {

namespace {

// One picture size, matched exactly, and the aspect code reported for it.
struct UsbAspectRow {
    int32_t width;
    int32_t height;
    int32_t aspect;  // AspectCode
};
// 1280x720 is not listed: such a device is refused.
constexpr UsbAspectRow kUsbAspects[] = {
    {640, 480, ASPECT_4_3},   {720, 480, ASPECT_4_3},    {720, 576, ASPECT_4_3},
    {1024, 720, ASPECT_16_9}, {1440, 1080, ASPECT_16_9}, {1920, 1080, ASPECT_16_9},
};

}  // namespace

// This is a linear search on exact width and height; 720x576 gives ASPECT_4_3, and any size not
// listed gives -1.
int32_t UsbAspectCode(int32_t width, int32_t height) {
    const auto* row =
        std::find_if(std::begin(kUsbAspects), std::end(kUsbAspects),
                     [&](const UsbAspectRow& r) { return r.width == width && r.height == height; });
    return row == std::end(kUsbAspects) ? -1 : row->aspect;
}

// The result is -1 when FrameRateOfRate finds no row for the rate.
int32_t UsbFrameRateCode(double rate) {
    // Exact comparison: the device reports one of the nominal rates.
    const fmt::FrameRate* row = fmt::FrameRateOfRate(rate);
    return row ? row->code : -1;
}

// Returns 1 only when the audio device opened, the audio format was read, the probe succeeded, and
// both the aspect and the frame rate are known; otherwise it returns 0, and with no video record
// nothing is stored.
int CCaptureEngine::SetupUsbDevice(DeviceRecord* video, DeviceRecord* audio) {
    if (!video) return 0;
    // The kept format is the base, with the video record's size, rate and name laid over it.
    StreamFormatRecord format = m_Settings.streamFormat();
    format.Width = video->Width;
    format.Height = video->Height;
    format.FrameRate = video->FrameRate;
    plat::copyBounded(format.DeviceName, DEVICE_NAME_CHARS,
                      plat::fixedText(video->FriendlyName, DEVICE_NAME_CHARS));
    // The kept record is replaced as a whole by the local copy, on every path past the null check.
    auto storeFormat = [&] {
        m_Settings.updateStreamFormat([&](StreamFormatRecord& kept) { kept = format; });
    };

    const int32_t type = m_Settings.streamType.load();
    // For any other stream type, the audio counts as carried inside the stream.
    if (type != STREAM_YUV422 && type != STREAM_MJPEG) {
        storeFormat();
        m_Settings.audioStatus.store(AUDIO_IN_STREAM);
        return 0;
    }

    // These start as E_FAIL so that a step skipped after an earlier failure still counts as failed
    // once the call returns.
    HRESULT opened = E_FAIL;
    HRESULT formatRead = E_FAIL;
    HRESULT probed = E_FAIL;
    int probe = AUDIO_NO_PCM;
    // The steps run in order within one DeviceCall, each one only if the previous step succeeded;
    // format is handed to GetAudioFormat, and what it holds afterwards is what gets stored and
    // posted.
    DeviceCall([&](IPIVREX& d) {
        opened = d.OpenAudioDevice(audio, video->FriendlyName);
        if (FAILED(opened)) return;
        if (audio) {
            video->FormatType = type;
            audio->Bus = video->Bus;
        }
        formatRead = d.GetAudioFormat(&format);
        if (FAILED(formatRead)) return;
        m_Rings.allocateAudio();
        probed = d.GetAudioProbeResult(&probe);
    });
    // The format is stored even when a step failed, so the kept record holds whatever was
    // gathered.
    storeFormat();
    if (FAILED(opened) || FAILED(formatRead) || FAILED(probed)) return 0;

    m_Notifier.postStatus(CAPN_WIDTH, format.Width);
    m_Notifier.postStatus(CAPN_HEIGHT, format.Height);
    m_Notifier.postStatus(CAPN_AUDIO_SAMPLE_RATE, format.SamplesPerSec);
    m_Settings.audioStatus.store(probe);
    if (probe == AUDIO_PCM_READY && audio) audio->FormatType = STREAM_PCM;

    // setAspect also receives -1, marking a picture size the engine does not handle; CAPN_ASPECT
    // is posted only for a known code.
    const int32_t aspect = UsbAspectCode(format.Width, format.Height);
    m_Analysis.setAspect(aspect);
    if (aspect == -1) return 0;
    m_Notifier.postStatus(CAPN_ASPECT, aspect);

    // The same applies to the rate: -1 is recorded, and the posting is skipped.
    const int32_t rate = UsbFrameRateCode(format.FrameRate);
    m_Analysis.setFrameRate(rate);
    if (rate == -1) return 0;
    m_Notifier.postStatus(CAPN_FRAME_RATE, rate);
    return 1;
}

}  // namespace capture
