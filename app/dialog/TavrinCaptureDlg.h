// The main dialog's logic: start-up, the capture start sequence, the device list, the preview
// callback, the change of the video input, device arrival and removal, and shut-down. It holds the
// program's state and reaches the libraries only through their function tables (skipping what is
// unbound), the display only through DialogView and the settings only through SettingsStore, so it
// runs without a display. Everything runs on the UI thread except StreamCallback, which runs on
// the capture library's capture thread and touches no dialog state.
#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "Callbacks.h"
#include "CaptureNotify.h"
#include "Clock.h"
#include "DecoderEvent.h"
#include "DeviceRecord.h"
#include "DialogView.h"
#include "LibrarySet.h"
#include "MessagePort.h"
#include "SavePathCheck.h"
#include "SettingsStore.h"
#include "SharedTypes.h"
#include "StringTable.h"
#include "WindowHandle.h"

namespace app {

// A recorded length as the Length field shows it.
struct RecordedLength {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int frames = 0;
    bool operator==(const RecordedLength&) const = default;
};

// Where the dialog keeps things, found by the application from its environment.
struct DialogFolders {
    std::string moduleDir;    // the program's folder, ending in '/'
    std::string settingsDir;  // created by OnCreate when missing
    std::string saveDir;      // recordings and screenshots
};

class TavrinCaptureDlg {
public:
    // StreamMask of the devices the program asks for: MPEG-2 TS and DV.
    static constexpr int kStreamMask = 3;
    // Free-space limit as two 32-bit halves: 5 x 2^32 bytes.
    static constexpr uint32_t kFreeSpaceLow = 0;
    static constexpr uint32_t kFreeSpaceHigh = 5;

    TavrinCaptureDlg(LibrarySet& libraries, DialogView& view, SettingsStore& settings, DialogFolders folders,
                     int languageOffset);
    ~TavrinCaptureDlg();
    TavrinCaptureDlg(const TavrinCaptureDlg&) = delete;
    TavrinCaptureDlg& operator=(const TavrinCaptureDlg&) = delete;

    // The dialog's own port (messages from the libraries and to itself) and the preview window.
    void setWindows(WindowHandle dialog, WindowHandle preview);

    void OnCreate();
    // Display set up by the view before; reads the settings and posts WM_START_CAPTURE.
    void OnInitDialog();
    // Routes a message of the dialog's port to its handler; returns the handler's result.
    int64_t HandleMessage(const plat::Message& message);

    void OnStartCapture(uint64_t wParam);
    void RefreshDeviceList();
    void OnSelchangeVideoInput();
    void OnDeviceChange(uint32_t eventType, const DeviceChangeRecord* record);
    // False when the user chose to keep the dialog open.
    bool OnClose();
    void OnDestroy();
    void ClearFormatTexts();

    // Notification handling and status display (DialogNotifications.cpp).
    void OnCaptureStatus(int32_t code, int64_t value);
    void OnCaptureTimecode(PackedTimecode timecode);
    void OnDecoderEvent(int32_t event, int64_t value);
    // The recorded length of a frame count at the current frame rate and kind.
    RecordedLength FrameCountToTimecode(int64_t count) const;
    void DrawRecordLength(const RecordedLength& length);
    void StopRecordingAtLimit();

    // Recording, screenshot and file controls (DialogRecording.cpp).
    void OnRecord();
    void OnStop();
    void OnChangeFileName();
    void OnScreenShot();
    void OnOpenFolder();
    // The extension of the detected stream kind (DV, MPEG-2 TS) in the file-name field; 0 for
    // other kinds, which keep the extension.
    int UpdateFileExtension();
    // Where the time stamps of recording names come from.
    void setClock(const plat::Clock& clock) { m_Clock = &clock; }
    // The path the file-name field shows: the next recording's, and the base of screenshot names.
    const std::u16string& fileNameText() const { return m_FileNameText; }
    const std::string& saveExtension() const { return m_szSaveExt; }

    // The level meter's callback, registered with every decoder created from now on.
    void setLevelMeterCallback(LevelMeterCallBackFunc callback) { m_LevelMeterCallback = callback; }

    // The recording flag, set by the record handler after a successful start.
    void setRecording(bool recording) { m_bRecording = recording; }
    bool recording() const { return m_bRecording; }

