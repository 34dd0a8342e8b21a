// A scriptable device object for tests of the capture engine. It fills the caller's rings the way
// the ring sink does, answers every query from values a test sets, injects faults into raw AV/C
// transactions, and logs every call. All operations are serialised by one lock, so the engine's
// capture, status and API threads may call it at once; a raw-command callback runs under that
// lock and may call the fake again.
#pragma once

#include <climits>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "IPivrex.h"
#include "RefCounted.h"

namespace testsupport {

// One call as the fake received it.
struct FakeCall {
    std::string name;            // the operation, e.g. "SetDeckMode"
    std::vector<int64_t> args;   // its integer arguments in order
    std::vector<uint8_t> frame;  // SendRawCommand: the command bytes as sent
};

// Scripted answer to a raw AV/C command: `bytes` are written over the frame from `offset`
// (12, the data, by default; 0 replaces the whole frame); `length` replaces *length when >= 0.
struct RawAnswer {
    std::vector<uint8_t> bytes;
    size_t offset = 12;
    int length = -1;
};

class FakePivrex final : public IPIVREX {
public:
    // A fault count that never runs out.
    static constexpr int ALWAYS = INT_MAX;
    // Key of scripted raw answers for frames without a function byte (shorter than 11 bytes), or
    // for any frame when no answer is queued for its function.
    static constexpr int ANY_FUNCTION = -1;

    FakePivrex();
    ~FakePivrex() override;

    // --- IPIVREX ---
    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override;
    ULONG Release() override;
    void SetNotifyWindow(WindowHandle window) override;
    HRESULT RegisterDeviceNotify() override;
    void UnregisterDeviceNotify() override;
    HRESULT OnDeviceChangeNotify(uint32_t event, const DeviceChangeRecord* header, int* action,
                                 DeviceRecord* video, void* unused) override;
    int GetDeviceList(DeviceRecord** list, int audio) override;
    HRESULT SetFormatMask(int mask) override;
    HRESULT OpenVideoDevice(DeviceRecord* record) override;
    HRESULT OpenAudioDevice(DeviceRecord* audio, const char16_t* namePart) override;
    void CloseDevice() override;
    int IsVideoOpen() override;
    int IsAudioOpen() override;
    int HasGraph() override;
    HRESULT GetVideoFormatType(int* type) override;
    HRESULT GetDeviceType(int* mode) override;
    HRESULT GetAudioProbeResult(int* result) override;
    HRESULT GetAudioFormat(StreamFormatRecord* format) override;
    HRESULT GetVideoSystem(int* system) override;
    HRESULT RunGraph() override;
    void StopGraph() override;
    void SetReserved(int value) override;
    void SetVideoRing(void* memory, int size) override;
    int64_t GetVideoTotalBytes() override;
    int GetVideoWritePos() override;
    int GetVideoWrapCount() override;
    void SetAudioRing(void* memory, int size) override;
    int64_t GetAudioTotalBytes() override;
    int GetAudioWritePos() override;
    int GetAudioWrapCount() override;
    int IsAudioConnected() override;
    HRESULT GetTimecode(int* timecode) override;
    HRESULT GetDeviceTypeAlt(int* mode) override;
    HRESULT GetDeckMode(int* deck) override;
    HRESULT SetDeckMode(int deck) override;
    HRESULT SendRawCommand(uint8_t* frame, int* length) override;
    int HasDeckControl() override;

    // --- captured bytes ---
    // Stores bytes into the ring installed by the last RunGraph as samples of the ring sink; a
    // block longer than the ring goes in ring-sized samples. Without a ring the bytes are only
    // counted. Nothing happens while the device is gone.
    void feed(std::span<const uint8_t> bytes);
    void feedAudio(std::span<const uint8_t> bytes);
    // Places the sink's write position (and wrap count) as if that many bytes had been stored.
    void setVideoWritePosition(uint32_t offset, uint32_t wrapCount);

    // --- answers ---
    void setDeviceList(std::vector<DeviceRecord> video, std::vector<DeviceRecord> audio = {});
    void setOpenVideoResult(HRESULT result);
    void setOpenAudioResult(HRESULT result);
    void setRunGraphResult(HRESULT result);
    void setVideoFormatType(int type);
    void setVideoSystem(int system);
    // GetDeviceType/GetDeviceTypeAlt: a failure leaves *mode untouched.
    void setDeviceType(int mode, HRESULT result = S_OK);
    void setAudioProbeResult(int result);
    void setAudioFormat(const GUID& subtype, int channels, int samplesPerSec, int bitsPerSample);
    // GetTimecode: nullopt answers S_OK without writing; a failure writes nothing.
    void setTimecode(std::optional<int32_t> timecode, HRESULT result = S_OK);
    // GetDeckMode: nullopt answers S_OK without writing (an unmapped transport mode).
    void setDeckMode(std::optional<int> deck, HRESULT result = S_OK);
    // SetDeckMode: its result; when `follow` is set a successful command becomes the deck mode.
    void setDeckCommandResult(HRESULT result, bool follow = true);
    void setHasDeckControl(bool has);

