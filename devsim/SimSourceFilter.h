// The capture filter of a simulated device: one output pin offering the device's media types,
// and a streaming thread, while running, that hands the device's units to the connected input
// pin. Stop returns only after the streaming thread has ended, so no sample is received after it.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "Filter.h"
#include "SimDevice.h"

namespace plat::devices::sim {

class SimSourceFilter : public Filter {
public:
    explicit SimSourceFilter(std::shared_ptr<SimDevice> device);
    ~SimSourceFilter() override;

    std::vector<Pin*> pins() override { return {&m_Pin}; }
    HRESULT run() override;
    HRESULT pause() override;
    HRESULT stop() override;

    const std::shared_ptr<SimDevice>& device() const { return m_Device; }

private:
    class OutputPin : public Pin {
    public:
        OutputPin(SimSourceFilter& owner) : Pin(owner, PinDirection::Output, u"Capture"), m_Owner(owner) {}
        std::vector<MediaType> mediaTypes() const override { return m_Owner.m_Device->mediaTypes(); }
        HRESULT checkMediaType(const MediaType& type) const override;

    private:
        SimSourceFilter& m_Owner;
    };

    void stopStreaming();
    void streamLoop();

    std::shared_ptr<SimDevice> m_Device;
    OutputPin m_Pin;
    std::mutex m_StateLock;          // serialises run, pause and stop
    std::thread m_Thread;            // guarded by m_StateLock
    std::atomic<bool> m_Stop{true};  // set to end the streaming thread
    std::mutex m_DeliverLock;        // held while a sample is handed downstream
    bool m_Deliver = false;          // guarded by m_DeliverLock: receives are allowed
};

}  // namespace plat::devices::sim
