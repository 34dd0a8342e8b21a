// The scriptable fake device object; see FakePivrex.h.
#include "FakePivrex.h"

#include <algorithm>
#include <cstring>

#include "AvcFrame.h"
#include "RingMemory.h"

namespace testsupport {
namespace {

// The device-interface class of capture devices, which device-change records must carry.
constexpr GUID KSCATEGORY_CAPTURE = {
    0x65E8773D, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

// Deck codes that have a transport mode; any other is refused as the real object refuses it.
constexpr int DECK_CODES_WITH_MODE[] = {0, 1, 2, 17, 18, 33, 36, 37, 38, 39, 40, 49, 65};

// Linear search of the table above; SetDeckMode refuses any code for which this is false with
// E_FAIL before it records the code as the last deck command. For example, 38 is found and
// accepted, while 3 is not.
bool deckCodeHasMode(int deck) {
    return std::find(std::begin(DECK_CODES_WITH_MODE), std::end(DECK_CODES_WITH_MODE), deck) !=
           std::end(DECK_CODES_WITH_MODE);
}

}  // namespace

// The ring sink's store (as the device's sink stores, RingMemory.h): bytes first, then the offset; the wrap
// count rises when the write reaches or passes the end. `length` never exceeds the ring size here.
void FakePivrex::Ring::store(const uint8_t* bytes, uint32_t length) {
    // Without memory or with a zero size, nothing is written and the offset and wrap count stay
    // put; only `total` grows at the end, so a fed block is just counted.
    if (memory && size > 0) {
        // `space` is the room left before the end of the ring. Example: size 100, offset 90,
        // length 25 gives space 10, so 10 bytes land at 90..99, 15 at 0..14, the offset becomes 15
        // and wraps rises by one.
        const uint32_t space = size - offset;
        if (length > space) {
            ringmemory::store(memory + offset, bytes, space);
            ringmemory::store(memory, bytes + space, length - space);
            offset = length - space;
            ++wraps;
        } else {
            // The write fits. Example: size 100, offset 90, length 10 moves the offset to 100,
            // which is reset to 0 with one more wrap, so the offset never rests at `size`.
            ringmemory::store(memory + offset, bytes, length);
            offset += length;
            if (offset == size) {
                offset = 0;
                ++wraps;
            }
        }
    }
    // `total` counts every byte fed, with or without a ring, and wraps never reduce it.
    total += length;
}

void FakePivrex::feedRing(Ring& ring, std::span<const uint8_t> bytes) {
    // Each store gets at most one ring's worth, which keeps Ring::store's length bound. Example:
    // ring size 100 and 250 bytes give stores of 100, 100 and 50, and two wraps from offset 0.
    // Without a ring, the whole block goes in one call, since only `total` changes.
    const size_t piece = ring.memory && ring.size > 0 ? ring.size : bytes.size();
    for (size_t done = 0; done < bytes.size();) {
        const size_t n = std::min(piece, bytes.size() - done);
        ring.store(bytes.data() + done, static_cast<uint32_t>(n));
        done += n;
    }
}

FakePivrex::FakePivrex() = default;
FakePivrex::~FakePivrex() = default;

// Appends to the log without locking; every shown caller already holds m_Mutex, and
// deviceTypeLocked relies on its own caller's lock.
void FakePivrex::logCall(std::string name, std::vector<int64_t> args, std::vector<uint8_t> frame) {
    m_Calls.push_back(FakeCall{std::move(name), std::move(args), std::move(frame)});
}

// A sink counter as the real object reads it: E_FAIL (widened) without a graph.
template <class T>
int64_t FakePivrex::readCounter(const char* name, const T& value) {
    // Without a usable graph (device gone or no graph), the widened E_FAIL comes back as a
    // negative 64-bit value; the int getters narrow it back to E_FAIL.
    std::lock_guard lock(m_Mutex);
    logCall(name);
    return usable() ? static_cast<int64_t>(value) : int64_t{E_FAIL};
}

// A query that needs a graph and writes one value when given somewhere to write it.
HRESULT FakePivrex::answerQuery(const char* name, int* out, const int& value) {
    // A null `out` still answers S_OK once a graph exists; only a missing graph or a gone device
    // fails.
    std::lock_guard lock(m_Mutex);
    logCall(name);
    if (!usable()) return E_FAIL;
    if (out) *out = value;
    return S_OK;
}

template <class T>
T FakePivrex::readLocked(const T& member) const {
    // Returns a copy taken under the lock, for the inspection getters below.
    std::lock_guard lock(m_Mutex);
    return member;
}

template <class T, class V>
void FakePivrex::assignLocked(T& member, V&& value) {
    // Used by the single-value setters so a test can script answers while engine threads are
    // calling in.
    std::lock_guard lock(m_Mutex);
    member = std::forward<V>(value);
}

HRESULT FakePivrex::QueryInterface(REFIID iid, void** out) {
    std::lock_guard lock(m_Mutex);
    // The call is logged before the null check, so even a call with a null `out` shows in calls().
    // Only IID_IPIVREX and IID_IUnknown succeed; both hand out the same IPIVREX pointer and add
    // one reference. Any other IID nulls *out.
    logCall("QueryInterface");
    if (!out) return E_POINTER;
    if (iid == IID_IPIVREX || iid == IID_IUnknown) {
        *out = static_cast<IPIVREX*>(this);
        m_RefCount.addRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

ULONG FakePivrex::AddRef() {
    std::lock_guard lock(m_Mutex);
    logCall("AddRef");
    return m_RefCount.addRef();
}

ULONG FakePivrex::Release() {
    ULONG count;
    {
        std::lock_guard lock(m_Mutex);
        logCall("Release");
        // The count is taken under the lock, and the graph is closed at zero, but the delete waits
        // until the guard's scope has ended. Deleting inside it would destroy m_Mutex while it is
        // still locked.
        count = m_RefCount.release();
        if (count == 0) closeLocked();  // the last release stops and destroys the graph
    }
    // Only objects flagged with setDeleteOnLastRelease are deleted; a test-owned object just
    // reaches count 0 with its graph closed.
    if (count == 0 && m_DeleteOnLastRelease) delete this;
    return count;
}

void FakePivrex::SetNotifyWindow(WindowHandle window) {
    std::lock_guard lock(m_Mutex);
    // The window's pointer value is logged as the integer argument.
    logCall("SetNotifyWindow", {static_cast<int64_t>(reinterpret_cast<uintptr_t>(window))});
    m_Window = window;
}

HRESULT FakePivrex::RegisterDeviceNotify() {
    std::lock_guard lock(m_Mutex);
    logCall("RegisterDeviceNotify");
    // Registration needs a window from SetNotifyWindow and a present device; otherwise it fails
    // and m_Registered keeps its previous value.
    if (m_Gone || !m_Window) return E_FAIL;
    m_Registered = true;
    return S_OK;
}

void FakePivrex::UnregisterDeviceNotify() {
    std::lock_guard lock(m_Mutex);
    logCall("UnregisterDeviceNotify");
    m_Registered = false;
}

HRESULT FakePivrex::OnDeviceChangeNotify(uint32_t event, const DeviceChangeRecord* header, int* action,
                                         DeviceRecord* video, void*) {
    std::lock_guard lock(m_Mutex);
    // A gone device fails before the header is checked, and a null header gives E_UNEXPECTED.
    logCall("OnDeviceChangeNotify", {event});
    if (m_Gone) return E_FAIL;
    if (!header) return E_UNEXPECTED;
    // Only device-interface records of the capture class count; every other record or event falls
    // through to action 0 and S_OK with no state change.
    const bool capture =
        header->DeviceType == DBT_DEVTYP_DEVICEINTERFACE && header->ClassGuid == KSCATEGORY_CAPTURE;
    if (capture && event == DBT_DEVICEARRIVAL) {
        if (action) *action = 1;
        // The nested OpenVideoDevice relocks the recursive mutex, logs its own entry, closes any
        // graph and builds a new one; its result is returned as this call's result.
        return OpenVideoDevice(video);
    }
    if (capture && event == DBT_DEVICEREMOVECOMPLETE) {
        if (action) *action = 2;
        // CloseDevice also logs its own call, so a removal leaves two entries in the log.
        CloseDevice();
        return S_OK;
    }
    if (action) *action = 0;
    return S_OK;
}

int FakePivrex::GetDeviceList(DeviceRecord** list, int audio) {
    std::lock_guard lock(m_Mutex);
    logCall("GetDeviceList", {audio});
    // Without a graph or a list pointer, 0 comes back and *list is untouched. `audio == 1` selects
    // the audio list; any other value selects the video list.
    if (!usable() || !list) return 0;
    const auto& source = audio == 1 ? m_AudioList : m_VideoList;
    // Frees the caller's previous array with delete[], so *list must be null or an array from an
    // earlier call here.
    delete[] * list;
    *list = new DeviceRecord[source.empty() ? 1 : source.size()]();
    std::copy(source.begin(), source.end(), *list);
    return static_cast<int>(source.size());
}

HRESULT FakePivrex::SetFormatMask(int mask) {
    std::lock_guard lock(m_Mutex);
    logCall("SetFormatMask", {mask});
    // Works without a graph; only a gone device fails. OpenVideoDevice refuses while the mask is
    // 0.
    if (m_Gone) return E_FAIL;
    m_Mask = mask;
    return S_OK;
}

HRESULT FakePivrex::OpenVideoDevice(DeviceRecord* record) {
    std::lock_guard lock(m_Mutex);
    logCall("OpenVideoDevice");
    // The order of calls this needs: SetNotifyWindow and a non-zero SetFormatMask must come first,
    // or the open fails and clears m_VideoOpen.
    if (m_Gone || !m_Window || m_Mask == 0) {
        m_VideoOpen = false;
        return E_FAIL;
    }
    // The old graph is dropped before the scripted result is checked, so a scripted failure leaves
    // no graph and no open flags.
    closeLocked();  // every open starts from a new graph
    if (FAILED(m_OpenVideoResult)) return m_OpenVideoResult;
    m_Graph = true;
    m_VideoOpen = true;
    // A scripted success code other than S_OK is returned as is, with the graph built.
    return m_OpenVideoResult;
}

HRESULT FakePivrex::OpenAudioDevice(DeviceRecord*, const char16_t* namePart) {
    std::lock_guard lock(m_Mutex);
    logCall("OpenAudioDevice");
    // Audio needs the graph that a successful OpenVideoDevice built.
    if (!usable()) {
        m_AudioOpen = false;
        return E_FAIL;
    }
    // A scripted failure does not clear an audio open from an earlier call.
    if (SUCCEEDED(m_OpenAudioResult)) m_AudioOpen = true;
    return m_OpenAudioResult;
}

// Resets only the graph, running and open flags; the rings, counters, window, mask and
// registration survive. Callers hold m_Mutex.
void FakePivrex::closeLocked() {
    m_Graph = false;
    m_Running = false;
    m_VideoOpen = false;
    m_AudioOpen = false;
}

void FakePivrex::CloseDevice() {
    std::lock_guard lock(m_Mutex);
    logCall("CloseDevice");
    closeLocked();
}

int FakePivrex::IsVideoOpen() {
    std::lock_guard lock(m_Mutex);
    logCall("IsVideoOpen");
    // setDeviceGone leaves the open flags set, so the gone check here is what reports 0.
    return !m_Gone && m_VideoOpen ? 1 : 0;
}

int FakePivrex::IsAudioOpen() {
    std::lock_guard lock(m_Mutex);
    logCall("IsAudioOpen");
    return !m_Gone && m_AudioOpen ? 1 : 0;
}

int FakePivrex::HasGraph() {
    std::lock_guard lock(m_Mutex);
    logCall("HasGraph");
    return usable() ? 1 : 0;
}

HRESULT FakePivrex::GetVideoFormatType(int* type) {
    return answerQuery("GetVideoFormatType", type, m_VideoFormatType);
}

HRESULT FakePivrex::deviceTypeLocked(const char* name, int* mode) {
    logCall(name);
    if (!usable()) return E_FAIL;
    // A failing scripted result is returned without writing *mode; a null `mode` still gets the
    // result.
    if (SUCCEEDED(m_DeviceTypeResult) && mode) *mode = m_DeviceType;
    return m_DeviceTypeResult;
}

HRESULT FakePivrex::GetDeviceType(int* mode) {
    std::lock_guard lock(m_Mutex);
    // Both entry points share one body and differ only in the name logged.
    return deviceTypeLocked("GetDeviceType", mode);
}

HRESULT FakePivrex::GetDeviceTypeAlt(int* mode) {
    std::lock_guard lock(m_Mutex);
    return deviceTypeLocked("GetDeviceTypeAlt", mode);
}

HRESULT FakePivrex::GetAudioProbeResult(int* result) {
    return answerQuery("GetAudioProbeResult", result, m_AudioProbe);
}

HRESULT FakePivrex::GetAudioFormat(StreamFormatRecord* format) {
    std::lock_guard lock(m_Mutex);
    logCall("GetAudioFormat");
    // A null `format` gives E_FAIL, not E_POINTER.
    if (!format || !usable()) return E_FAIL;
    format->AudioSubtype = m_AudioSubtype;
    format->Channels = m_AudioChannels;
    format->SamplesPerSec = m_AudioRate;
    format->BitsPerSample = m_AudioBits;
    return S_OK;
}

HRESULT FakePivrex::GetVideoSystem(int* system) {
    return answerQuery("GetVideoSystem", system, m_VideoSystem);
}

HRESULT FakePivrex::RunGraph() {
    std::lock_guard lock(m_Mutex);
    logCall("RunGraph");
    if (!usable()) return E_FAIL;
    // Like a fresh sink: the rings are installed and the counters start again at 0.
    m_Video = Ring{m_VideoMemory, static_cast<uint32_t>(std::max(m_VideoSize, 0))};
    // The audio ring is installed only when audio is open; otherwise feedAudio just counts.
    m_Audio = m_AudioOpen ? Ring{m_AudioMemory, static_cast<uint32_t>(std::max(m_AudioSize, 0))} : Ring{};
    // The rings are replaced even when the scripted result fails; only m_Running depends on it.
    m_Running = SUCCEEDED(m_RunGraphResult);
    return m_RunGraphResult;
}

void FakePivrex::StopGraph() {
    std::lock_guard lock(m_Mutex);
    logCall("StopGraph");
    // The graph and rings stay, so counters remain readable and feed still stores after a stop.
    m_Running = false;
}

void FakePivrex::SetReserved(int value) {
    std::lock_guard lock(m_Mutex);
    logCall("SetReserved", {value});
    m_Reserved = value;
}

void FakePivrex::SetVideoRing(void* memory, int size) {
    std::lock_guard lock(m_Mutex);
    // Only records the memory and size; they take effect at the next RunGraph. This works without
    // a graph and while the device is gone.
    logCall("SetVideoRing", {size});
    m_VideoMemory = static_cast<uint8_t*>(memory);
    m_VideoSize = size;
}

void FakePivrex::SetAudioRing(void* memory, int size) {
    std::lock_guard lock(m_Mutex);
    logCall("SetAudioRing", {size});
    m_AudioMemory = static_cast<uint8_t*>(memory);
    m_AudioSize = size;
}

int64_t FakePivrex::GetVideoTotalBytes() { return readCounter("GetVideoTotalBytes", m_Video.total); }

int FakePivrex::GetVideoWritePos() {
    // The narrowing cast keeps E_FAIL intact, since it fits in an int.
    return static_cast<int>(readCounter("GetVideoWritePos", m_Video.offset));
}

int FakePivrex::GetVideoWrapCount() {
    return static_cast<int>(readCounter("GetVideoWrapCount", m_Video.wraps));
}

int64_t FakePivrex::GetAudioTotalBytes() { return readCounter("GetAudioTotalBytes", m_Audio.total); }

int FakePivrex::GetAudioWritePos() {
    return static_cast<int>(readCounter("GetAudioWritePos", m_Audio.offset));
}

int FakePivrex::GetAudioWrapCount() {
    return static_cast<int>(readCounter("GetAudioWrapCount", m_Audio.wraps));
}

int FakePivrex::IsAudioConnected() {
    std::lock_guard lock(m_Mutex);
    logCall("IsAudioConnected");
    // Needs both a graph and an open audio device.
    return usable() && m_AudioOpen ? 1 : 0;
}

HRESULT FakePivrex::GetTimecode(int* timecode) {
    std::lock_guard lock(m_Mutex);
    logCall("GetTimecode");
    if (m_Gone) return E_FAIL;
    // The gone check comes first, so a gone device fails while a device with no graph answers
    // S_OK.
    if (!m_Graph) return S_OK;  // no graph: S_OK and nothing written
    // A null pointer, a nullopt timecode or a failing result all leave *timecode unwritten; the
    // scripted result is returned either way.
    if (SUCCEEDED(m_TimecodeResult) && m_Timecode && timecode) *timecode = *m_Timecode;
    return m_TimecodeResult;
}

HRESULT FakePivrex::GetDeckMode(int* deck) {
    std::lock_guard lock(m_Mutex);
    logCall("GetDeckMode");
    if (!usable() || !m_HasDeckControl) return E_FAIL;
    // Any result other than S_OK, including success codes, is returned without writing *deck.
    if (m_DeckResult != S_OK) return m_DeckResult;
    if (m_Deck && deck) *deck = *m_Deck;
    return S_OK;
}

HRESULT FakePivrex::SetDeckMode(int deck) {
    std::lock_guard lock(m_Mutex);
    logCall("SetDeckMode", {deck});
    // A refused code does not reach m_LastDeckCommand, so lastDeckCommand keeps the previous
    // command.
    if (!usable() || !m_HasDeckControl || !deckCodeHasMode(deck)) return E_FAIL;
    m_LastDeckCommand = deck;
    // A failing command is still recorded as the last command, but only a successful one with
    // `follow` set becomes the deck mode.
    if (SUCCEEDED(m_DeckCommandResult) && m_DeckFollows) m_Deck = deck;
    return m_DeckCommandResult;
}

HRESULT FakePivrex::rawAnswerLocked(uint8_t* frame, int* length) {
    // Callers have already checked that `frame` and `length` are non-null; `sent` is the sent
    // length clamped to the frame capacity.
    const size_t sent = static_cast<size_t>(std::clamp(*length, 0, AVC_FRAME_CAPACITY));
    // A handler replaces all scripted answers, the response code and the clamping; its int is
    // returned as the HRESULT.
    if (m_RawHandler) return m_RawHandler(frame, length);

    // A frame too short to hold the type byte is treated as a CONTROL command, and one too short
    // for the function byte uses only the ANY_FUNCTION queue.
    const uint8_t ctype = sent > fmt::VF_CTYPE ? frame[fmt::VF_CTYPE] : fmt::AVC_CTYPE_CONTROL;
    const int function = sent > fmt::VF_FUNCTION ? frame[fmt::VF_FUNCTION] : ANY_FUNCTION;
    std::optional<RawAnswer> answer;
    // The queue for the frame's own function is tried first, then ANY_FUNCTION, and the oldest
    // answer is consumed. Example: with answers queued under 5 and under -1, frames with function
    // 5 drain the 5 queue before falling back to -1.
    for (int key : {function, ANY_FUNCTION}) {
        auto it = m_RawAnswers.find(key);
        if (it != m_RawAnswers.end() && !it->second.empty()) {
            answer = std::move(it->second.front());
            it->second.pop_front();
            break;
        }
    }
    if (answer) {
        // The offset and byte count are both clipped to the frame capacity, so an oversized answer
        // is truncated.
        const size_t offset = std::min<size_t>(answer->offset, AVC_FRAME_CAPACITY);
        const size_t n = std::min(answer->bytes.size(), AVC_FRAME_CAPACITY - offset);
        std::copy_n(answer->bytes.begin(), n, frame + offset);
        // The response byte written after this overwrites whatever a scripted answer put at
        // VF_CTYPE, even with offset 0.
        if (answer->length >= 0) *length = std::min(answer->length, AVC_FRAME_CAPACITY);
    }
    // Otherwise the command comes back as its own answer.
    frame[fmt::VF_CTYPE] = m_RawResponseCode.value_or(
        ctype == fmt::AVC_CTYPE_CONTROL ? fmt::AVC_RESPONSE_ACCEPTED : fmt::AVC_RESPONSE_STABLE);
    return S_OK;
}

HRESULT FakePivrex::SendRawCommand(uint8_t* frame, int* length) {
    std::lock_guard lock(m_Mutex);
    // A null `length` is logged as -1.
    const int sentLength = length ? *length : -1;
    const size_t n = frame ? static_cast<size_t>(std::clamp(sentLength, 0, AVC_FRAME_CAPACITY)) : 0;
    // Logged before the pointer and graph checks, so refused calls still appear in calls().
    logCall("SendRawCommand", {sentLength}, std::vector<uint8_t>(frame, frame + n));
    if (!frame || !length) return E_POINTER;
    if (!usable() || !m_HasDeckControl) return E_FAIL;
    // Faults apply in order: failures, then busy, then the answer. ALWAYS is never decremented.
    // Example: setRawFailures(1) and setRawBusy(2) give E_FAIL, S_FALSE, S_FALSE, then an answer.
    // Calls refused earlier consume no count.
    if (m_RawFailures > 0) {
        if (m_RawFailures != ALWAYS) --m_RawFailures;
        return E_FAIL;
    }
    if (m_RawBusy > 0) {
        if (m_RawBusy != ALWAYS) --m_RawBusy;
        return S_FALSE;
    }
    const HRESULT result = rawAnswerLocked(frame, length);
    // The wrong echo applies only to S_OK answers from frames long enough to hold the function
    // byte; other calls leave the count unconsumed. It inverts bytes VF_PAGE through VF_FUNCTION
    // after the answer is written.
    if (result == S_OK && m_RawWrongEcho > 0 && n > fmt::VF_FUNCTION) {
        if (m_RawWrongEcho != ALWAYS) --m_RawWrongEcho;
        for (size_t i = fmt::VF_PAGE; i <= fmt::VF_FUNCTION; ++i) frame[i] = static_cast<uint8_t>(~frame[i]);
    }
    return result;
}

int FakePivrex::HasDeckControl() {
    std::lock_guard lock(m_Mutex);
    logCall("HasDeckControl");
    // The real object reads E_FAIL without a graph, as every operation that needs one: a caller that
    // tests for non-zero must meet that here too.
    if (!m_Gone && !m_Graph) return E_FAIL;
    // A gone device skips the E_FAIL above and reports 0.
    return usable() && m_HasDeckControl ? 1 : 0;
}

void FakePivrex::feed(std::span<const uint8_t> bytes) {
    std::lock_guard lock(m_Mutex);
    // Needs neither a graph nor a running flag; bytes go to whatever ring RunGraph last installed.
    if (!m_Gone) feedRing(m_Video, bytes);
}

void FakePivrex::feedAudio(std::span<const uint8_t> bytes) {
    std::lock_guard lock(m_Mutex);
    if (!m_Gone) feedRing(m_Audio, bytes);
}

void FakePivrex::setVideoWritePosition(uint32_t offset, uint32_t wrapCount) {
    std::lock_guard lock(m_Mutex);
    // The offset is taken modulo the ring size, or 0 without a ring; `total` is untouched.
    // Example: size 100 and offset 250 place the write position at 50.
    m_Video.offset = m_Video.size ? offset % m_Video.size : 0;
    m_Video.wraps = wrapCount;
}

void FakePivrex::setDeviceList(std::vector<DeviceRecord> video, std::vector<DeviceRecord> audio) {
    std::lock_guard lock(m_Mutex);
    // GetDeviceList copies these into a new array on each call.
    m_VideoList = std::move(video);
    m_AudioList = std::move(audio);
}

void FakePivrex::setOpenVideoResult(HRESULT result) { assignLocked(m_OpenVideoResult, result); }

void FakePivrex::setOpenAudioResult(HRESULT result) { assignLocked(m_OpenAudioResult, result); }

void FakePivrex::setRunGraphResult(HRESULT result) { assignLocked(m_RunGraphResult, result); }

void FakePivrex::setVideoFormatType(int type) { assignLocked(m_VideoFormatType, type); }

void FakePivrex::setVideoSystem(int system) { assignLocked(m_VideoSystem, system); }

void FakePivrex::setDeviceType(int mode, HRESULT result) {
    std::lock_guard lock(m_Mutex);
    m_DeviceType = mode;
    m_DeviceTypeResult = result;
}

void FakePivrex::setAudioProbeResult(int result) { assignLocked(m_AudioProbe, result); }

void FakePivrex::setAudioFormat(const GUID& subtype, int channels, int samplesPerSec, int bitsPerSample) {
    std::lock_guard lock(m_Mutex);
    m_AudioSubtype = subtype;
    m_AudioChannels = channels;
    m_AudioRate = samplesPerSec;
    m_AudioBits = bitsPerSample;
}

void FakePivrex::setTimecode(std::optional<int32_t> timecode, HRESULT result) {
    std::lock_guard lock(m_Mutex);
    m_Timecode = timecode;
    m_TimecodeResult = result;
}

void FakePivrex::setDeckMode(std::optional<int> deck, HRESULT result) {
    std::lock_guard lock(m_Mutex);
    // A successful SetDeckMode with `follow` set overwrites this value.
    m_Deck = deck;
    m_DeckResult = result;
}

void FakePivrex::setDeckCommandResult(HRESULT result, bool follow) {
    std::lock_guard lock(m_Mutex);
    m_DeckCommandResult = result;
    m_DeckFollows = follow;
}

void FakePivrex::setHasDeckControl(bool has) { assignLocked(m_HasDeckControl, has); }

void FakePivrex::queueRawAnswer(int function, RawAnswer answer) {
    std::lock_guard lock(m_Mutex);
    // Answers are kept in a FIFO per function key; ANY_FUNCTION is the fallback queue.
    m_RawAnswers[function].push_back(std::move(answer));
}

void FakePivrex::setRawHandler(std::function<int(uint8_t* frame, int* length)> handler) {
    std::lock_guard lock(m_Mutex);
    // The handler runs with m_Mutex held; since the mutex is recursive, it may call back into the
    // fake.
    m_RawHandler = std::move(handler);
}

// ALWAYS makes the count never run out; other values drop by one per affected call.
void FakePivrex::setRawBusy(int calls) { assignLocked(m_RawBusy, calls); }

void FakePivrex::setRawWrongEcho(int calls) { assignLocked(m_RawWrongEcho, calls); }

void FakePivrex::setRawFailures(int calls) { assignLocked(m_RawFailures, calls); }

void FakePivrex::setRawResponseCode(std::optional<uint8_t> code) { assignLocked(m_RawResponseCode, code); }

// The graph and open flags are kept, so clearing `gone` restores the earlier state.
void FakePivrex::setDeviceGone(bool gone) { assignLocked(m_Gone, gone); }

std::vector<FakeCall> FakePivrex::calls() const {
    std::lock_guard lock(m_Mutex);
    // Returns a copy, so the test can read it while calls continue.
    return m_Calls;
}

size_t FakePivrex::callCount(std::string_view name) const {
    std::lock_guard lock(m_Mutex);
    // Counts entries whose name matches exactly.
    return static_cast<size_t>(
        std::count_if(m_Calls.begin(), m_Calls.end(), [&](const FakeCall& c) { return c.name == name; }));
}

void FakePivrex::clearCalls() {
    std::lock_guard lock(m_Mutex);
    m_Calls.clear();
}

WindowHandle FakePivrex::notifyWindow() const { return readLocked(m_Window); }

bool FakePivrex::notifyRegistered() const { return readLocked(m_Registered); }

int FakePivrex::formatMask() const { return readLocked(m_Mask); }

bool FakePivrex::running() const { return readLocked(m_Running); }

int FakePivrex::lastDeckCommand() const { return readLocked(m_LastDeckCommand); }

}  // namespace testsupport
