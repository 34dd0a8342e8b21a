// The headless stand-in for the program (see CaptureSession.h).
#include "CaptureSession.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>

#include "CaptureNotify.h"
#include "NotificationNames.h"
#include "PortPump.h"
#include "Utf16.h"
#include "WindowHandle.h"

namespace capturerun {

namespace {

// Atomic, so previewBytes() can read it without a lock while the callback adds to it; nothing here
// resets it, so it counts every session the process has run.
std::atomic<int64_t> g_PreviewBytes{0};

// The preview callback takes no context, so its count is the process's.
int acceptPreview(const uint8_t*, int videoLength, const uint8_t*, int audioLength, int) {
    g_PreviewBytes += videoLength + audioLength;
    // Returns 1 on each call and never reads the data; only the two lengths are counted.
    return 1;
}

std::u16string_view pathOf(const DeviceRecord& record) {
    // A view into the record's fixed-size DevicePath array, valid only while that record lives.
    return plat::fixedText(record.DevicePath, DEVICE_NAME_CHARS);
}

// Device paths compare without regard to case, as the program compares them.
bool samePath(std::u16string_view a, std::u16string_view b) {
    // Views of different lengths never match, which also keeps the loop below inside both views.
    if (a.size() != b.size()) return false;
    // Only ASCII A to Z fold, by adding 32 to reach a to z; every other code unit must match
    // exactly, so u"/Dev/FW0" equals u"/dev/fw0".
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// An empty extension reaches the library as a null pointer rather than an empty string; a returned
// pointer lives only as long as `text`.
const char16_t* orNull(const std::u16string& text) { return text.empty() ? nullptr : text.c_str(); }

}  // namespace

CaptureSession::CaptureSession(LineSink sink) : m_Sink(std::move(sink)) {
    // The port is made here so its handle exists before listDevices() or open() passes it to the
    // engine; its handler captures this, so delivery must stop before the session goes away.
    m_Port = plat::MessagePort::create(plat::MessagePort::Kind::Queued,
                                       [this](const plat::Message& m) { return onMessage(m); });
}

CaptureSession::~CaptureSession() {
    // end() runs first so that its final dispatch still reaches onMessage() and the sink while
    // every member is alive; closing the port afterwards stops any later delivery.
    end();
    m_Port->close();
}

int64_t CaptureSession::previewBytes() { return g_PreviewBytes.load(); }

bool CaptureSession::load(const std::string& libraryPath, std::string& error) {
    return m_Library.load(libraryPath, error);
}

int64_t CaptureSession::onMessage(const plat::Message& m) {
    // Room for the fixed status and time-code lines; text and device lines are built as
    // std::string because their text has no bound.
    char line[64];
    switch (m.message) {
        case WM_CAPTURE_STATUS: {
            // The value is read from lParam as a signed 32-bit number, so a low word of 0xFFFFFFFF
            // prints as -1.
            const auto value = static_cast<int32_t>(m.lParam);
            std::snprintf(line, sizeof line, "status %" PRIu64 " %d", m.wParam, value);
            emit(line, statusText(m.wParam, value));
            // Every status yields a line; only file-closed and recording-stopped also change the
            // outcome.
            noteStatus(m.wParam, value);
            break;
        }
        case WM_CAPTURE_TIMECODE:
            // Only the low 32 bits are shown, zero-padded to eight hex digits: 0x1A2B prints as
            // 00001a2b.
            std::snprintf(line, sizeof line, "timecode %08x", static_cast<uint32_t>(m.lParam));
            emit(line, "time code");
            break;
        case WM_COPYDATA: {
            // lParam carries a pointer to the copy-data record; a null record gives code 0 and
            // empty text.
            const auto* record = reinterpret_cast<const CopyDataRecord*>(m.lParam);
            std::u16string text;
            if (record && record->lpData && record->cbData >= 2)
                text.assign(static_cast<const char16_t*>(record->lpData), record->cbData / 2 - 1);
            const uint64_t code = record ? record->dwData : 0;
            emit("text " + std::to_string(code) + " " + plat::toUtf8(text), textName(code));
            noteText(code, plat::toUtf8(text));
            break;
        }
        case WM_DEVICECHANGE: {
            const auto* header = reinterpret_cast<const DeviceChangeRecord*>(m.lParam);
            // A null header prints an empty path and never matches the open device below.
            const std::u16string_view name =
                header ? plat::fixedText(header->Name, DEVICE_NAME_CHARS) : std::u16string_view{};
            emit("device " + std::to_string(m.wParam) + " " + plat::toUtf8(name), deviceEventName(m.wParam));
            // The program follows the open device only.
            if (m_Open && header && samePath(name, pathOf(m_Video))) {
                // A removal after the recording stopped did not end it.
                if (m.wParam == DBT_DEVICEREMOVECOMPLETE && !m_Outcome.stopReason)
                    m_Outcome.deviceRemoved = true;
                // The audio input goes along only when open() chose one.
                DeviceRecord* audio = m_HaveAudio ? &m_Audio : nullptr;
                // Removal and arrival each pass their own connect type with the event's record and
                // the open devices; any other event only prints.
                if (m.wParam == DBT_DEVICEREMOVECOMPLETE)
                    m_Library.SetConnectType(2, header, &m_Video, audio);
                if (m.wParam == DBT_DEVICEARRIVAL) m_Library.SetConnectType(1, header, &m_Video, audio);
            }
            break;
        }
        default:
            break;
    }
    return 0;
}

void CaptureSession::noteStatus(uint64_t code, int32_t value) {
    // Each file's count comes with its close. Files close in the order they opened, and the close
    // of a file ended by a split may arrive after the next file's opening, which is sent.
    if (code == CAPN_FILE_CLOSED) {
        // The first file not yet closed takes the count: with A and then B open after a split, a
        // close with 900 goes to A and the next close to B; a close with no open file is dropped.
        const auto open = std::find_if(m_Outcome.files.begin(), m_Outcome.files.end(),
                                       [](const RecordingOutcome::File& f) { return !f.closed; });
        if (open != m_Outcome.files.end()) {
            open->frames = value;
            open->closed = true;
        }
    }
    // The first reason to end is the one that ended the recording.
    if (code == CAPN_RECORDING_STOPPED && !m_Outcome.stopReason) {
        m_Outcome.stopReason = value;
        // Resetting the start here keeps end() from overwriting the length measured at the stop.
        if (m_RecordingSince) m_Outcome.length = std::chrono::steady_clock::now() - *m_RecordingSince;
        m_RecordingSince.reset();
    }
}

void CaptureSession::noteText(uint64_t code, const std::string& text) {
    // Both kinds of opening append a file with no frames yet, in arrival order, which noteStatus()
    // relies on to pair each close with its file.
    if (code == CAPN_FILE_OPENED || code == CAPN_SPLIT_FILE_OPENED) m_Outcome.files.push_back({text, {}});
    // Deletion removes every file whose path matches byte for byte; unlike device paths, case
    // counts here.
    if (code == CAPN_FILE_DELETED)
        std::erase_if(m_Outcome.files, [&](const RecordingOutcome::File& f) { return f.path == text; });
}

void CaptureSession::startedRecording() {
    m_Recording = true;
    // A second start while one still runs keeps the first start time; the stop message or end()
    // clears it for the next recording.
    if (!m_RecordingSince) m_RecordingSince = std::chrono::steady_clock::now();
}

bool CaptureSession::listDevices(int mask, std::vector<DeviceRecord>& video, std::vector<DeviceRecord>& audio,
                                 std::string& error) {
    // A zeroed record and no audio make an engine with no device, which can still list what is
    // attached.
    DeviceRecord none{};
    if (!m_Library.Create(m_Port->handle(), mask, &none, nullptr, WM_CAPTURE_STATUS)) {
        error = "the capture engine could not be created";
        return false;
    }
    // Marked open so that end() will also end this engine.
    m_Open = true;
    // Kind 0 fills the video list and kind 1 the audio list.
    for (auto [kind, into] : {std::pair{0, &video}, std::pair{1, &audio}}) {
        DeviceRecord* list = nullptr;
        const int count = m_Library.GetDeviceFilterList(&list, kind);
        // A zero or negative count copies nothing; the library's array is copied and then freed
        // here with delete[], so each vector owns its own records.
        into->assign(list, list + (count > 0 ? count : 0));
        delete[] list;
    }
    return true;
}

bool CaptureSession::open(const OpenOptions& options, std::string& error) {
    const WindowHandle window = m_Port->handle();
    // A first engine without a device lists what is there; the chosen device then opens.
    std::vector<DeviceRecord> audioInputs;
    if (!listDevices(options.mask, m_Listed, audioInputs, error)) return false;
    for (const DeviceRecord& record : m_Listed) {
        // With no path asked for, the first listed device is taken; otherwise the first whose path
        // matches ignoring case, and the loop stops there.
        if (options.devicePath.empty() || samePath(pathOf(record), options.devicePath)) {
            m_Video = record;
            break;
        }
    }
    // A path was asked for but no listed record was copied into m_Video.
    if (!options.devicePath.empty() && pathOf(m_Video).empty()) {
        m_UnknownDevicePath = true;
        // Recording some other device instead would look like success: refuse, and say what is there.
        error = "no video device has the path " + plat::toUtf8(options.devicePath) + "; the devices are:";
        for (const DeviceRecord& record : m_Listed)
            error += "\n  " + plat::toUtf8(pathOf(record)) + "  (" +
                     plat::toUtf8(plat::fixedText(record.FriendlyName, DEVICE_NAME_CHARS)) + ")";
        // An empty list still completes the message, as "the devices are: none".
        if (m_Listed.empty()) error += " none";
        return false;
    }
    // Only STREAM_YUV422 and STREAM_MJPEG devices take an audio input, and then the first one
    // listed.
    if ((m_Video.FormatType == STREAM_YUV422 || m_Video.FormatType == STREAM_MJPEG) && !audioInputs.empty()) {
        m_Audio = audioInputs[0];
        m_HaveAudio = true;
    }

    DeviceRecord* audio = m_HaveAudio ? &m_Audio : nullptr;
    // A second engine, now made with the chosen device and its audio input.
    if (!m_Library.Create(window, options.mask, &m_Video, audio, WM_CAPTURE_STATUS)) {
        error = "the capture engine could not be created";
        return false;
    }
    m_Library.Initialize();
    m_Library.Start(&acceptPreview, window, WM_CAPTURE_TIMECODE);
    const uint64_t limit = options.freeSpaceLimit.value_or(kDefaultFreeSpaceLimit);
    // The 64-bit limit goes as low and high 32-bit halves: the default 10000000000 is 0x2540BE400,
    // passed as 0x540BE400 and 2.
    m_Library.SetDiskFreeSpace(static_cast<uint32_t>(limit), static_cast<uint32_t>(limit >> 32));
    m_Library.ChangeDevice(&m_Video, audio);
    return true;
}

bool CaptureSession::record(const std::u16string& path, const std::u16string& extension) {
    // Only a return of 1 counts as started; any other value leaves the session not recording.
    const bool started = m_Library.SaveStart(path.c_str(), orNull(extension), nullptr, 0) == 1;
    if (started) startedRecording();
    return started;
}

bool CaptureSession::recordAutoSplit(const std::u16string& basePath, const std::u16string& extension,
                                     int startNumber) {
    const bool started =
        m_Library.AutoSplitSaveStart(basePath.c_str(), orNull(extension), startNumber, 0) == 1;
    if (started) startedRecording();
    return started;
}

bool CaptureSession::manualSplit(const std::u16string& name) {
    return m_Library.ManualSplit(name.c_str(), u"") == 1;
}

bool CaptureSession::stopRecording() {
    // The flag clears before SaveEnd, so even a failed SaveEnd is not repeated by end().
    m_Recording = false;
    return m_Library.SaveEnd() == 1;
}

void CaptureSession::end() {
    // Returns at once when no engine is open, which makes a second call do nothing.
    if (!m_Open) return;
    if (m_Recording) stopRecording();
    m_Library.End();
    m_Open = false;
    // Messages still queued are handled now, after m_Open is false, so their lines and outcome
    // notes still land while device events no longer reach the engine.
    m_Port->dispatch();
    // Set only when no recording-stopped message has already measured the length.
    if (m_RecordingSince) m_Outcome.length = std::chrono::steady_clock::now() - *m_RecordingSince;
    m_RecordingSince.reset();
}

size_t CaptureSession::pump(uint32_t ms) { return m_Port->waitAndDispatch(ms); }

bool CaptureSession::pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return runsupport::pumpUntil(*m_Port, done, timeout);
}

}  // namespace capturerun