    // --- raw AV/C commands ---
    void queueRawAnswer(int function, RawAnswer answer);
    // Replaces the scripted answers: the callback answers in place and returns the result.
    void setRawHandler(std::function<int(uint8_t* frame, int* length)> handler);
    void setRawBusy(int calls);       // the next `calls` commands return S_FALSE
    void setRawWrongEcho(int calls);  // the next `calls` answers change bytes 8..10
    void setRawFailures(int calls);   // the next `calls` commands return E_FAIL
    // Byte 0 of every answer (0x09 ACCEPTED, 0x0A REJECTED, 0x08 NOT IMPLEMENTED, 0x0C STABLE);
    // unset: 0x09 for CONTROL commands, 0x0C for STATUS.
    void setRawResponseCode(std::optional<uint8_t> code);

    // --- device gone: every call fails (E_FAIL, 0 for the list and flags) ---
    void setDeviceGone(bool gone);

    // --- inspection ---
    std::vector<FakeCall> calls() const;
    size_t callCount(std::string_view name) const;
    void clearCalls();
    ULONG refCount() const { return m_RefCount.count(); }
    // The last Release deletes the object only when set (objects a test owns by value must not).
    void setDeleteOnLastRelease(bool on) { m_DeleteOnLastRelease = on; }
    WindowHandle notifyWindow() const;
    bool notifyRegistered() const;
    int formatMask() const;
    bool running() const;
    int lastDeckCommand() const;

private:
    struct Ring {
        uint8_t* memory = nullptr;  // the caller's memory
        uint32_t size = 0;
        uint32_t offset = 0;
        uint32_t wraps = 0;
        int64_t total = 0;
        void store(const uint8_t* bytes, uint32_t length);
    };

    void logCall(std::string name, std::vector<int64_t> args = {}, std::vector<uint8_t> frame = {});
    template <class T>
    int64_t readCounter(const char* name, const T& value);
    template <class T, class V>
    void assignLocked(T& member, V&& value);
    template <class T>
    T readLocked(const T& member) const;
    HRESULT answerQuery(const char* name, int* out, const int& value);
    bool usable() const { return !m_Gone && m_Graph; }
    static void feedRing(Ring& ring, std::span<const uint8_t> bytes);
    void closeLocked();
    HRESULT deviceTypeLocked(const char* name, int* mode);
    HRESULT rawAnswerLocked(uint8_t* frame, int* length);

    plat::RefCount m_RefCount;
    bool m_DeleteOnLastRelease = false;

    mutable std::recursive_mutex m_Mutex;
    // Everything below is guarded by m_Mutex.
    std::vector<FakeCall> m_Calls;
    bool m_Gone = false;
    WindowHandle m_Window = nullptr;
    bool m_Registered = false;
    int m_Mask = 0;
    int m_Reserved = 0;
    bool m_Graph = false;
    bool m_VideoOpen = false;
    bool m_AudioOpen = false;
    bool m_Running = false;
    Ring m_Video;
    Ring m_Audio;
    uint8_t* m_VideoMemory = nullptr;  // SetVideoRing, installed by RunGraph
    int m_VideoSize = 0;
    uint8_t* m_AudioMemory = nullptr;
    int m_AudioSize = 0;

    std::vector<DeviceRecord> m_VideoList;
    std::vector<DeviceRecord> m_AudioList;
    HRESULT m_OpenVideoResult = S_OK;
    HRESULT m_OpenAudioResult = S_OK;
    HRESULT m_RunGraphResult = S_OK;
    int m_VideoFormatType = 0;  // STREAM_DV
    int m_VideoSystem = 0;
    int m_DeviceType = 1;  // DEVICE_MODE_VCR
    HRESULT m_DeviceTypeResult = S_OK;
    int m_AudioProbe = -1;
    GUID m_AudioSubtype = GUID_NULL;
    int m_AudioChannels = 0;
    int m_AudioRate = 0;
    int m_AudioBits = 0;
    std::optional<int32_t> m_Timecode = -1;
    HRESULT m_TimecodeResult = S_OK;
    std::optional<int> m_Deck = 38;  // DECK_STOP
    HRESULT m_DeckResult = S_OK;
    HRESULT m_DeckCommandResult = S_OK;
    bool m_DeckFollows = true;
    int m_LastDeckCommand = -1;
    bool m_HasDeckControl = true;

    std::map<int, std::deque<RawAnswer>> m_RawAnswers;
    std::function<int(uint8_t*, int*)> m_RawHandler;
    int m_RawBusy = 0;
    int m_RawWrongEcho = 0;
    int m_RawFailures = 0;
    std::optional<uint8_t> m_RawResponseCode;
};

}  // namespace testsupport
