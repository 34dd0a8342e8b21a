// The ring-memory sink (see RingBuffer.h).
#include "RingBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "IPivrex.h"
#include "MediaType.h"
#include "RingMemory.h"

namespace pivrex {
namespace {

using namespace plat::devices;

// Each row pairs a major type with a subtype; onlyWithoutStride marks a row that checkMediaType
// refuses while the pin's stride mode is non-zero.
struct AcceptedType {
    const GUID& majortype;
    const GUID& subtype;
    bool onlyWithoutStride;
};
// What the sink takes.
constexpr AcceptedType ACCEPTED_TYPES[] = {
    {MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT, true},
    {MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT_STRIDE, false},
    {MEDIATYPE_Video, MEDIASUBTYPE_dvsd, false},
    {MEDIATYPE_Video, MEDIASUBTYPE_YUY2, false},
    {MEDIATYPE_Video, MEDIASUBTYPE_MJPG, false},
    {MEDIATYPE_Audio, MEDIASUBTYPE_PCM, false},
};

}  // namespace

// One entry, matching GetPinCount; the pin itself belongs to the owner, not to the filter.
std::vector<Pin*> CRingBufferFilter::pins() { return {GetPin(0)}; }

Pin* CRingBufferFilter::GetPin(int index) { return index == 0 ? m_Owner.GetInputPin() : nullptr; }

HRESULT CRingBufferFilter::run() {
    // State changes take the owner's recursive filter lock, the same one QueryInterface holds, so
    // a state change never interleaves with an interface query, and re-entry on the same thread
    // does not deadlock.
    std::lock_guard lock(m_Owner.FilterLock());
    return Filter::run();
}

HRESULT CRingBufferFilter::pause() {
    std::lock_guard lock(m_Owner.FilterLock());
    return Filter::pause();
}

HRESULT CRingBufferFilter::stop() {
    std::lock_guard lock(m_Owner.FilterLock());
    return Filter::stop();
}

CRingBufferInputPin::CRingBufferInputPin(CRingBuffer& owner, CRingBufferFilter& filter)
    : Pin(filter, PinDirection::Input, u"Input"), m_Owner(owner) {}

// The first row with the same major type and subtype decides. For example, the plain transport
// subtype with a stride mode of 1 gives E_FAIL, while the stride subtype gives S_OK in either
// mode.
HRESULT CRingBufferInputPin::checkMediaType(const MediaType& type) const {
    for (const auto& row : ACCEPTED_TYPES) {
        if (type.majortype == row.majortype && type.subtype == row.subtype)
            return row.onlyWithoutStride && m_StrideMode.load() != 0 ? E_FAIL : S_OK;
    }
    return E_FAIL;
}

// Forwards to the owner, which takes the receive lock for the copy.
HRESULT CRingBufferInputPin::receive(const MediaSample& sample) { return m_Owner.Receive(&sample); }

HRESULT CRingBufferInputPin::endOfStream() { return m_Owner.EndOfStream(); }

// The filter is made first because the pin's constructor needs it; without a filter no pin is
// attempted. With nothrow allocation nothing throws, so a failure shows only in *result and in the
// null members.
CRingBuffer::CRingBuffer(HRESULT* result) {
    m_Filter.reset(new (std::nothrow) CRingBufferFilter(*this));
    if (m_Filter) m_Pin.reset(new (std::nothrow) CRingBufferInputPin(*this, *m_Filter));
    if ((!m_Filter || !m_Pin) && result) *result = E_OUTOFMEMORY;
}

// The pass-through goes before the pin it refers to, then the pin, then the filter.
CRingBuffer::~CRingBuffer() {
    m_Position.reset();
    m_Pin.reset();
    m_Filter.reset();
}

HRESULT CRingBuffer::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    // The lock also covers the lazy creation of m_Position below, so two concurrent seeking
    // queries cannot both create it.
    std::lock_guard lock(m_FilterLock);
    *out = nullptr;
    if (iid == IID_IBaseFilter || iid == IID_IMediaFilter || iid == IID_IPersist) {
        *out = static_cast<Filter*>(m_Filter.get());
        return S_OK;
    }
    if (iid == IID_IMediaPosition || iid == IID_IMediaSeeking) {
        // Made once and then reused: later queries return the same object.
        if (!m_Position) {
            m_Position.reset(new (std::nothrow) PositionPassThrough(*m_Pin));
            if (!m_Position) return E_OUTOFMEMORY;
        }
        *out = m_Position.get();
        return S_OK;
    }
    if (iid == IID_IUnknown) {
        *out = this;
        return S_OK;
    }
    return E_NOINTERFACE;
}