    // Registered with CaptureStart; forwards the captured bytes to the decoder.
    static int StreamCallback(const uint8_t* video, int videoLength, const uint8_t* audio, int audioLength,
                              int start);

    const DeviceRecord& currentDevice() const { return m_CurrentDevice; }
    const AppSettings& settings() const { return m_Settings; }
    const DialogFolders& folders() const { return m_Folders; }
    bool decoderRunning() const { return m_bDecoderRunning; }
    int32_t streamType() const { return m_nStreamType; }

private:
    void CaptureStartSequence();
    // A decoder for the open device; a silent one plays its sound to no output.
    void CreateDecoder(bool silent = false);
    // The sound output could not be opened: the preview goes on without sound.
    void OnSoundOutputFailed();
    // A text of the string table in the user's language.
    std::u16string Text(StringId id) const;
    // A message box; a detail (a folder) follows the text on a line of its own.
    void ShowMessage(StringId text, StringId caption, BoxIcon icon, const std::string& detail = {});
    // The reason a file could not be made, in a box; the folder named where it is the folder's.
    void ShowSaveProblem(SaveProblem problem, const std::string& folder);
    // The settings files; a failure to write them is said once.
    void SaveSettings();
    void WriteSaveDirIni();
    void ReportSettingsNotSaved();
    void SetRecordButtonsEnabled(bool enabled);
    void SetInputControlsEnabled(bool enabled);
    // Notification handling and status display (DialogNotifications.cpp).
    void OnStreamDetected(int32_t streamType);
    // The decoder's kind of the detected stream (DV, MPEG-2 TS).
    void SetDecoderStreamType();
    void OnDetectionReset(int32_t reason);
    void OnRecordingStopped(int32_t reason);
    void OnFramesRecorded(int64_t frames);
    void OnAspect(int32_t aspect);
    void OnPaused(int64_t paused);
    void OnDeckStatus(int32_t deckStatus);
    void ShowTapeStopped(bool stopped);
    // Rebuilds the decoder's pipeline when a decoder exists; false when none does.
    bool ResetDecoderPipeline();
    // Recording names (DialogRecording.cpp).
    void ShowFileName();
    // After a refused recording: the default folder (made again when it went), shown in the field.
    void UseDefaultSaveFolder();
    std::u16string FreeStampedPath() const;
    const CaptureFunctions& capture() const { return m_Libraries.capture(); }
    const DecoderFunctions& decoder() const { return m_Libraries.decoder(); }

    LibrarySet& m_Libraries;
    DialogView& m_View;
    SettingsStore& m_SettingsStore;
    DialogFolders m_Folders;
    int m_nLangOffset;  // 1 for Japanese texts, else 0
    WindowHandle m_Window = nullptr;
    WindowHandle m_PreviewWindow = nullptr;

    AppSettings m_Settings = defaultSettings();
    int32_t m_nBitRate = 0;
    int32_t m_nFrameRateCode = -1;   // FrameRateCode of the stream; -1 before any
    int32_t m_nFrameKind = 0;        // pulldown kind of the stream; 0 when none was posted
    bool m_bLengthLimitBox = false;  // the length-limit message is open
    int32_t m_nDeviceCount = 0;
    DeviceRecord* m_pDeviceList = nullptr;  // allocated by the library's list call, freed by OnDestroy
    DeviceRecord m_CurrentDevice{};
    int32_t m_nStreamType = STREAM_NONE;
    bool m_bDecoderRunning = false;
    bool m_bRecording = false;
    bool m_bDeckStopped = false;        // the deck stopped: its next play needs a fresh detection
    bool m_bTapeStopped = false;        // the time-code field says so until a stream comes again
    bool m_bSilentDecoder = false;      // the decoder plays its sound to no output
    bool m_bSoundFailureShown = false;  // said once, until a decoder opens the output again
    bool m_bSettingsFailureShown = false;
    ClientRect m_PreviewBox{};  // where the preview was placed last; empty before any stream
    LevelMeterCallBackFunc m_LevelMeterCallback = nullptr;

    // Recording names (DialogRecording.cpp).
    const plat::Clock* m_Clock = &plat::systemClock();
    std::string m_szSaveExt;        // without the dot
    std::u16string m_FileNameText;  // what the file-name field shows
    // Screenshot names handed to the decoder: their files appear only at the next rendered frame.
    std::set<std::u16string> m_RequestedScreenShots;
};

}  // namespace app
