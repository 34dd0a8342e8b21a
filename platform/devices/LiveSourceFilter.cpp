// The live capture filter and its streaming thread (see LiveSourceFilter.h).
#include "LiveSourceFilter.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace plat::devices {

HRESULT LiveSourceFilter::OutputPin::checkMediaType(const MediaType& type) const {
    for (const auto& offered : m_Owner.m_Types) {
        if (offered.sameKind(type) && offered.format == type.format) return S_OK;
    }
    return E_FAIL;
}

LiveSourceFilter::LiveSourceFilter(std::vector<MediaType> types, std::function<void()> onLost)
    : m_Types(std::move(types)),
      m_OnLost(std::move(onLost)),
      m_Pin(*this),
      m_WakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

LiveSourceFilter::~LiveSourceFilter() {
    // A derived filter stops itself in its destructor (its closeStream is gone by now); this is
    // the last guard.
    std::lock_guard lock(m_StateLock);
    if (m_Thread.joinable()) {
        m_Stop = true;
        m_Thread.join();
    }
    if (m_WakeFd >= 0) ::close(m_WakeFd);
}

HRESULT LiveSourceFilter::run() {
    std::lock_guard lock(m_StateLock);
    if (!m_Thread.joinable()) {
        if (m_WakeFd < 0) return E_OUTOFMEMORY;
        if (m_Types.empty()) return VFW_E_NOT_CONNECTED;
        const HRESULT hr = openStream(m_Pin.connectedTo() ? m_Pin.connectionType() : m_Types.front());
        if (FAILED(hr)) return hr;
        uint64_t drained;
        while (::read(m_WakeFd, &drained, sizeof drained) > 0) {}
        m_Stop = false;
        m_Lost = false;
        {
            std::lock_guard deliver(m_DeliverLock);
            // The connection is stable while the filter runs: the graph changes it only when stopped.
            m_Peer = m_Pin.connectedTo();
        }
        m_Thread = std::thread([this] { stream(); });
    }
    return Filter::run();
}

HRESULT LiveSourceFilter::pause() {
    // A live source sends nothing while paused.
    std::lock_guard lock(m_StateLock);
    stopStreaming();
    return Filter::pause();
}

HRESULT LiveSourceFilter::stop() {
    std::lock_guard lock(m_StateLock);
    stopStreaming();
    return Filter::stop();
}

void LiveSourceFilter::stopStreaming() {
    if (!m_Thread.joinable()) return;
    m_Stop = true;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(m_WakeFd, &one, sizeof one);
    {
        // Waits for a receive in progress; none starts after this.
        std::lock_guard deliver(m_DeliverLock);
        m_Peer = nullptr;
    }
    m_Thread.join();
    closeStream();
}

void LiveSourceFilter::deliver(const uint8_t* data, size_t length) {
    std::lock_guard deliver(m_DeliverLock);
    if (m_Peer && !m_Stop.load()) m_Peer->receive(MediaSample(data, length));
}

void LiveSourceFilter::reportLost() {
    if (m_Lost.exchange(true)) return;
    if (m_OnLost) m_OnLost();
}

}  // namespace plat::devices
