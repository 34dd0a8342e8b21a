#include "TavrinCaptureDlg.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "Log.h"
#include "Utf16.h"

namespace app {

namespace {

// The decoder table StreamCallback forwards to. Its two pointers are bound before CaptureStart and
// cleared only after CaptureEnd stopped the capture thread.
std::atomic<const DecoderFunctions*> s_StreamDecoder{nullptr};

// Sound renders DecoderCreate takes: the default sound device, or none (the sound is decoded, its
// levels measured, and played to no output).
constexpr int kSoundDeviceRender = 1;
constexpr int kSilentRender = 0;

constexpr const char* kLog = "dialog";

std::u16string_view fixed(const char16_t (&text)[DEVICE_NAME_CHARS]) {
    return plat::fixedText(text, DEVICE_NAME_CHARS);
}

// The Video Input text of a device: its name and the bus it is on.
std::u16string deviceListText(const DeviceRecord& device) {
    std::u16string text(fixed(device.FriendlyName));
    if (device.Bus == BUS_AVC) text += u" [iLink]";
    if (device.Bus == BUS_USB) text += u" [USB]";
    return text.substr(0, DEVICE_NAME_CHARS - 1);
}

bool equalIgnoringCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

}  // namespace

TavrinCaptureDlg::TavrinCaptureDlg(LibrarySet& libraries, DialogView& view, SettingsStore& settings,
                                   DialogFolders folders, int languageOffset)
    : m_Libraries(libraries),
      m_View(view),
      m_SettingsStore(settings),
      m_Folders(std::move(folders)),
      m_nLangOffset(languageOffset) {
    s_StreamDecoder.store(&m_Libraries.decoder());
}

TavrinCaptureDlg::~TavrinCaptureDlg() {
    s_StreamDecoder.store(nullptr);
    delete[] m_pDeviceList;
}

void TavrinCaptureDlg::setWindows(WindowHandle dialog, WindowHandle preview) {
    m_Window = dialog;
    m_PreviewWindow = preview;
}

void TavrinCaptureDlg::OnCreate() {
    m_Libraries.load();
    ensureFolder(m_Folders.settingsDir);
    // A first run records into the videos folder, which a fresh account may not have yet.
    ensureFolder(m_Folders.saveDir);
    m_Settings.saveDir = m_Folders.saveDir;
}

void TavrinCaptureDlg::OnInitDialog() {
    SetRecordButtonsEnabled(false);
    m_View.setLatched(LatchButton::Stop, true);
    m_SettingsStore.load(m_Settings);
    // An empty or relative folder, or a name that is no file name, would make a path outside any
    // folder ("/.dv"): the defaults take their place.
    if (!isUsableSaveFolder(m_Settings.saveDir)) {
        plat::log(plat::LogLevel::Warn, kLog, "SaveFilePath \"%s\" is not an absolute folder: %s is used",
                  m_Settings.saveDir.c_str(), m_Folders.saveDir.c_str());
        m_Settings.saveDir = m_Folders.saveDir;
    }
    if (!isUsableSaveName(m_Settings.saveName)) {
        plat::log(plat::LogLevel::Warn, kLog, "SaveFileName \"%s\" is not a file name: %s is used",
                  m_Settings.saveName.c_str(), DEFAULT_SAVE_NAME);
        m_Settings.saveName = DEFAULT_SAVE_NAME;
    }
    plat::postMessage(m_Window, WM_START_CAPTURE, 1, 0);
}

int64_t TavrinCaptureDlg::HandleMessage(const plat::Message& message) {
    switch (message.message) {
        case WM_START_CAPTURE:
            OnStartCapture(message.wParam);
            return 0;
        case WM_DEVICECHANGE:
            OnDeviceChange(static_cast<uint32_t>(message.wParam),
                           reinterpret_cast<const DeviceChangeRecord*>(message.lParam));
            return 0;
        case WM_CAPTURE_STATUS:
            OnCaptureStatus(static_cast<int32_t>(message.wParam), message.lParam);
            return 0;
        case WM_DECODER_EVENT:
            OnDecoderEvent(static_cast<int32_t>(message.wParam), message.lParam);
            return 0;
        case WM_CAPTURE_TIMECODE:
            OnCaptureTimecode(static_cast<PackedTimecode>(message.lParam));
            return 0;
        default:
            // The texts the capture library sends by WM_COPYDATA are not shown.
            return 0;
    }
}

void TavrinCaptureDlg::CaptureStartSequence() {
    m_bDeckStopped = false;
    callBound(capture().CaptureCreate, 0, m_Window, kStreamMask, &m_CurrentDevice, nullptr,
              WM_CAPTURE_STATUS);
    callBound(capture().CaptureInitialize, 0);
    callBound(capture().CaptureStart, 0, &TavrinCaptureDlg::StreamCallback, m_Window, WM_CAPTURE_TIMECODE);
    callBound(capture().CaptureSetDiskFreeSpace, 0, kFreeSpaceLow, kFreeSpaceHigh);
}

void TavrinCaptureDlg::CreateDecoder(bool silent) {
    StreamFormatRecord format{};
    if (callBound(capture().CaptureGetConnectType, int(STREAM_NONE), &format) == STREAM_NONE) return;
    m_bSilentDecoder = silent;
    callBound(decoder().DecoderCreate, 0, m_Window, m_PreviewWindow, WM_DECODER_EVENT,
              static_cast<const GUID*>(nullptr), 0, silent ? kSilentRender : kSoundDeviceRender);
    // The level meter's callback is registered by the meter when it is attached.
    if (m_LevelMeterCallback) callBound(decoder().DecoderSetLevelMeterCallBackFunc, 0, m_LevelMeterCallback);
}

void TavrinCaptureDlg::OnStartCapture(uint64_t wParam) {
    if (wParam != 1) return;
    CaptureStartSequence();
    ClearFormatTexts();
    callBound(capture().CaptureChangeDevice, 0, &m_CurrentDevice, nullptr);
    RefreshDeviceList();
    CreateDecoder();
}

int TavrinCaptureDlg::StreamCallback(const uint8_t* video, int videoLength, const uint8_t* audio,
                                     int audioLength, int start) {
    const DecoderFunctions* decoder = s_StreamDecoder.load();
    if (!decoder) return 0;
    // A new pre-roll while the decoder plays on (a deck that paused and plays again): a running
    // decoder refuses the start, and the capture library would then hand over nothing but refused
    // pre-rolls, each taken whole a second behind the tape. The pipeline is built afresh from it,
    // as the first one was, and starts at its newest pictures.
    if (start == 1 && callBound(decoder->DecoderIsPlaying, 0) == 1) callBound(decoder->DecoderReset, 0, 1);
    if (callBound(decoder->DecoderSetStream, 0, video, videoLength, audio, audioLength) != 1) return 0;
    if (start == 1 && callBound(decoder->DecoderPlayStream, 0) == 0) return 0;
    return 1;
}

void TavrinCaptureDlg::RefreshDeviceList() {
    m_View.clearDevices();
    m_nDeviceCount = callBound(capture().CaptureGetDeviceFilterList, 0, &m_pDeviceList, 0);
    if (!m_pDeviceList) m_nDeviceCount = 0;
    const std::u16string_view current = fixed(m_CurrentDevice.DevicePath);
    for (int i = 0; i < m_nDeviceCount; ++i) {
        m_View.addDevice(deviceListText(m_pDeviceList[i]));
        if (fixed(m_pDeviceList[i].DevicePath) == current) m_View.selectDevice(i);
    }
    callBound(decoder().DecoderSetBlueBack, 0, m_nDeviceCount <= 0 ? 1 : 0);
}

void TavrinCaptureDlg::OnSelchangeVideoInput() {
    const int i = m_View.selectedDevice();
    if (i < 0 || i >= m_nDeviceCount || !m_pDeviceList) return;
    const DeviceRecord chosen = m_pDeviceList[i];
    // The same deck chosen again is still stopped: its state is not posted again.
    const bool sameDevice = fixed(chosen.DevicePath) == fixed(m_CurrentDevice.DevicePath);
    plat::copyBounded(m_CurrentDevice.DevicePath, DEVICE_NAME_CHARS, fixed(chosen.DevicePath));
    plat::copyBounded(m_CurrentDevice.FriendlyName, DEVICE_NAME_CHARS, fixed(chosen.FriendlyName));
    callBound(capture().CaptureEnableDiscardMode, 0, 5u);
    callBound(capture().CaptureAllReset, 0, 1);
    const bool changed = callBound(capture().CaptureChangeDevice, 0, &m_CurrentDevice, nullptr) != 0;
    if (changed) {
        callBound(decoder().DecoderDestroy, 0);
        CaptureStartSequence();
        ClearFormatTexts();
        m_View.clearDevices();
        CreateDecoder();
        RefreshDeviceList();
    } else {
        ShowMessage(IDS_NOT_SUPPORTED, IDS_ERROR, BoxIcon::Warning);
    }
    ClearFormatTexts();
    // The time code and the tape's state were the device's before.
    if (!sameDevice) {
        ShowTapeStopped(false);
        m_View.setFieldText(Field::TimeCode, {});
    }
    callBound(capture().CaptureAllReset, 0, 1);
    // After a change the list was rebuilt and RefreshDeviceList selected the device by its path;
    // an index into the old list could name another device now. A refused change kept the list.
    if (!changed) m_View.selectDevice(i);
}

void TavrinCaptureDlg::OnDeviceChange(uint32_t eventType, const DeviceChangeRecord* record) {
    if (eventType == DBT_DEVICEARRIVAL) {
        if (fixed(m_CurrentDevice.DevicePath).empty()) {
            CaptureStartSequence();
            RefreshDeviceList();
            CreateDecoder();
            // Record, Stop and Screenshot are enabled when the stream is detected, as at start-up.
        } else {
            RefreshDeviceList();
        }
        return;
    }
    if (eventType != DBT_DEVICEREMOVECOMPLETE || !record ||
        record->DeviceType != DBT_DEVTYP_DEVICEINTERFACE || !m_pDeviceList)
        return;
    if (!equalIgnoringCase(plat::fixedText(record->Name, DEVICE_NAME_CHARS),
                           fixed(m_CurrentDevice.DevicePath))) {
        RefreshDeviceList();
        return;
    }
    if (m_bRecording) {
        OnStop();
        ShowMessage(IDS_DEVICE_LOST, IDS_ERROR, BoxIcon::Warning);
    }
    if (m_bDecoderRunning) {
        m_bDecoderRunning = false;
        callBound(capture().CaptureEnableDiscardMode, 0, 2u);
        callBound(capture().CaptureAllReset, 0, 0);
        callBound(decoder().DecoderStop, 0);
        callBound(decoder().DecoderDestroy, 0);
    }
    ClearFormatTexts();
    ShowTapeStopped(false);
    m_View.setFieldText(Field::TimeCode, {});
    m_View.clearDevices();
    std::fill(std::begin(m_CurrentDevice.FriendlyName), std::end(m_CurrentDevice.FriendlyName), u'\0');
    std::fill(std::begin(m_CurrentDevice.DevicePath), std::end(m_CurrentDevice.DevicePath), u'\0');
    SetRecordButtonsEnabled(false);
    RefreshDeviceList();
}

bool TavrinCaptureDlg::OnClose() {
    if (m_bRecording) {
        // A question, not an error: captioned as one.
        const BoxAnswer answer = m_View.messageBox(Text(IDS_CONFIRM_STOP), Text(IDS_CONFIRM),
                                                   BoxIcon::Question, BoxButtons::YesNo);
        if (answer != BoxAnswer::Yes) return false;
        callBound(capture().CaptureSaveEnd, 0);
    }
    SaveSettings();
    callBound(decoder().DecoderSetAudioMute, 0, 1, 0);
    m_View.closeWindow();
    return true;
}

void TavrinCaptureDlg::OnDestroy() {
    delete[] m_pDeviceList;
    m_pDeviceList = nullptr;
    m_nDeviceCount = 0;
    callBound(capture().CaptureEnd, 0);
    m_bDecoderRunning = false;
    callBound(decoder().DecoderStop, 0);
    callBound(decoder().DecoderDestroy, 0);
    m_Libraries.unload();
}

void TavrinCaptureDlg::ClearFormatTexts() {
    m_View.setFieldText(Field::Format, {});
    m_View.setFieldText(Field::Width, {});
    m_View.setFieldText(Field::Height, {});
    // The rate of a stream that is gone would stay beside the emptied texts.
    m_View.setFieldText(Field::FrameRate, {});
    m_nBitRate = 0;
}

std::u16string TavrinCaptureDlg::Text(StringId id) const {
    const char* text = loadString(id + m_nLangOffset);
    return text ? plat::fromUtf8(text) : std::u16string();
}

void TavrinCaptureDlg::ShowMessage(StringId text, StringId caption, BoxIcon icon, const std::string& detail) {
    std::u16string shown = Text(text);
    if (!detail.empty()) shown += u"\n" + plat::fromUtf8(detail);
    m_View.messageBox(shown, Text(caption), icon, BoxButtons::Ok);
}

void TavrinCaptureDlg::ShowSaveProblem(SaveProblem problem, const std::string& folder) {
    switch (problem) {
        case SaveProblem::NameTooLong:
            ShowMessage(IDS_NAME_TOO_LONG, IDS_ERROR, BoxIcon::Error);
            return;
        case SaveProblem::NoFolder:
            ShowMessage(IDS_NO_FOLDER, IDS_ERROR, BoxIcon::Error);
            return;
        case SaveProblem::FolderNotWritable:
            ShowMessage(IDS_FOLDER_NOT_WRITABLE, IDS_ERROR, BoxIcon::Error, folder);
            return;
        case SaveProblem::None:
            // Nothing the file system told beforehand: a full disk, a name taken meanwhile.
            ShowMessage(IDS_FILE_NOT_CREATED, IDS_ERROR, BoxIcon::Error);
            return;
    }
}

void TavrinCaptureDlg::SaveSettings() {
    if (!m_SettingsStore.save(m_Settings)) ReportSettingsNotSaved();
}

void TavrinCaptureDlg::WriteSaveDirIni() {
    if (!m_SettingsStore.writeSaveDir(m_Settings.saveDir)) ReportSettingsNotSaved();
}

void TavrinCaptureDlg::ReportSettingsNotSaved() {
    // The files are written at every start and stop of a recording: one box says it for the session.
    if (std::exchange(m_bSettingsFailureShown, true)) return;
    ShowMessage(IDS_SETTINGS_NOT_SAVED, IDS_ERROR, BoxIcon::Warning, m_Folders.settingsDir);
}

void TavrinCaptureDlg::SetRecordButtonsEnabled(bool enabled) {
    for (Control control : {Control::Record, Control::Stop, Control::Screenshot})
        m_View.setEnabled(control, enabled);
}

void TavrinCaptureDlg::SetInputControlsEnabled(bool enabled) {
    for (Control control : {Control::VideoInput, Control::FileName, Control::Change, Control::OpenFolder})
        m_View.setEnabled(control, enabled);
}

}  // namespace app
