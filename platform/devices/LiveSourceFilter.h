// The capture filter of a live device: one output pin offering the device's media types, and,
// while running, a streaming thread that reads the device and hands each unit to the connected
// input pin. Stop returns only after the streaming thread has ended, so no sample is received
// after it. A device that fails while streaming (unplugged) ends its thread and reports the loss
// once; it never leaves a wait without a bound.
//
// Threads: run, pause and stop come from the graph's thread; stream() and the loss callback run on
// the streaming thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "DeviceProvider.h"
#include "Filter.h"

#include "PlatformExport.h"

namespace plat::devices {

class PLAT_DEVICES_API LiveSourceFilter : public Filter {
public:
    ~LiveSourceFilter() override;

    std::vector<Pin*> pins() override { return {&m_Pin}; }
    HRESULT run() override;
    HRESULT pause() override;
    HRESULT stop() override;

    // True once the device failed while streaming.
    bool lost() const { return m_Lost.load(); }

protected:
    // `onLost` runs on the streaming thread when the device fails; it must not wait for the graph.
    LiveSourceFilter(std::vector<MediaType> types, std::function<void()> onLost);

    // Opens the device for the agreed type (the first offered when the pin is not connected).
    // Called with the state lock held; a failure leaves nothing open.
    virtual HRESULT openStream(const MediaType& type) = 0;
    // The streaming thread's body: returns when stopping() or when the device failed (then it
    // calls reportLost first).
    virtual void stream() = 0;
    // Closes what openStream opened, after the streaming thread has ended.
    virtual void closeStream() = 0;

    bool stopping() const { return m_Stop.load(); }
    // Readable (an eventfd) while the filter is stopping: a streaming thread polls it beside the device.
    int wakeFd() const { return m_WakeFd; }
    // Hands one unit downstream unless the filter is stopping.
    void deliver(const uint8_t* data, size_t length);
    void reportLost();

private:
    class OutputPin : public Pin {
    public:
        explicit OutputPin(LiveSourceFilter& owner)
            : Pin(owner, PinDirection::Output, u"Capture"), m_Owner(owner) {}
        std::vector<MediaType> mediaTypes() const override { return m_Owner.m_Types; }
        // Only a type the device offers, format block and all.
        HRESULT checkMediaType(const MediaType& type) const override;

    private:
        LiveSourceFilter& m_Owner;
    };

    void stopStreaming();

    const std::vector<MediaType> m_Types;
    const std::function<void()> m_OnLost;
    OutputPin m_Pin;
    const int m_WakeFd;
    std::mutex m_StateLock;          // serialises run, pause and stop
    std::thread m_Thread;            // guarded by m_StateLock
    std::atomic<bool> m_Stop{true};  // set to end the streaming thread
    std::atomic<bool> m_Lost{false};
    std::mutex m_DeliverLock;  // held while a sample is handed downstream
    Pin* m_Peer = nullptr;     // guarded by m_DeliverLock: receives go here while set
};

// A bound live device: it offers its capture filter and nothing else.
class PLAT_DEVICES_API LiveDeviceInstance : public DeviceInstance {
public:
    explicit LiveDeviceInstance(std::shared_ptr<Filter> filter) : m_Filter(std::move(filter)) {}
    HRESULT filter(std::shared_ptr<Filter>* out) override {
        *out = m_Filter;
        return S_OK;
    }

private:
    std::shared_ptr<Filter> m_Filter;
};

}  // namespace plat::devices
