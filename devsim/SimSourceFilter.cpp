// The simulated capture filter and its streaming thread.
#include "SimSourceFilter.h"

#include "WorkerThread.h"

namespace plat::devices::sim {

HRESULT SimSourceFilter::OutputPin::checkMediaType(const MediaType& type) const {
    for (const auto& offered : mediaTypes()) {
        if (offered.sameKind(type)) return S_OK;
    }
    return E_FAIL;
}

SimSourceFilter::SimSourceFilter(std::shared_ptr<SimDevice> device)
    : m_Device(std::move(device)), m_Pin(*this) {}

SimSourceFilter::~SimSourceFilter() {
    std::lock_guard lock(m_StateLock);
    stopStreaming();
}

HRESULT SimSourceFilter::run() {
    std::lock_guard lock(m_StateLock);
    if (!m_Device->present()) return VFW_E_DEVICE_GONE;
    if (!m_Thread.joinable()) {
        m_Stop = false;
        {
            std::lock_guard deliver(m_DeliverLock);
            m_Deliver = true;
        }
        m_Thread = std::thread([this] { streamLoop(); });
    }
    return Filter::run();
}

HRESULT SimSourceFilter::pause() {
    // A live source sends nothing while paused.
    std::lock_guard lock(m_StateLock);
    stopStreaming();
    return Filter::pause();
}

HRESULT SimSourceFilter::stop() {
    std::lock_guard lock(m_StateLock);
    stopStreaming();
    return Filter::stop();
}

void SimSourceFilter::stopStreaming() {
    m_Stop = true;
    m_Device->wake();
    {
        // Waits for a receive in progress; none starts after this.
        std::lock_guard deliver(m_DeliverLock);
        m_Deliver = false;
    }
    if (m_Thread.joinable()) m_Thread.join();
}

void SimSourceFilter::streamLoop() {
    // Named apart from the program's own threads: it stands for the device's hardware.
    plat::setCurrentThreadName("sim-device");
    // The connection is stable while the filter runs: the graph changes it only when stopped.
    Pin* const peer = m_Pin.connectedTo();
    SimPacing pacing;
    SimUnit unit;
    for (;;) {
        const SimDevice::Await result = m_Device->awaitUnit(m_Stop, pacing, unit);
        if (result == SimDevice::Await::Stopped) return;
        {
            std::lock_guard deliver(m_DeliverLock);
            if (!m_Deliver) return;
            if (peer && result == SimDevice::Await::End) peer->endOfStream();
            if (peer && result == SimDevice::Await::Unit)
                peer->receive(MediaSample(unit.bytes.data(), unit.bytes.size()));
        }
        if (result == SimDevice::Await::Unit) m_Device->delivered(unit);
    }
}

}  // namespace plat::devices::sim
