// The capture filter of an AV/C unit (see FireWireSourceFilter.h).
#include "FireWireSourceFilter.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

#include "Log.h"

namespace plat::devices::firewire {
namespace {

// The seven bits above these, the seconds count, are dropped: a timer reading of 0x8ABCDEF1 gives
// the stamp 0x00BCDEF1.
constexpr uint32_t CYCLE_TIME_STAMP_MASK = 0x1FFFFFF;  // cycle count (13 bits) and cycle offset (12 bits)

}  // namespace

// The offered types are asked of the unit on every call, so the answer follows the stream
// learnStream found; a type matching none of them gets E_FAIL.
HRESULT FireWireSourceFilter::OutputPin::checkMediaType(const MediaType& type) const {
    for (const auto& offered : mediaTypes())
        if (offered.sameKind(type)) return S_OK;
    return E_FAIL;
}

FireWireSourceFilter::FireWireSourceFilter(const FireWireSeam& seam, std::shared_ptr<FireWireUnit> unit)
    : m_Seam(seam), m_Unit(std::move(unit)), m_Pin(*this) {}

// Taking the state lock keeps teardown from interleaving with run, pause or stop; stopStreaming
// joins the receive thread before it destroys the handle the thread uses.
FireWireSourceFilter::~FireWireSourceFilter() {
    std::lock_guard lock(m_StateLock);
    stopStreaming();
}

// Streaming starts only when no thread is joinable, so a second run keeps the running stream; a
// failed start is unwound by stopStreaming before the error is returned, so no handle, connection
// or descriptor is left open.
HRESULT FireWireSourceFilter::run() {
    std::lock_guard lock(m_StateLock);
    if (!m_Unit->present()) return VFW_E_DEVICE_GONE;
    if (!m_Thread.joinable()) {
        const HRESULT hr = startStreaming();
        if (FAILED(hr)) {
            stopStreaming();
            return hr;
        }
    }
    return Filter::run();
}

HRESULT FireWireSourceFilter::pause() {
    // A live source sends nothing while paused.
    std::lock_guard lock(m_StateLock);
    stopStreaming();
    return Filter::pause();
}

HRESULT FireWireSourceFilter::stop() {
    std::lock_guard lock(m_StateLock);
    stopStreaming();
    return Filter::stop();
}

// The peer and the stride choice are read here, before the thread starts, so the thread can read
// them without a lock.
HRESULT FireWireSourceFilter::startStreaming() {
    m_Peer = m_Pin.connectedTo();
    m_Stride = m_Pin.connectionType().subtype == MEDIASUBTYPE_MPEG2_TRANSPORT_STRIDE;
    m_Handle = m_Seam.newHandle();
    if (!m_Handle || m_Seam.setPort(m_Handle, m_Unit->port()) < 0) return E_FAIL;

    m_OutputPlug = -1;
    m_InputPlug = -1;
    m_Bandwidth = 1;  // allocate bandwidth
    // On success cmpConnect returns the channel and fills the plug numbers and bandwidth that
    // stopStreaming later hands to cmpDisconnect; a negative result means no connection.
    m_Channel = m_Seam.cmpConnect(m_Handle, m_Unit->node(), &m_OutputPlug, m_Seam.getLocalId(m_Handle),
                                  &m_InputPlug, &m_Bandwidth);
    // Without a connection, m_Connected stays false, so neither reconnect nor stopStreaming
    // touches plugs.
    m_Connected = m_Channel >= 0;
    if (!m_Connected) {
        log(LogLevel::Info, "firewire", "%016llx: no plug connection; listening on the broadcast channel",
            static_cast<unsigned long long>(m_Unit->guid()));
        m_Channel = BROADCAST_CHANNEL;
    }

    // The count is recorded before the thread starts, so a reset during setup shows as a
    // difference on the loop's first pass and brings a reconnect.
    m_BusResets = m_Unit->busResets();
    if (m_Unit->stream() == UnitStream::Dv) {
        m_Dv = m_Seam.dvFbInit(m_Handle, &FireWireSourceFilter::onDvFrame, this);
    } else {
        m_Ts = m_Seam.mpeg2RecvInit(m_Handle, &FireWireSourceFilter::onTsPackets, this);
    }
    // startReception also returns -1 when the init call gave null, so a failed init ends here too;
    // run then calls stopStreaming, which breaks the connection made above.
    if (startReception() < 0) {
        log(LogLevel::Error, "firewire", "%016llx: reception on channel %d failed",
            static_cast<unsigned long long>(m_Unit->guid()), m_Channel);
        return E_FAIL;
    }

    // The eventfd lets stopStreaming end the thread's wait at once rather than after up to
    // RECEIVE_POLL_MS; non-blocking so the write in stopStreaming does not wait.
    m_WakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_WakeFd < 0) return E_FAIL;
    // Both flags are set before the thread is created, so its first loop check and first callback
    // already see streaming on.
    m_Stop = false;
    {
        std::lock_guard deliver(m_DeliverLock);
        m_Deliver = true;
    }
    m_Thread = std::thread([this] { receiveLoop(); });
    return S_OK;
}

