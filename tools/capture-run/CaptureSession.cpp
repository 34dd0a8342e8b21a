// The headless stand-in for the program (see CaptureSession.h).
#include "CaptureSession.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>

#include "CaptureNotify.h"
#include "Utf16.h"
#include "WindowHandle.h"

namespace capturerun {

namespace {

std::atomic<int64_t> g_PreviewBytes{0};

// The preview callback takes no context, so its count is the process's.
int acceptPreview(const uint8_t*, int videoLength, const uint8_t*, int audioLength, int) {
    g_PreviewBytes += videoLength + audioLength;
    return 1;
}

std::u16string_view pathOf(const DeviceRecord& record) {
    return plat::fixedText(record.DevicePath, DEVICE_NAME_CHARS);
}

// Device paths compare without regard to case, as the program compares them.
bool samePath(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

const char16_t* orNull(const std::u16string& text) { return text.empty() ? nullptr : text.c_str(); }

}  // namespace

CaptureSession::CaptureSession(LineSink sink) : m_Sink(std::move(sink)) {
    m_Port = plat::MessagePort::create(plat::MessagePort::Kind::Queued,
                                       [this](const plat::Message& m) { return onMessage(m); });
}

CaptureSession::~CaptureSession() {
    end();
    m_Port->close();
}

int64_t CaptureSession::previewBytes() { return g_PreviewBytes.load(); }

bool CaptureSession::load(const std::string& libraryPath, std::string& error) {
    return m_Library.load(libraryPath, error);
}

int64_t CaptureSession::onMessage(const plat::Message& m) {
    char line[64];
    switch (m.message) {
        case WM_CAPTURE_STATUS:
            std::snprintf(line, sizeof line, "status %" PRIu64 " %d", m.wParam,
                          static_cast<int32_t>(m.lParam));
            emit(line);
            break;
        case WM_CAPTURE_TIMECODE:
            std::snprintf(line, sizeof line, "timecode %08x", static_cast<uint32_t>(m.lParam));
            emit(line);
            break;
        case WM_COPYDATA: {
            const auto* record = reinterpret_cast<const CopyDataRecord*>(m.lParam);
            std::u16string text;
            if (record && record->lpData && record->cbData >= 2)
                text.assign(static_cast<const char16_t*>(record->lpData), record->cbData / 2 - 1);
            emit("text " + std::to_string(record ? record->dwData : 0) + " " + plat::toUtf8(text));
            break;
        }
        case WM_DEVICECHANGE: {
            const auto* header = reinterpret_cast<const DeviceChangeRecord*>(m.lParam);
            const std::u16string_view name =
                header ? plat::fixedText(header->Name, DEVICE_NAME_CHARS) : std::u16string_view{};
            emit("device " + std::to_string(m.wParam) + " " + plat::toUtf8(name));
            // The program follows the open device only.
            if (m_Open && header && samePath(name, pathOf(m_Video))) {
                DeviceRecord* audio = m_HaveAudio ? &m_Audio : nullptr;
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

bool CaptureSession::open(const OpenOptions& options, std::string& error) {
    const WindowHandle window = m_Port->handle();
    // A first engine without a device lists what is there; the chosen device then opens.
    DeviceRecord none{};
    if (!m_Library.Create(window, options.mask, &none, nullptr, WM_CAPTURE_STATUS)) {
        error = "the capture engine could not be created";
        return false;
    }
    m_Open = true;
    DeviceRecord* list = nullptr;
    const int count = m_Library.GetDeviceFilterList(&list, 0);
    m_Listed.assign(list, list + (count > 0 ? count : 0));
    delete[] list;
    for (const DeviceRecord& record : m_Listed) {
        if (options.devicePath.empty() || samePath(pathOf(record), options.devicePath)) {
            m_Video = record;
            break;
        }
    }
    if (m_Video.FormatType == STREAM_YUV422 || m_Video.FormatType == STREAM_MJPEG) {
        DeviceRecord* audioList = nullptr;
        if (m_Library.GetDeviceFilterList(&audioList, 1) > 0) {
            m_Audio = audioList[0];
            m_HaveAudio = true;
        }
        delete[] audioList;
    }

    DeviceRecord* audio = m_HaveAudio ? &m_Audio : nullptr;
    if (!m_Library.Create(window, options.mask, &m_Video, audio, WM_CAPTURE_STATUS)) {
        error = "the capture engine could not be created";
        return false;
    }
    m_Library.Initialize();
    m_Library.Start(&acceptPreview, window, WM_CAPTURE_TIMECODE);
    if (options.freeSpaceLimit) {
        const uint64_t limit = *options.freeSpaceLimit;
        m_Library.SetDiskFreeSpace(static_cast<uint32_t>(limit), static_cast<uint32_t>(limit >> 32));
    }
    m_Library.ChangeDevice(&m_Video, audio);
    return true;
}

bool CaptureSession::record(const std::u16string& path, const std::u16string& extension) {
    const bool started = m_Library.SaveStart(path.c_str(), orNull(extension), nullptr, 0) == 1;
    m_Recording = m_Recording || started;
    return started;
}

bool CaptureSession::recordAutoSplit(const std::u16string& basePath, const std::u16string& extension,
                                     int startNumber) {
    const bool started =
        m_Library.AutoSplitSaveStart(basePath.c_str(), orNull(extension), startNumber, 0) == 1;
    m_Recording = m_Recording || started;
    return started;
}

bool CaptureSession::manualSplit(const std::u16string& name) {
    return m_Library.ManualSplit(name.c_str(), u"") == 1;
}

bool CaptureSession::stopRecording() {
    m_Recording = false;
    return m_Library.SaveEnd() == 1;
}

void CaptureSession::end() {
    if (!m_Open) return;
    if (m_Recording) stopRecording();
    m_Library.End();
    m_Open = false;
    m_Port->dispatch();
}

size_t CaptureSession::pump(uint32_t ms) { return m_Port->waitAndDispatch(ms); }

bool CaptureSession::pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pump(static_cast<uint32_t>(std::min<int64_t>(left.count(), 50)));
    }
    return true;
}

}  // namespace capturerun
