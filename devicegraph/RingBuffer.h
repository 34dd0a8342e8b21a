// The ring-memory sink: an owner (CRingBuffer) holding the ring state and the two locks, its
// filter (CRingBufferFilter) and the filter's single input pin (CRingBufferInputPin). The filter
// and the pin share the owner's lifetime: the filter the graph holds is an alias of the owner.
// Every sample received is copied into ring memory that the caller owns; in stride mode the
// 4-byte prefix of each 192-byte transport packet is dropped and the 188 bytes stored.
//
// Threads: receive and end of stream arrive on the source's streaming thread (receive lock);
// state changes and queries on the application's thread (filter lock). The write offset and the
// wrap count are read by the capture engine's polling thread without a lock.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "Filter.h"
#include "PositionPassThrough.h"

namespace pivrex {

using plat::devices::Filter;
using plat::devices::MediaSample;
using plat::devices::MediaType;
using plat::devices::Pin;

// {6183D277-E832-4CAC-9F57-497C789A74B2}
constexpr GUID CLSID_RingBufferFilter = {
    0x6183D277, 0xE832, 0x4CAC, {0x9F, 0x57, 0x49, 0x7C, 0x78, 0x9A, 0x74, 0xB2}};

class CRingBuffer;

class CRingBufferFilter : public Filter {
public:
    explicit CRingBufferFilter(CRingBuffer& owner) : m_Owner(owner) {}
    std::vector<Pin*> pins() override;
    int GetPinCount() const { return 1; }
    // Pin 0 is the input pin; any other index gives none.
    Pin* GetPin(int index);
    HRESULT run() override;
    HRESULT pause() override;
    HRESULT stop() override;

private:
    CRingBuffer& m_Owner;
};

class CRingBufferInputPin : public Pin {
public:
    CRingBufferInputPin(CRingBuffer& owner, CRingBufferFilter& filter);
    // Accepts the kinds the system captures; the plain 188-byte transport subtype only when
    // the stride mode is off. The format block is not examined.
    HRESULT checkMediaType(const MediaType& type) const override;
    HRESULT receive(const MediaSample& sample) override;
    HRESULT endOfStream() override;
    HRESULT newSegment() override { return S_OK; }
    void SetStrideMode(uint32_t stride) { m_StrideMode = stride; }

private:
    CRingBuffer& m_Owner;
    std::atomic<uint32_t> m_StrideMode{0};  // copy of the owner's, for media-type checks
};

class CRingBuffer : public std::enable_shared_from_this<CRingBuffer> {
public:
    // *result becomes E_OUTOFMEMORY when the filter or the pin cannot be allocated; it is left as
    // the caller set it otherwise. Own it with std::shared_ptr.
    explicit CRingBuffer(HRESULT* result);
    ~CRingBuffer();
    CRingBuffer(const CRingBuffer&) = delete;
    CRingBuffer& operator=(const CRingBuffer&) = delete;

    // IBaseFilter, IMediaFilter, IPersist: the filter; IMediaPosition, IMediaSeeking: the position
    // pass-through (made on the first such query); IUnknown: the owner. E_POINTER without out.
    HRESULT QueryInterface(REFIID iid, void** out);
    // The filter as the graph holds it; it keeps the owner alive.
    std::shared_ptr<Filter> GetFilter();
    CRingBufferInputPin* GetInputPin() { return m_Pin.get(); }

    // Before the pins are connected.
    void SetStrideMode(uint32_t stride);
    // Before the graph runs: the ring to fill, with write offset, wrap count and total at 0. A
    // null memory or a size of 0 means no ring: samples are counted but not stored.
    void InstallRing(uint8_t* memory, uint32_t size);

    uint32_t WriteOffset() const { return m_WriteOffset.load(std::memory_order_acquire); }
    uint32_t WrapCount() const { return m_WrapCount.load(std::memory_order_acquire); }
    int64_t Total() const { return m_Total.load(std::memory_order_relaxed); }

    // Streaming thread: E_POINTER without a sample; the sample's pointer failure as is.
    HRESULT Receive(const MediaSample* sample);
    HRESULT EndOfStream();

    std::recursive_mutex& FilterLock() { return m_FilterLock; }

private:
    // Receive lock held. Copies n bytes at the write offset, wrapping as often as needed, so
    // nothing lands outside the ring whatever n and the ring size are.
    void StoreBytes(const uint8_t* bytes, size_t n);
    void StorePlain(const uint8_t* bytes, size_t length);
    void StoreStride(const uint8_t* bytes, size_t length);

    std::unique_ptr<CRingBufferFilter> m_Filter;
    std::unique_ptr<CRingBufferInputPin> m_Pin;
    std::recursive_mutex m_FilterLock;  // filter state changes and interface queries
    std::mutex m_ReceiveLock;           // stores and end of stream
    std::unique_ptr<plat::devices::PositionPassThrough> m_Position;  // guarded by m_FilterLock
    uint8_t* m_Memory = nullptr;             // guarded by m_ReceiveLock (installed while stopped)
    uint32_t m_Size = 0;                     // guarded by m_ReceiveLock
    std::atomic<uint32_t> m_WriteOffset{0};  // written under m_ReceiveLock, read without a lock
    std::atomic<uint32_t> m_WrapCount{0};    // as m_WriteOffset
    std::atomic<int64_t> m_Total{0};         // as m_WriteOffset
    std::atomic<uint32_t> m_StrideMode{0};
};

}  // namespace pivrex