// The order matters: signal and wake the thread, close the delivery gate, join, and only then stop
// reception and release the library objects, because the callbacks run on that thread and use
// m_Dv, m_Ts and m_Handle. Each step is skipped when its member was never set.
void FireWireSourceFilter::stopStreaming() {
    m_Stop = true;
    if (m_WakeFd >= 0) {
        const uint64_t one = 1;
        // The result is ignored: were the write lost, the poll time-out would still end the wait
        // within RECEIVE_POLL_MS.
        [[maybe_unused]] const ssize_t n = ::write(m_WakeFd, &one, sizeof one);
    }
    {
        // Waits for a receive in progress; none starts after this.
        std::lock_guard deliver(m_DeliverLock);
        m_Deliver = false;
    }
    if (m_Thread.joinable()) m_Thread.join();
    stopReception();
    if (m_Dv) {
        m_Seam.dvFbClose(m_Dv);
        m_Dv = nullptr;
    }
    if (m_Ts) {
        m_Seam.mpeg2Close(m_Ts);
        m_Ts = nullptr;
    }
    // The connection is broken with the plugs, channel and bandwidth that cmpConnect or the last
    // successful reconnect left.
    if (m_Connected) {
        m_Seam.cmpDisconnect(m_Handle, m_Unit->node(), m_OutputPlug, m_Seam.getLocalId(m_Handle), m_InputPlug,
                             static_cast<unsigned>(m_Channel), static_cast<unsigned>(m_Bandwidth));
        m_Connected = false;
    }
    if (m_Handle) {
        m_Seam.destroyHandle(m_Handle);
        m_Handle = nullptr;
    }
    if (m_WakeFd >= 0) {
        ::close(m_WakeFd);
        m_WakeFd = -1;
    }
}

// startStreaming sets exactly one of m_Dv and m_Ts, unless its init call returned null, which
// gives -1 here.
int FireWireSourceFilter::startReception() {
    if (m_Dv) return m_Seam.dvFbStart(m_Dv, m_Channel);
    if (m_Ts) return m_Seam.mpeg2RecvStart(m_Ts, m_Channel);
    return -1;
}

void FireWireSourceFilter::stopReception() {
    if (m_Dv) m_Seam.dvFbStop(m_Dv);
    if (m_Ts) m_Seam.mpeg2RecvStop(m_Ts);
}

// Runs on the receive thread. The count is taken first, so a reconnect that fails is not tried
// again on every pass; a broadcast listener has no plugs to restore.
void FireWireSourceFilter::reconnect() {
    m_BusResets = m_Unit->busResets();
    if (!m_Connected) return;
    int bandwidth = 1;  // the reset freed the allocation: allocate again
    const int channel = m_Seam.cmpReconnect(m_Handle, m_Unit->node(), &m_OutputPlug,
                                            m_Seam.getLocalId(m_Handle), &m_InputPlug, &bandwidth, m_Channel);
    if (channel < 0) {
        log(LogLevel::Warn, "firewire", "%016llx: plug connection not restored after a bus reset",
            static_cast<unsigned long long>(m_Unit->guid()));
        return;
    }
    m_Bandwidth = bandwidth;
    // On the same channel reception goes on untouched; on a new one it is stopped, moved and
    // started again, e.g. from channel 5 to 7.
    if (channel == m_Channel) return;
    stopReception();
    m_Channel = channel;
    if (startReception() < 0)
        log(LogLevel::Error, "firewire", "%016llx: reception on channel %d failed",
            static_cast<unsigned long long>(m_Unit->guid()), m_Channel);
}

