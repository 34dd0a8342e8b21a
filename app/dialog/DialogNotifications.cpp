// The dialog's handling of the libraries' notifications and its status display: format, size, rate,
// time-code, recorded-length and free-space texts, the preview shape, the end of a recording and
// the decoder's events.
#include <cstdio>
#include <utility>

#include "TavrinCaptureDlg.h"
#include "Utf16.h"

namespace app {

namespace {

// Recordings stop when their length reaches this many hours.
constexpr int kLengthLimitHours = 12;

// Drop-frame counting at 29.97 (count units per hour, per ten minutes, per dropped-into minute).
constexpr int64_t kDropUnitsPerHour = 107892;
constexpr int64_t kDropUnitsPerTenMinutes = 17982;
constexpr int64_t kDropUnitsFirstMinute = 1800;
constexpr int64_t kDropUnitsMinute = 1798;

const char16_t* const kFrameRateTexts[] = {u"",      u"23.976", u"24.00", u"25.00", u"29.97",
                                           u"30.00", u"50.00",  u"59.94", u"60.00"};

const char16_t* const kFormatTexts[] = {
    u"HDV 1080/60i", u"HDV 1080/50i", u"HDV 1080/30P", u"HDV 1080/25P", u"HDV 1080/24P", u"HDV 1080/24PA",
    u"HDV 1080/30F", u"HDV 1080/25F", u"HDV 1080/24F", u"HDV 720/60P",  u"HDV 720/50P",  u"HDV 720/30P",
    u"HDV 720/25P",  u"HDV 720/24P",  u"HDV 480/60P",  u"HDV 576/50P",  u"DV 480/60i",   u"DV 576/50i",
    u"DV 480/24P",   u"MPEG2-TS",     u"YUV422",       u"MotionJPEG",
};
constexpr int kFormatMpeg2Ts = 19;
const char16_t* const kOtherFormat = u"その他";

// How a frame count turns into a recorded length at one frame rate and pulldown kind.
struct TimecodeRate {
    int unitsPerSecond;  // 0: the rate has no length
    bool dropFrame;
    int divisor;  // frames per count unit
};

TimecodeRate GetTimecodeRate(int32_t frameRateCode, int32_t frameKind) {
    switch (frameRateCode) {
        case FRAMERATE_23_976:
        case FRAMERATE_24:
            return {24, false, 1};
        case FRAMERATE_25:
            return {25, false, 1};
        case FRAMERATE_29_97:
            return frameKind == 1 ? TimecodeRate{24, false, 1} : TimecodeRate{30, true, 1};
        case FRAMERATE_30:
            return {30, false, 1};
        case FRAMERATE_50:
            return frameKind == 3 ? TimecodeRate{25, false, 1} : TimecodeRate{25, false, 2};
        case FRAMERATE_59_94:
            return frameKind == 1 ? TimecodeRate{24, false, 1} : TimecodeRate{30, true, 2};
        case FRAMERATE_60:
            return {30, false, 2};
        default:
            return {0, false, 1};
    }
}

std::u16string formatted(const char* format, auto... values) {
    char text[64];
    std::snprintf(text, sizeof text, format, values...);
    return plat::fromUtf8(text);
}

std::u16string lengthText(const RecordedLength& length) {
    return formatted("%02d:%02d:%02d:%02d", length.hours, length.minutes, length.seconds, length.frames);
}

std::u16string formatText(int32_t code, int32_t bitRate) {
    if (code == kFormatMpeg2Ts && bitRate != 0) {
        const auto rate = static_cast<uint32_t>(bitRate);
        return formatted("MPEG2-TS %u.%u Mbps", rate / 1000000u, rate % 1000000u / 100000u);
    }
    if (code < 0 || code >= static_cast<int32_t>(std::size(kFormatTexts))) return kOtherFormat;
    return kFormatTexts[code];
}

std::u16string frameRateText(int64_t code) {
    if (code < 0 || code >= static_cast<int64_t>(std::size(kFrameRateTexts))) return {};
    return kFrameRateTexts[code];
}

int bcdPair(PackedTimecode v, int tensShift, uint32_t tensMask) {
    return static_cast<int>((v >> tensShift) & tensMask) * 10 + static_cast<int>((v >> (tensShift - 4)) & 15);
}

}  // namespace

void TavrinCaptureDlg::OnCaptureStatus(int32_t code, int64_t value) {
    const auto value32 = static_cast<int32_t>(value);
    switch (code) {
        case CAPN_WIDTH:
            m_View.setFieldText(Field::Width, formatted("%d", value32));
            break;
        case CAPN_HEIGHT:
            m_View.setFieldText(Field::Height, formatted("%d", value32));
            break;
        case CAPN_ASPECT:
            OnAspect(value32);
            break;
        case CAPN_FRAME_RATE:
            m_nFrameRateCode = value32;
            m_View.setFieldText(Field::FrameRate, frameRateText(value32));
            break;
        case CAPN_PULLDOWN:
            m_nFrameKind = value32;
            break;
        case CAPN_VIDEO_BITRATE:
            m_nBitRate = value32;
            break;
        case CAPN_FORMAT:
            m_View.setFieldText(Field::Format, formatText(value32, m_nBitRate));
            break;
        case CAPN_STREAM_DETECTED:
            m_bDeckStopped = false;
            ShowTapeStopped(false);
            OnStreamDetected(value32);
            break;
        case CAPN_DETECTION_RESET:
            OnDetectionReset(value32);
            break;
        case CAPN_RECORDING_STOPPED:
            OnRecordingStopped(value32);
            break;
        case CAPN_DISK_FREE_MB:
            m_View.setFieldText(Field::DiskSpace, formatted("%d", value32));
            break;
        case CAPN_FRAMES_RECORDED:
            OnFramesRecorded(value32);
            break;
        case CAPN_MODEL:
            RefreshDeviceList();
            break;
        case CAPN_PLAY_LEFT:
            callBound(decoder().DecoderSetAudioMute, 0, 1, value32);
            break;
        case CAPN_PLAY_ENTERED:
            callBound(decoder().DecoderSetAudioMute, 0, 0, value32);
            // Asked only now: the last pictures before the stop would be detected anew at once.
            if (std::exchange(m_bDeckStopped, false)) callBound(capture().CaptureAllReset, 0, 0);
            break;
        case CAPN_PAUSED:
            OnPaused(value32);
            break;
        case CAPN_DECK_STATUS:
            OnDeckStatus(value32);
            break;
        default:
            break;
    }
}

void TavrinCaptureDlg::OnAspect(int32_t aspect) {
    // The preview area is kept in exact client coordinates, so no caption height is taken off.
    const ClientRect area = m_View.previewArea();
    ClientRect box = area;
    if (aspect == ASPECT_4_3) {
        const int width = (area.bottom - area.top) / 3 * 4;
        box.left = area.left + (area.right - area.left - width) / 2;
        box.right = box.left + width;
    }
    m_View.placePreview(box);
    m_PreviewBox = box;
    callBound(decoder().DecoderSetPreviewSize, 0, box.left, box.top, box.right, box.bottom);
}

void TavrinCaptureDlg::OnStreamDetected(int32_t streamType) {
    m_nStreamType = streamType;
    SetDecoderStreamType();
    const bool knownKind = streamType == STREAM_DV || streamType == STREAM_MPEG2TS;
    if (m_bRecording) {
        // The running recording goes on: a second start would be refused, and Record and the
        // folder controls stay disabled until it ends.
        if (knownKind) {
            m_View.setEnabled(Control::Stop, true);
            m_View.setEnabled(Control::Screenshot, true);
        }
        return;
    }
    UpdateFileExtension();
    SetInputControlsEnabled(true);
    if (knownKind) SetRecordButtonsEnabled(true);
}

void TavrinCaptureDlg::SetDecoderStreamType() {
    // Other kinds are not told to the decoder.
    if (m_nStreamType == STREAM_DV)
        callBound(decoder().DecoderSetStreamType, 0, int(DECODER_STREAM_DV), nullptr);
    if (m_nStreamType == STREAM_MPEG2TS)
        callBound(decoder().DecoderSetStreamType, 0, int(DECODER_STREAM_MPEG2TS), nullptr);
}

void TavrinCaptureDlg::OnDetectionReset(int32_t reason) {
    // The next stream posts its own pulldown kind, or none (DV); an earlier stream's must not time it.
    m_nFrameKind = 0;
    // A deck that stopped (the end of its tape) keeps the library's detection, which would never
    // announce the stream again when the deck plays: the buttons disabled below would stay so and
    // the texts empty. The deck's next play asks for a fresh detection.
    if (reason == RESET_DECK_STOP || reason == RESET_DECK_STOP_VENDOR) m_bDeckStopped = true;
    if (!ResetDecoderPipeline()) return;
    ClearFormatTexts();
    SetRecordButtonsEnabled(false);
    // A recording that goes on (a looping tape, a lost stream) can always be stopped.
    if (m_bRecording) m_View.setEnabled(Control::Stop, true);
}

void TavrinCaptureDlg::OnRecordingStopped(int32_t reason) {
    if (m_View.isLatched(LatchButton::Record)) m_View.setLatched(LatchButton::Record, false);
    if (!m_View.isLatched(LatchButton::Stop)) m_View.setLatched(LatchButton::Stop, true);
    m_bRecording = false;
    // The lamp and the length follow the stop at once, not after the box below is closed.
    m_View.showRecordingIndicator(false);
    m_View.setFieldText(Field::Length, {});
    m_View.setFieldText(Field::DiskSpace, {});
    m_Settings.endStatus = 0;
    SaveSettings();
    // Whatever ended the recording, a new one can be started and the folder changed.
    m_View.setEnabled(Control::Record, true);
    SetInputControlsEnabled(true);
    if (reason == STOP_DISK_FULL) ShowMessage(IDS_DISK_FULL, IDS_INFORMATION, BoxIcon::Warning);
    if (reason == STOP_STREAM_ERROR) ShowMessage(IDS_STREAM_ERROR, IDS_INFORMATION, BoxIcon::Warning);
    // Again: the box's loop may have shown a free space posted behind the stop.
    m_View.setFieldText(Field::DiskSpace, {});
    WriteSaveDirIni();
}

void TavrinCaptureDlg::OnFramesRecorded(int64_t frames) {
    // Counts posted behind the stop (frames handed on that never reached the file) are not the
    // recording's length. A message queued behind the limit is handled inside the limit's box: it
    // must not stop again.
    if (!m_bRecording || m_bLengthLimitBox) return;
    const RecordedLength length = FrameCountToTimecode(frames);
    if (length.hours < kLengthLimitHours) {
        DrawRecordLength(length);
        return;
    }
    m_bLengthLimitBox = true;
    StopRecordingAtLimit();
    ShowMessage(IDS_LENGTH_LIMIT, IDS_INFORMATION, BoxIcon::Warning);
    m_bLengthLimitBox = false;
}

RecordedLength TavrinCaptureDlg::FrameCountToTimecode(int64_t count) const {
    const TimecodeRate rate = GetTimecodeRate(m_nFrameRateCode, m_nFrameKind);
    if (count <= 0 || rate.unitsPerSecond == 0) return {};
    if (rate.divisor > 1) count /= rate.divisor;
    RecordedLength length;
    int64_t hours = 0;
    if (rate.dropFrame) {
        hours = count / kDropUnitsPerHour;
        const int64_t inHour = count % kDropUnitsPerHour;
        const int64_t tens = inHour / kDropUnitsPerTenMinutes;
        const int64_t r = inHour % kDropUnitsPerTenMinutes;
        if (r < kDropUnitsFirstMinute) {
            length.minutes = static_cast<int>(10 * tens);
            length.seconds = static_cast<int>(r / 30);
            length.frames = static_cast<int>(r % 30);
        } else {
            const int64_t q = (r - kDropUnitsFirstMinute) / kDropUnitsMinute;
            const int64_t m = (r - kDropUnitsFirstMinute) % kDropUnitsMinute;
            length.minutes = static_cast<int>(10 * tens + q + 1);
            // The first two frame numbers of each such minute are dropped.
            if (m < 28) {
                length.seconds = 0;
                length.frames = static_cast<int>(m + 2);
            } else {
                length.seconds = static_cast<int>((m - 28) / 30 + 1);
                length.frames = static_cast<int>((m - 28) % 30);
            }
        }
    } else {
        length.frames = static_cast<int>(count % rate.unitsPerSecond);
        const int64_t seconds = count / rate.unitsPerSecond;
        hours = seconds / 3600;
        length.minutes = static_cast<int>(seconds % 3600 / 60);
        length.seconds = static_cast<int>(seconds % 60);
    }
    length.hours = static_cast<int>(hours % 24);
    return length;
}

void TavrinCaptureDlg::DrawRecordLength(const RecordedLength& length) {
    m_View.setFieldText(Field::Length, lengthText(length));
}

void TavrinCaptureDlg::StopRecordingAtLimit() {
    if (callBound(capture().CaptureSaveEnd, 0) == 1) m_Settings.endStatus = 0;
    SetInputControlsEnabled(true);
}

void TavrinCaptureDlg::OnCaptureTimecode(PackedTimecode v) {
    // The stopped deck's time code would replace the words that say why there is no picture; a
    // deck that moves again takes the words away, and its time codes show.
    if (m_bTapeStopped) return;
    if (IsTimecodeUnknown(v)) {
        m_View.setFieldText(Field::TimeCode, u"--:--:--:--");
        return;
    }
    m_View.setFieldText(Field::TimeCode, lengthText({bcdPair(v, 28, 3), bcdPair(v, 20, 7), bcdPair(v, 12, 7),
                                                     bcdPair(v, 4, 3)}));
}

void TavrinCaptureDlg::OnDeckStatus(int32_t deckStatus) {
    // A deck that stops (at the end of its tape, or stopped on the deck) sends no stream: the
    // preview goes black, and the time-code field says why while the deck stays stopped.
    ShowTapeStopped(deckStatus == DECK_STOP);
}

void TavrinCaptureDlg::ShowTapeStopped(bool stopped) {
    if (stopped == m_bTapeStopped) return;
    m_bTapeStopped = stopped;
    m_View.setFieldText(Field::TimeCode, stopped ? Text(IDS_TAPE_STOPPED) : std::u16string());
}

void TavrinCaptureDlg::OnPaused(int64_t paused) {
    callBound(decoder().DecoderSetVSMode, 0, static_cast<int>(paused));
    callBound(decoder().DecoderSetInvalidBreak, 0, paused == 1 ? 0 : 1);
}

void TavrinCaptureDlg::OnDecoderEvent(int32_t event, int64_t value) {
    switch (event) {
        case DECN_INIT_DONE:
            m_bDecoderRunning = true;
            // The sound output opened: a later failure of it is said again.
            if (!m_bSilentDecoder) m_bSoundFailureShown = false;
            break;
        case DECN_STOPPED:
            m_bDecoderRunning = false;
            // The decoder calls the meter only while it plays: the last level would stay.
            m_View.clearLevelMeter();
            break;
        case DECN_AUDIO_RENDER_FAILED:
            if (value == 1) OnSoundOutputFailed();
            break;
        case DECN_VIDEO_RENDER_FAILED:
            ResetDecoderPipeline();
            break;
        default:
            break;
    }
}

void TavrinCaptureDlg::OnSoundOutputFailed() {
    // Every pipeline build tries the output again and fails again, about once a second, so the
    // failure is met once: a decoder that plays the sound to no output takes the place of this one,
    // and the preview goes on, silent, with its level meter. The output is tried again with the
    // next device's decoder. A failure posted before the silent decoder took over is the same one.
    if (m_bSilentDecoder) return;
    callBound(decoder().DecoderDestroy, 0);
    CreateDecoder(true);
    SetDecoderStreamType();
    if (m_PreviewBox.right > m_PreviewBox.left)
        callBound(decoder().DecoderSetPreviewSize, 0, m_PreviewBox.left, m_PreviewBox.top, m_PreviewBox.right,
                  m_PreviewBox.bottom);
    callBound(decoder().DecoderSetBlueBack, 0, m_nDeviceCount <= 0 ? 1 : 0);
    // The capture library hands the new decoder a fresh pre-roll.
    callBound(capture().CaptureDecoderReset, 0);
    if (std::exchange(m_bSoundFailureShown, true)) return;
    ShowMessage(IDS_AUDIO_JACK, IDS_ERROR, BoxIcon::Warning);
}

bool TavrinCaptureDlg::ResetDecoderPipeline() {
    // The capture library starts a new pre-roll; the next start of the preview callback builds the
    // pipeline again.
    if (!callBound(decoder().DecoderIsCreated, 0)) return false;
    callBound(capture().CaptureDecoderReset, 0);
    callBound(decoder().DecoderReset, 0, 1);
    return true;
}

}  // namespace app