std::shared_ptr<Filter> CRingBuffer::GetFilter() {
    // The aliasing constructor shares ownership of the whole CRingBuffer while pointing at its
    // filter. This needs the owner to be held by a std::shared_ptr already; otherwise
    // shared_from_this throws std::bad_weak_ptr.
    return std::shared_ptr<Filter>(shared_from_this(), m_Filter.get());
}

// Both copies are updated: the owner's one picks the store path in Receive, and the pin's one
// drives checkMediaType.
void CRingBuffer::SetStrideMode(uint32_t stride) {
    m_StrideMode = stride;
    m_Pin->SetStrideMode(stride);
}

void CRingBuffer::InstallRing(uint8_t* memory, uint32_t size) {
    // Taking the receive lock means a sample being stored never sees half of the old ring and half
    // of the new one. Zeroing the size for a null memory makes StoreBytes return at once.
    std::lock_guard lock(m_ReceiveLock);
    m_Memory = memory;
    m_Size = memory ? size : 0;
    m_WriteOffset.store(0, std::memory_order_release);
    m_WrapCount.store(0, std::memory_order_release);
    m_Total.store(0, std::memory_order_relaxed);
}

HRESULT CRingBuffer::Receive(const MediaSample* sample) {
    if (sample == nullptr) return E_POINTER;
    std::lock_guard lock(m_ReceiveLock);
    const uint8_t* bytes = nullptr;
    const HRESULT hr = sample->pointer(&bytes);
    if (FAILED(hr)) return hr;
    const size_t length = sample->actualDataLength();
    // The mode is read for each sample, so it must not change while samples arrive.
    if (m_StrideMode.load() != 0) {
        StoreStride(bytes, length);
    } else {
        StorePlain(bytes, length);
    }
    // The whole sample length is counted even when nothing is stored or some bytes are dropped.
    // For example, a 384-byte stride sample stores 376 bytes but adds 384 to the total.
    m_Total.fetch_add(static_cast<int64_t>(length), std::memory_order_relaxed);
    return S_OK;
}

// Nothing waits for the end of a stream: the ring simply stops growing.
HRESULT CRingBuffer::EndOfStream() { return S_OK; }

void CRingBuffer::StoreBytes(const uint8_t* bytes, size_t n) {
    // With no ring the offset and the wrap count stay at 0.
    if (m_Memory == nullptr || m_Size == 0) return;
    uint32_t offset = m_WriteOffset.load(std::memory_order_relaxed);
    while (n > 0) {
        // The chunk never passes the ring's end. For example, with a size of 1000, an offset of
        // 900 and n of 250: a chunk of 100 wraps the ring (wrap count +1), then a chunk of 150
        // leaves the offset at 150.
        const size_t chunk = std::min<size_t>(n, m_Size - offset);
        // Relaxed atomic stores: the capture thread may be reading these bytes a lap behind.
        ringmemory::store(m_Memory + offset, bytes, chunk);
        bytes += chunk;
        n -= chunk;
        offset += static_cast<uint32_t>(chunk);
        if (offset == m_Size) {
            // The bytes are in place before the offset moves; the wrap count follows the offset.
            offset = 0;
            m_WriteOffset.store(0, std::memory_order_release);
            m_WrapCount.fetch_add(1, std::memory_order_release);
        }
    }
    m_WriteOffset.store(offset, std::memory_order_release);
}

void CRingBuffer::StorePlain(const uint8_t* bytes, size_t length) { StoreBytes(bytes, length); }

// For example, a length of 400 holds two packets: bytes 4 to 191 and 196 to 383 are stored, and
// the last 16 bytes are dropped.
void CRingBuffer::StoreStride(const uint8_t* bytes, size_t length) {
    // Whole 192-byte packets only; a trailing part is not stored and nothing past the sample is read.
    for (size_t at = 0; at + TS_STRIDE_PACKET_SIZE <= length; at += TS_STRIDE_PACKET_SIZE)
        StoreBytes(bytes + at + TS_STRIDE_PREFIX_SIZE, TS_PACKET_SIZE);
}

}  // namespace pivrex
