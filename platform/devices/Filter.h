// Filters and pins of a capture graph. A source filter's streaming thread hands media samples to
// the input pin it is connected to; connections are made and broken only by the filter graph,
// and only while the graph is stopped.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Guid.h"
#include "HResult.h"
#include "MediaType.h"

#include "PlatformExport.h"

namespace plat::devices {

// Results of the graph layer beyond the plain HRESULTs.
constexpr HRESULT VFW_E_ALREADY_CONNECTED = static_cast<HRESULT>(0x80040204u);
constexpr HRESULT VFW_E_NOT_CONNECTED = static_cast<HRESULT>(0x80040209u);
constexpr HRESULT VFW_E_CANNOT_CONNECT = static_cast<HRESULT>(0x80040217u);
constexpr HRESULT VFW_E_NOT_STOPPED = static_cast<HRESULT>(0x80040224u);
constexpr HRESULT VFW_E_NOT_IN_GRAPH = static_cast<HRESULT>(0x8004025Fu);
constexpr HRESULT VFW_E_DEVICE_GONE = static_cast<HRESULT>(0x8007048Fu);  // the device is no longer attached

// Interface identifiers a sink filter answers.
constexpr GUID IID_IPersist = {0x0000010C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
constexpr GUID IID_IMediaFilter = {
    0x56A86899, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID IID_IBaseFilter = {
    0x56A86895, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID IID_IMediaPosition = {
    0x56A868B2, 0x0AD4, 0x11CE, {0xB0, 0x3A, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70}};
constexpr GUID IID_IMediaSeeking = {
    0x36B73880, 0xC2C8, 0x11CF, {0x8B, 0x46, 0x00, 0x80, 0x5F, 0x6C, 0xEF, 0x60}};

enum class FilterState { Stopped, Paused, Running };
enum class PinDirection { Input, Output };

// One buffer of stream bytes handed downstream. The bytes belong to the sender and are valid
// only during the receive call.
class PLAT_DEVICES_API MediaSample {
public:
    MediaSample(const uint8_t* data, size_t length) : m_Data(data), m_Length(length) {}
    // E_POINTER for a sample without memory.
    HRESULT pointer(const uint8_t** out) const {
        if (m_Data == nullptr) return E_POINTER;
        *out = m_Data;
        return S_OK;
    }
    size_t actualDataLength() const { return m_Length; }

private:
    const uint8_t* m_Data;
    size_t m_Length;
};

class Filter;

class PLAT_DEVICES_API Pin {
public:
    Pin(Filter& owner, PinDirection direction, std::u16string name)
        : m_Owner(owner), m_Direction(direction), m_Name(std::move(name)) {}
    virtual ~Pin() = default;
    Pin(const Pin&) = delete;
    Pin& operator=(const Pin&) = delete;

    Filter& filter() const { return m_Owner; }
    PinDirection direction() const { return m_Direction; }
    const std::u16string& name() const { return m_Name; }

    // Output pins: the types offered, in the source's order of preference.
    virtual std::vector<MediaType> mediaTypes() const { return {}; }
    // S_OK when the pin takes this type for a connection.
    virtual HRESULT checkMediaType(const MediaType& type) const = 0;

    // Input pins, called on the upstream filter's streaming thread.
    virtual HRESULT receive(const MediaSample& sample) { return E_UNEXPECTED; }
    // S_FALSE: receive never waits.
    virtual HRESULT receiveCanBlock() const { return S_FALSE; }
    virtual HRESULT endOfStream() { return S_OK; }
    virtual HRESULT newSegment() { return S_OK; }

    // The peer and the agreed type; stable while the graph is not stopped.
    Pin* connectedTo() const { return m_Peer; }
    const MediaType& connectionType() const { return m_Type; }

    // Filter graph only: record or clear the connection.
    void setConnection(Pin* peer, const MediaType& type) {
        m_Peer = peer;
        m_Type = type;
    }
    void clearConnection() {
        m_Peer = nullptr;
        m_Type = MediaType{};
    }

private:
    Filter& m_Owner;
    const PinDirection m_Direction;
    const std::u16string m_Name;
    Pin* m_Peer = nullptr;  // changed by the filter graph under its lock, while stopped
    MediaType m_Type;       // as m_Peer
};

class PLAT_DEVICES_API Filter {
public:
    virtual ~Filter() = default;

    // Pins in enumeration order.
    virtual std::vector<Pin*> pins() = 0;
    // A source's run starts its streaming; its stop returns only once no receive is in progress
    // and none will start.
    virtual HRESULT run() {
        m_State = FilterState::Running;
        return S_OK;
    }
    virtual HRESULT pause() {
        m_State = FilterState::Paused;
        return S_OK;
    }
    virtual HRESULT stop() {
        m_State = FilterState::Stopped;
        return S_OK;
    }
    FilterState state() const { return m_State.load(); }

private:
    std::atomic<FilterState> m_State{FilterState::Stopped};
};

}  // namespace plat::devices
