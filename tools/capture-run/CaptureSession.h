// A headless stand-in for the program around the capture library: it loads libcapture.so, takes
// the library's window messages on a queued message port of its own thread and turns each into
// one text line, follows the open device's arrival and removal as the program's dialog does, and
// opens, records, splits and ends like the program's capture sequence. capture-run prints the
// lines; the integration tests read them.
//
// Lines, one per message, in the order received:
//   status <code> <value>     WM_CAPTURE_STATUS (value as signed decimal)
//   timecode <8 hex digits>   WM_CAPTURE_TIMECODE
//   text <code> <text>        WM_COPYDATA
//   device <event> <path>     WM_DEVICECHANGE (arrival 32768, removal 32772)
//
// With named lines, each line ends with the notification's name in words: "status 29 1 (recording
// stopped: user)". The session also keeps what a summary needs: the files written, their frames,
// and why the recording ended.
//
// Threads: use a session from the thread that made it. The line sink runs on that thread, while
// it pumps or inside a library call that sends a text.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CaptureLibrary.h"
#include "DeviceRecord.h"
#include "MessagePort.h"
#include "SharedTypes.h"

namespace capturerun {

// The capture library's own free-space limit, which a session sets when it is given none: the
// library keeps its settings for the life of the process, and a session must not inherit another's.
constexpr uint64_t kDefaultFreeSpaceLimit = 10'000'000'000ull;

struct OpenOptions {
    int mask = STREAMMASK_MPEG2TS | STREAMMASK_DV;
    std::u16string devicePath;  // empty: the first video device listed
    std::optional<uint64_t> freeSpaceLimit;
};

// What became of the recording, as the library's messages told it.
struct RecordingOutcome {
    struct File {
        std::string path;
        std::optional<int32_t> frames;  // from the file-closed message: the frames in the file
        bool closed = false;
    };
    std::vector<File> files;            // opened and not deleted as empty, in order
    std::optional<int32_t> stopReason;  // the value of the first recording-stopped message (StopReason)
    bool deviceRemoved = false;         // the open video device left the bus while recording
    std::chrono::steady_clock::duration length{};  // from the start to the stop (or to end())
};

class CaptureSession {
public:
    using LineSink = std::function<void(const std::string& line)>;

    explicit CaptureSession(LineSink sink);
    // Ends the engine when open(), then unloads the library.
    ~CaptureSession();
    CaptureSession(const CaptureSession&) = delete;
    CaptureSession& operator=(const CaptureSession&) = delete;

    // False with `error` set when the library or one of its exports cannot be found.
    bool load(const std::string& libraryPath, std::string& error);
    // Lists the video devices and runs the program's start sequence on the chosen one. False with
    // `error` set when the engine cannot be created or no device has the path asked for (the error
    // then lists the devices); a device that does not open leaves the engine running without a
    // stream.
    bool open(const OpenOptions& options, std::string& error);

    // The devices an engine without a device lists: video devices, then audio inputs.
    bool listDevices(int mask, std::vector<DeviceRecord>& video, std::vector<DeviceRecord>& audio,
                     std::string& error);

    const std::vector<DeviceRecord>& listedDevices() const { return m_Listed; }
    // open() failed because no video device has the path asked for.
    bool unknownDevicePath() const { return m_UnknownDevicePath; }
    // The video device chosen by open() (all zero when none matched).
    const DeviceRecord& device() const { return m_Video; }

    // CaptureSaveStart / CaptureAutoSplitSaveStart with an optional extension (empty: none).
    bool record(const std::u16string& path, const std::u16string& extension = {});
    bool recordAutoSplit(const std::u16string& basePath, const std::u16string& extension = {},
                         int startNumber = 0);
    bool manualSplit(const std::u16string& name);
    bool stopRecording();
    bool recording() const { return m_Recording; }
    // CaptureSaveEnd when recording, CaptureEnd, and the messages that were still on their way.
    // Safe to call twice.
    void end();

    // Waits up to ms for messages and handles them; how many were handled.
    size_t pump(uint32_t ms);
    // Handles messages until done() holds; false when the time-out passed first.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

    void setNamedLines(bool named) { m_NamedLines = named; }
    const RecordingOutcome& outcome() const { return m_Outcome; }

    CaptureLibrary& library() { return m_Library; }
    // Bytes the engine handed to the preview callback in this process.
    static int64_t previewBytes();

private:
    int64_t onMessage(const plat::Message& m);
    void emit(const std::string& line, const std::string& name) {
        m_Sink(m_NamedLines ? line + " (" + name + ")" : line);
    }
    void noteStatus(uint64_t code, int32_t value);
    void noteText(uint64_t code, const std::string& text);
    void startedRecording();

    LineSink m_Sink;
    CaptureLibrary m_Library;
    std::shared_ptr<plat::MessagePort> m_Port;
    std::vector<DeviceRecord> m_Listed;
    DeviceRecord m_Video{};
    DeviceRecord m_Audio{};
    bool m_HaveAudio = false;
    bool m_Open = false;
    bool m_Recording = false;
    bool m_NamedLines = false;
    bool m_UnknownDevicePath = false;
    RecordingOutcome m_Outcome;
    std::optional<std::chrono::steady_clock::time_point> m_RecordingSince;
};

}  // namespace capturerun