// fds[0] is the bus handle's descriptor, fds[1] the wake eventfd. A time-out (ready 0) still
// reaches the presence and reset checks, so an unplug or a reset is noticed within RECEIVE_POLL_MS
// even with no bus traffic. Returning ends the thread, but m_Thread stays joinable until
// stopStreaming joins it.
void FireWireSourceFilter::receiveLoop() {
    pollfd fds[2] = {{m_Seam.getFd(m_Handle), POLLIN, 0}, {m_WakeFd, POLLIN, 0}};
    while (!m_Stop.load()) {
        // Cleared before each wait so only this wait's events are read below.
        fds[0].revents = fds[1].revents = 0;
        const int ready = m_Seam.poll(fds, 2, RECEIVE_POLL_MS);
        // The wake eventfd is never read, so once written it stays readable and every later wait
        // would also end here.
        if (m_Stop.load() || fds[1].revents != 0) return;
        if (!m_Unit->present()) {
            log(LogLevel::Info, "firewire", "%016llx: unit gone; reception ends",
                static_cast<unsigned long long>(m_Unit->guid()));
            return;
        }
        if (m_Unit->busResets() != m_BusResets) reconnect();
        // EINTR is taken as a time-out and the loop waits again.
        if (ready < 0 && errno != EINTR) {
            log(LogLevel::Error, "firewire", "waiting for the bus failed (errno %d); reception ends", errno);
            return;
        }
        if (ready > 0 && (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL))) {
            log(LogLevel::Error, "firewire", "the bus closed; reception ends");
            return;
        }
        // loopIterate reads the pending bus event and runs the DV or TS callback on this thread.
        if (ready > 0 && (fds[0].revents & POLLIN) && m_Seam.loopIterate(m_Handle) < 0) {
            log(LogLevel::Error, "firewire", "reading the bus failed; reception ends");
            return;
        }
    }
}

// The lock is held through receive, so stopStreaming's own lock waits for a sample in flight, and
// once m_Deliver is false no other sample goes out. With no connected peer nothing is sent.
void FireWireSourceFilter::deliver(const uint8_t* data, size_t length) {
    std::lock_guard deliver(m_DeliverLock);
    if (m_Deliver && m_Peer) m_Peer->receive(MediaSample(data, length));
}

// context is the filter given to dvFbInit. A negative length counts as 0, and a frame whose size
// matches no DV profile is left out like an incomplete one; 0 is returned in every case.
int FireWireSourceFilter::onDvFrame(unsigned char* data, int length, int complete, void* context) {
    auto* self = static_cast<FireWireSourceFilter*>(context);
    const auto size = static_cast<size_t>(length < 0 ? 0 : length);
    if (!complete || !fmt::DvProfileOfFrameBytes(size)) {
        // A frame with holes would pass for a whole one downstream; leaving it out shows the gap.
        const uint64_t count = ++self->m_IncompleteFrames;
        log(LogLevel::Warn, "firewire", "%016llx: DV frame with dropped packets left out (%llu so far)",
            static_cast<unsigned long long>(self->m_Unit->guid()), static_cast<unsigned long long>(count));
        return 0;
    }
    self->deliver(data, size);
    return 0;
}

int FireWireSourceFilter::onTsPackets(unsigned char* data, int length, unsigned int dropped, void* context) {
    auto* self = static_cast<FireWireSourceFilter*>(context);
    // Dropped counts are added even when the chunk itself is then left out below.
    if (dropped > 0) {
        const uint64_t count = self->m_DroppedPackets += dropped;
        log(LogLevel::Warn, "firewire", "%016llx: %u transport packets dropped (%llu so far)",
            static_cast<unsigned long long>(self->m_Unit->guid()), dropped,
            static_cast<unsigned long long>(count));
    }
    const auto size = static_cast<size_t>(length < 0 ? 0 : length);
    const size_t packets = size / TS_PACKET_SIZE;
    // Only whole packets go on: 376 bytes is two packets, while 380 has a remainder and anything
    // under 188 bytes has none, so both are left out.
    if (packets == 0 || size % TS_PACKET_SIZE != 0) return 0;
    if (!self->m_Stride) {
        self->deliver(data, size);
        return 0;
    }
    // The source packet header: the cycle time when the packets arrived.
    u_int32_t cycleTime = 0;
    u_int64_t localTime = 0;
    // One timer reading stamps every packet of the chunk, so packets delivered together carry the
    // same stamp.
    self->m_Seam.readCycleTimer(self->m_Handle, &cycleTime, &localTime);
    const uint32_t stamp = cycleTime & CYCLE_TIME_STAMP_MASK;
    // The buffer is reused across callbacks so its capacity stays allocated; it is cleared each
    // time.
    auto& out = self->m_Packets;
    out.clear();
    // Each output packet is the four stamp bytes, most significant first, then the 188 TS bytes:
    // two input packets give 384 bytes, and the stamp 0x00BCDEF1 is written 00 BC DE F1.
    for (size_t i = 0; i < packets; ++i) {
        out.push_back(static_cast<uint8_t>(stamp >> 24));
        out.push_back(static_cast<uint8_t>(stamp >> 16));
        out.push_back(static_cast<uint8_t>(stamp >> 8));
        out.push_back(static_cast<uint8_t>(stamp));
        out.insert(out.end(), data + i * TS_PACKET_SIZE, data + (i + 1) * TS_PACKET_SIZE);
    }
    self->deliver(out.data(), out.size());
    return 0;
}

}  // namespace plat::devices::firewire
