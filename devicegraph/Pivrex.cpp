// The device object (see Pivrex.h).
#include "Pivrex.h"

#include <new>

#include "DeviceCategory.h"
#include "DeviceNotifier.h"
#include "Utf16.h"

namespace pivrex {
namespace {

// The catch-all guard of an operation: any exception inside ends it with `onFault`.
template <class R, class Body>
R Guarded(R onFault, Body&& body) noexcept {
    // Catches every exception, std::bad_alloc included; R comes from onFault, so Guarded(0, ...)
    // yields int and each lambda must return that type.
    try {
        return body();
    } catch (...) {
        return onFault;
    }
}

template <class Body>
void GuardedVoid(Body&& body) noexcept {
    // Swallows every exception; the operation just ends.
    try {
        body();
    } catch (...) {}
}

char16_t lowerAscii(char16_t c) {
    // Only A to Z are folded; every other unit compares as it is.
    return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
}

bool equalsNoCase(std::u16string_view a, std::u16string_view b) {
    // Strings of different length never match; of equal length they match unit by unit, so
    // u"USB#A" equals u"usb#a".
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

}  // namespace

CPivrex::~CPivrex() = default;

HRESULT CPivrex::QueryInterface(REFIID iid, void** out) {
    return Guarded(E_UNEXPECTED, [&] {
        // IUnknown and IPIVREX give the same pointer; each success adds a reference.
        if (iid == IID_IUnknown || iid == IID_IPIVREX) {
            *out = static_cast<IPIVREX*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    });
}

ULONG CPivrex::AddRef() {
    // fetch_add returns the old count, so +1 is the new one.
    return Guarded<ULONG>(0, [&] { return static_cast<ULONG>(m_RefCount.fetch_add(1) + 1); });
}

ULONG CPivrex::Release() {
    return Guarded<ULONG>(0, [&] {
        // fetch_sub also gives the old count; only the release that reaches 0 stops and frees the
        // graph and deletes the object, and nothing is touched after delete.
        const int32_t count = m_RefCount.fetch_sub(1) - 1;
        if (count != 0) return static_cast<ULONG>(count);
        // The notification registration is the caller's to undo before the last release.
        if (m_Graph) {
            m_Graph->StopFilterGraph();
            m_Graph.reset();
        }
        m_VideoOpen = 0;
        m_AudioOpen = 0;
        delete this;
        return ULONG(0);
    });
}

// Stored only; registration and both opens refuse to run without it.
void CPivrex::SetNotifyWindow(WindowHandle window) { m_Window = window; }

HRESULT CPivrex::RegisterDeviceNotify() {
    return Guarded(E_UNEXPECTED, [&] {
        if (m_Window == nullptr) return E_FAIL;
        // Any earlier registration is dropped first, so one object holds at most one; a handle of
        // 0 means registering failed.
        UnregisterDeviceNotify();
        m_Notification = plat::devices::DeviceNotifier::instance().registerWindow(
            m_Window, plat::devices::KSCATEGORY_CAPTURE);
        return m_Notification != 0 ? S_OK : E_FAIL;
    });
}

void CPivrex::UnregisterDeviceNotify() {
    GuardedVoid([&] {
        // Without a registration this does nothing; the handle is cleared so a second call does
        // nothing either.
        if (m_Notification == 0) return;
        plat::devices::DeviceNotifier::instance().unregister(m_Notification);
        m_Notification = 0;
    });
}

bool CPivrex::NamesOpenDevice(const DeviceChangeRecord& header) const {
    // Compares the notification's name with the open path without regard to ASCII case; false
    // without a graph.
    return m_Graph &&
           equalsNoCase(plat::fixedText(header.Name, std::size(header.Name)), m_Graph->OpenDevicePath());
}

HRESULT CPivrex::OnDeviceChangeNotify(uint32_t event, const DeviceChangeRecord* header, int* action,
                                      DeviceRecord* video, void*) {
    return Guarded(E_UNEXPECTED, [&] {
        if (header == nullptr) return E_POINTER;
        auto setAction = [&](int value) {
            if (action) *action = value;
        };
        // Action 1 means the device was reopened, 2 that it was closed, 0 that the notification
        // was left alone.
        const bool capture = header->DeviceType == DBT_DEVTYP_DEVICEINTERFACE &&
                             header->ClassGuid == plat::devices::KSCATEGORY_CAPTURE;
        // Only a change of the open device touches the graph; another device's arrival or removal
        // leaves it running.
        if (capture && event == DBT_DEVICEARRIVAL && (!m_Graph || NamesOpenDevice(*header))) {
            // An arrival with no graph opens the first device that fits video; an arrival of the
            // open device rebuilds its graph.
            setAction(1);
            // Read before OpenVideoDevice, which stops and replaces the graph; a graph that was
            // running is restarted with the stored rings, and a failed run wins over the open's
            // success.
            const bool wasRunning = m_Graph && m_Graph->IsRunning();
            const HRESULT hr = OpenVideoDevice(video);
            if (SUCCEEDED(hr) && wasRunning) {
                const HRESULT run = RunGraph();
                if (FAILED(run)) return run;
            }
            return hr;
        }
        // Only removal of the open device closes it; after the close m_Graph is null, so a second
        // removal notice gets action 0.
        if (capture && event == DBT_DEVICEREMOVECOMPLETE && NamesOpenDevice(*header)) {
            setAction(2);
            CloseDevice();
            return S_OK;
        }
        setAction(0);
        return S_OK;
    });
}

int CPivrex::GetDeviceList(DeviceRecord** list, int audio) {
    return Guarded(0, [&] {
        // Needs a graph; the HRESULT of ListDevices is dropped and count, set to 0 first, is the
        // only result.
        if (!m_Graph || list == nullptr) return 0;
        int count = 0;
        m_Graph->ListDevices(list, &count, audio);
        return count;
    });
}

HRESULT CPivrex::SetFormatMask(int mask) {
    return Guarded(E_FAIL, [&] {
        // Takes effect at the next OpenVideoDevice; a mask of 0 blocks every open.
        m_FormatMask = mask;
        return S_OK;
    });
}

HRESULT CPivrex::OpenVideoDevice(DeviceRecord* record) {
    return Guarded(E_UNEXPECTED, [&] {
        // Both a notification window and a non-zero mask are needed.
        if (m_Window == nullptr || m_FormatMask == 0) {
            m_VideoOpen = 0;
            return E_FAIL;
        }
        // The old graph is stopped and destroyed before the new one is made, so its filters have
        // left it before the device is bound again.
        if (m_Graph) {
            m_Graph->StopFilterGraph();
            m_Graph.reset();
        }
        m_VideoOpen = 0;
        m_AudioOpen = 0;
        m_Graph.reset(new (std::nothrow) CGraphControl());
        if (!m_Graph) return E_UNEXPECTED;
        const HRESULT hr = m_Graph->BuildVideoGraph(record, m_FormatMask);
        if (SUCCEEDED(hr)) {
            m_VideoOpen = 1;
            return hr;
        }
        // A failed build leaves no graph, so the getters that need one return E_FAIL afterwards.
        CloseDevice();
        return hr;
    });
}

HRESULT CPivrex::OpenAudioDevice(DeviceRecord* audio, const char16_t* namePart) {
    return Guarded(E_UNEXPECTED, [&] {
        // Audio joins only the graph of a video open.
        if (m_Window == nullptr || !m_Graph) {
            m_AudioOpen = 0;
            return E_FAIL;
        }
        // When the connected branch already serves the request its values are written back and
        // nothing is rebuilt; a failure inside returns early and leaves m_AudioOpen as it was.
        if (m_Graph->GraphComplete() && !m_Graph->AudioBranchServes(audio, namePart)) {
            // A graph gets one audio branch; asking again for the same device finds it standing.
            HRESULT hr = m_Graph->OpenAudioSource(audio, namePart);
            if (FAILED(hr)) return hr;
            hr = m_Graph->AddAudioSink();
            if (FAILED(hr)) return hr;
            hr = m_Graph->ConnectAudioSink();
            if (FAILED(hr)) return hr;
            m_Graph->SetAudioConnected();
        }
        m_AudioOpen = 1;
        return S_OK;
    });
}

void CPivrex::CloseDevice() {
    GuardedVoid([&] {
        // The same stop-and-destroy as in Release and OpenVideoDevice; the flags are cleared even
        // without a graph.
        if (m_Graph) {
            m_Graph->StopFilterGraph();
            m_Graph.reset();
        }
        m_VideoOpen = 0;
        m_AudioOpen = 0;
    });
}

int CPivrex::IsVideoOpen() { return m_VideoOpen; }

int CPivrex::IsAudioOpen() { return m_AudioOpen; }

int CPivrex::HasGraph() {
    // 1 only with both a CGraphControl and its filter graph.
    return Guarded(0, [&] { return m_Graph && m_Graph->HasFilterGraph() ? 1 : 0; });
}

HRESULT CPivrex::GetVideoFormatType(int* type) {
    return Guarded(E_UNEXPECTED, [&] {
        // The getters below share this pattern: E_FAIL without a graph, and a null out pointer is
        // passed over.
        if (!m_Graph) return E_FAIL;
        if (type) *type = m_Graph->VideoFormatType();
        return S_OK;
    });
}

HRESULT CPivrex::GetDeviceType(int* mode) {
    return Guarded(E_UNEXPECTED, [&] { return m_Graph ? m_Graph->ReadDeviceType(mode) : E_FAIL; });
}

HRESULT CPivrex::GetAudioProbeResult(int* result) {
    return Guarded(E_UNEXPECTED, [&] {
        if (!m_Graph) return E_FAIL;
        if (result) *result = m_Graph->AudioProbeResult();
        return S_OK;
    });
}

HRESULT CPivrex::GetAudioFormat(StreamFormatRecord* format) {
    // Unlike the others this one runs without the guard; a null format also gives E_FAIL.
    if (format == nullptr) return E_FAIL;
    if (!m_Graph) return E_FAIL;
    m_Graph->GetAudioFormat(format);
    return S_OK;
}

HRESULT CPivrex::GetVideoSystem(int* system) {
    return Guarded(E_UNEXPECTED, [&] {
        if (!m_Graph) return E_FAIL;
        if (system) *system = m_Graph->VideoSystem();
        return S_OK;
    });
}

HRESULT CPivrex::RunGraph() {
    return Guarded(E_UNEXPECTED, [&] {
        // The audio ring is handed over only when an audio branch is connected; RunWithRings then
        // needs the video sink.
        if (!m_Graph) return E_FAIL;
        m_Graph->SetVideoRing(m_VideoRing, m_VideoRingSize);
        if (m_Graph->AudioConnected()) m_Graph->SetAudioRing(m_AudioRing, m_AudioRingSize);
        return m_Graph->RunWithRings();
    });
}

void CPivrex::StopGraph() {
    GuardedVoid([&] {
        if (m_Graph) m_Graph->StopFilterGraph();
    });
}

void CPivrex::SetReserved(int value) { m_Reserved = value; }

void CPivrex::SetVideoRing(void* memory, int size) {
    m_VideoRing = static_cast<uint8_t*>(memory);
    // A size of 0 or below stores 0.
    m_VideoRingSize = size > 0 ? static_cast<uint32_t>(size) : 0;
}

void CPivrex::SetAudioRing(void* memory, int size) {
    m_AudioRing = static_cast<uint8_t*>(memory);
    m_AudioRingSize = size > 0 ? static_cast<uint32_t>(size) : 0;
}

// The member pointer picks the sink; without a graph the result is E_FAIL widened to a negative
// 64-bit value, and without that sink 0.
int64_t CPivrex::TotalBytes(CRingBuffer* (CGraphControl::*sink)() const) {
    return Guarded(int64_t(E_UNEXPECTED), [&] {
        if (!m_Graph) return int64_t(E_FAIL);
        CRingBuffer* ring = ((*m_Graph).*sink)();
        return ring ? ring->Total() : int64_t(0);
    });
}

int64_t CPivrex::GetVideoTotalBytes() { return TotalBytes(&CGraphControl::VideoSink); }

int64_t CPivrex::GetAudioTotalBytes() { return TotalBytes(&CGraphControl::AudioSink); }

int CPivrex::SinkCounter(CRingBuffer* (CGraphControl::*sink)() const,
                         uint32_t (CRingBuffer::*counter)() const) {
    // The counters of a missing sink read 0; without a graph the operations give E_FAIL.
    return Guarded(int(E_UNEXPECTED), [&] {
        if (!m_Graph) return int(E_FAIL);
        CRingBuffer* ring = ((*m_Graph).*sink)();
        return ring ? static_cast<int>((ring->*counter)()) : 0;
    });
}

int CPivrex::GetVideoWritePos() { return SinkCounter(&CGraphControl::VideoSink, &CRingBuffer::WriteOffset); }

int CPivrex::GetVideoWrapCount() { return SinkCounter(&CGraphControl::VideoSink, &CRingBuffer::WrapCount); }

int CPivrex::GetAudioWritePos() { return SinkCounter(&CGraphControl::AudioSink, &CRingBuffer::WriteOffset); }

int CPivrex::GetAudioWrapCount() { return SinkCounter(&CGraphControl::AudioSink, &CRingBuffer::WrapCount); }

int CPivrex::IsAudioConnected() {
    return Guarded(0, [&] { return m_Graph && m_Graph->AudioConnected() ? 1 : 0; });
}

HRESULT CPivrex::GetTimecode(int* timecode) {
    // Without a graph, or on an exception, this reports S_OK and leaves *timecode untouched.
    return Guarded(S_OK, [&] { return m_Graph ? m_Graph->ReadTimecode(timecode) : S_OK; });
}

HRESULT CPivrex::GetDeviceTypeAlt(int* mode) { return GetDeviceType(mode); }

HRESULT CPivrex::GetDeckMode(int* deck) {
    return Guarded(E_UNEXPECTED, [&] { return m_Graph ? m_Graph->ReadDeckMode(deck) : E_FAIL; });
}

HRESULT CPivrex::SetDeckMode(int deck) {
    // Deck codes without a transport mode fail inside WriteDeckMode without reaching the
    // transport.
    return Guarded(E_UNEXPECTED, [&] { return m_Graph ? m_Graph->WriteDeckMode(deck) : E_FAIL; });
}

HRESULT CPivrex::SendRawCommand(uint8_t* frame, int* length) {
    return Guarded(E_UNEXPECTED, [&] { return m_Graph ? m_Graph->SendRawCommand(frame, length) : E_FAIL; });
}

int CPivrex::HasDeckControl() {
    // Without a graph this reads E_FAIL, as every operation that needs one.
    return Guarded(0, [&] {
        if (!m_Graph) return int(E_FAIL);
        return m_Graph->HasTransport() ? 1 : 0;
    });
}

}  // namespace pivrex
