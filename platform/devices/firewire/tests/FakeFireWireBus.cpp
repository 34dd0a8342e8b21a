// The scripted IEEE 1394 bus (see FakeFireWireBus.h).
#include "FakeFireWireBus.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <libraw1394/csr.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <utility>

namespace fakefw {

using plat::devices::firewire::FireWireSeam;

// EFD_SEMAPHORE makes each read take one from the count, so each write by queue matches one event
// popped by loopIterate.
struct FakeFireWireBus::Handle {
    int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK | EFD_SEMAPHORE);
    int port = -1;
    void* userdata = nullptr;
    fcp_handler_t fcp = nullptr;
    bus_reset_handler_t reset = nullptr;
    bool listening = false;
    unsigned generation = 0;
    std::deque<std::function<void(raw1394handle_t)>> events;
};

// The init function sets exactly one of dv and ts; start and stop toggle running, and only running
// receptions are fed frames or packets.
struct FakeFireWireBus::Reception {
    Handle* handle = nullptr;
    iec61883_dv_fb_recv_t dv = nullptr;
    iec61883_mpeg2_recv_t ts = nullptr;
    void* context = nullptr;
    bool running = false;
};

namespace {

// Reached by every seam function through bus(); set by the constructor and cleared by the
// destructor, so those functions need a live bus.
FakeFireWireBus* g_Bus = nullptr;
using Handle = FakeFireWireBus::Handle;
using Reception = FakeFireWireBus::Reception;

Handle* handleOf(raw1394handle_t h) { return reinterpret_cast<Handle*>(h); }
raw1394handle_t rawOf(Handle* h) { return reinterpret_cast<raw1394handle_t>(h); }
FakeFireWireBus& bus() { return FakeFireWireBus::current(); }

constexpr uint8_t SIGNAL_FORMAT = 0x18;

// The low six bits are the physical id, as in nodeOnLocalBus: 0xFFC2 gives index 2 into m_Nodes.
int nodeIndex(nodeid_t node) { return node & 0x3F; }

// Returns null while setUnavailable(true) holds. Each handle is listed so busReset can reach it
// and openHandles can count it.
raw1394handle_t newHandle() {
    std::lock_guard lock(bus().m_Lock);
    if (bus().m_Unavailable) return nullptr;
    auto* h = new Handle;
    bus().m_Handles.push_back(h);
    return rawOf(h);
}

void destroyHandle(raw1394handle_t raw) {
    std::lock_guard lock(bus().m_Lock);
    Handle* h = handleOf(raw);
    std::erase(bus().m_Handles, h);
    ::close(h->fd);
    delete h;
}

// Reports one port, whose node count is the fake nodes plus the local one; returns 1 even when
// maxPorts is 0.
int getPortInfo(raw1394handle_t, raw1394_portinfo* info, int maxPorts) {
    if (maxPorts > 0) {
        std::lock_guard lock(bus().m_Lock);
        info[0].nodes = static_cast<int>(bus().m_Nodes.size()) + 1;
        std::strcpy(info[0].name, "fake");
    }
    return 1;
}

// Only port 0 exists. The handle takes the current generation, so its writes succeed until the
// next reset.
int setPort(raw1394handle_t h, int port) {
    if (port != 0) return -1;
    std::lock_guard lock(bus().m_Lock);
    handleOf(h)->port = port;
    handleOf(h)->generation = bus().m_Generation;
    return 0;
}

int getNodeCount(raw1394handle_t) {
    std::lock_guard lock(bus().m_Lock);
    return static_cast<int>(bus().m_Nodes.size()) + 1;
}

// The local node takes the id after the last fake node: with two nodes, 0xFFC2.
nodeid_t getLocalId(raw1394handle_t) {
    std::lock_guard lock(bus().m_Lock);
    return plat::devices::firewire::nodeOnLocalBus(static_cast<int>(bus().m_Nodes.size()));
}

int getFd(raw1394handle_t h) { return handleOf(h)->fd; }

// The event is moved out under the lock and run after it is released, so a callback that calls
// back into the bus, such as write or readCycleTimer, can take the lock again.
int loopIterate(raw1394handle_t raw) {
    std::function<void(raw1394handle_t)> event;
    {
        std::lock_guard lock(bus().m_Lock);
        Handle* h = handleOf(raw);
        uint64_t count = 0;
        // With a zero count the non-blocking read fails, and 0 is returned without running
        // anything.
        if (::read(h->fd, &count, sizeof count) != sizeof count || h->events.empty()) return 0;
        event = std::move(h->events.front());
        h->events.pop_front();
    }
    event(raw);  // the callbacks run without the bus's lock, as the library runs them
    return 0;
}

bus_reset_handler_t setBusResetHandler(raw1394handle_t h, bus_reset_handler_t handler) {
    std::lock_guard lock(bus().m_Lock);
    return std::exchange(handleOf(h)->reset, handler);
}

void updateGeneration(raw1394handle_t h, unsigned generation) {
    std::lock_guard lock(bus().m_Lock);
    handleOf(h)->generation = generation;
}

void setUserdata(raw1394handle_t h, void* data) { handleOf(h)->userdata = data; }
void* getUserdata(raw1394handle_t h) { return handleOf(h)->userdata; }

// localTime is always 0; the cycle time is the one setCycleTime stored.
int readCycleTimer(raw1394handle_t, u_int32_t* cycleTime, u_int64_t* localTime) {
    std::lock_guard lock(bus().m_Lock);
    *cycleTime = bus().m_CycleTime;
    *localTime = 0;
    return 0;
}

int startFcpListen(raw1394handle_t h) {
    std::lock_guard lock(bus().m_Lock);
    handleOf(h)->listening = true;
    return 0;
}

int stopFcpListen(raw1394handle_t h) {
    std::lock_guard lock(bus().m_Lock);
    handleOf(h)->listening = false;
    return 0;
}

fcp_handler_t setFcpHandler(raw1394handle_t h, fcp_handler_t handler) {
    std::lock_guard lock(bus().m_Lock);
    return std::exchange(handleOf(h)->fcp, handler);
}

// A signal-format command of at least eight bytes is answered with code 0x0C and the node's
// signalFmt and signalFdf in bytes 4 and 5; any other command gets code 0x08. Both answers keep
// the command's other bytes.
std::vector<Frame> defaultAnswer(const FakeNode& node, const Frame& command) {
    if (command[2] == SIGNAL_FORMAT && command.size() >= 8) {
        Frame answer = respond(command, 0x0C);
        answer[4] = node.signalFmt;
        answer[5] = node.signalFdf;
        return {answer};
    }
    return {respond(command, 0x08)};
}

// A write is accepted only when it goes to the FCP command register, in whole quadlets, to a
// present node, from a handle at the current generation; any other sets errno to EAGAIN and
// returns -1, so a handle not yet updated after a reset fails. Accepted commands are recorded, and
// each answer is queued as an event on the writing handle.
int write(raw1394handle_t raw, nodeid_t node, nodeaddr_t address, size_t length, quadlet_t* data) {
    std::lock_guard lock(bus().m_Lock);
    Handle* h = handleOf(raw);
    const size_t index = static_cast<size_t>(nodeIndex(node));
    if (address != CSR_REGISTER_BASE + CSR_FCP_COMMAND || length % 4 != 0 || index >= bus().m_Nodes.size() ||
        h->generation != bus().m_Generation) {
        errno = EAGAIN;
        return -1;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    Frame command(bytes, bytes + length);
    bus().m_Commands.push_back(command);
    const FakeNode& unit = bus().m_Nodes[index];
    // A node's own answer function replaces the default and may return any number of frames, none
    // included.
    const std::vector<Frame> answers = unit.answer ? unit.answer(command) : defaultAnswer(unit, command);
    for (const Frame& answer : answers) {
        bus().queue(h, [node, answer = Frame(answer)](raw1394handle_t handle) mutable {
            fcp_handler_t fcp = handleOf(handle)->fcp;
            // The handler and listening flag are read when the event runs, not when it was queued;
            // 1 marks the frame as a response.
            if (fcp && handleOf(handle)->listening) fcp(handle, node, 1, answer.size(), answer.data());
        });
    }
    return 0;
}

// A node not on the bus gives GUID 0.
octlet_t romGuid(raw1394handle_t, nodeid_t node) {
    std::lock_guard lock(bus().m_Lock);
    const size_t index = static_cast<size_t>(nodeIndex(node));
    return index < bus().m_Nodes.size() ? bus().m_Nodes[index].guid : 0;
}

constexpr quadlet_t AVC_UNIT_SPEC_ID = 0x00A02D;

// The label is copied with strdup so romFreeDirectory can free it; an empty label becomes null. A
// node that is not AV/C gets a spec id that romNodeType reads as SBP-2.
int romDirectory(raw1394handle_t, nodeid_t node, rom1394_directory* directory) {
    std::lock_guard lock(bus().m_Lock);
    const size_t index = static_cast<size_t>(nodeIndex(node));
    if (index >= bus().m_Nodes.size()) return -1;
    const FakeNode& n = bus().m_Nodes[index];
    *directory = {};
    directory->vendor_id = n.vendorId;
    directory->model_id = n.modelId;
    directory->unit_spec_id = n.avc ? AVC_UNIT_SPEC_ID : 0x609E;
    directory->label = n.label.empty() ? nullptr : strdup(n.label.c_str());
    return 0;
}

rom1394_node_types romNodeType(rom1394_directory* directory) {
    return directory->unit_spec_id == AVC_UNIT_SPEC_ID ? ROM1394_NODE_TYPE_AVC : ROM1394_NODE_TYPE_SBP2;
}

void romFreeDirectory(rom1394_directory* directory) {
    std::free(directory->label);
    directory->label = nullptr;
}

// Receptions are listed so sendDvFrame, sendTsPackets and runningReceptions can find them; each
// stays tied to the handle it was made on, whose queue its events go to.
Reception* newReception(raw1394handle_t h, void* context) {
    std::lock_guard lock(bus().m_Lock);
    auto* r = new Reception;
    r->handle = handleOf(h);
    r->context = context;
    bus().m_Receptions.push_back(r);
    return r;
}

void closeReception(Reception* r) {
    std::lock_guard lock(bus().m_Lock);
    std::erase(bus().m_Receptions, r);
    delete r;
}

int startReception(Reception* r) {
    std::lock_guard lock(bus().m_Lock);
    r->running = true;
    return 0;
}

void stopReception(Reception* r) {
    std::lock_guard lock(bus().m_Lock);
    r->running = false;
}

iec61883_dv_fb_t dvFbInit(raw1394handle_t h, iec61883_dv_fb_recv_t receive, void* context) {
    Reception* r = newReception(h, context);
    r->dv = receive;
    return reinterpret_cast<iec61883_dv_fb_t>(r);
}
// The channel is ignored: a started reception gets whatever is sent.
int dvFbStart(iec61883_dv_fb_t dv, int) { return startReception(reinterpret_cast<Reception*>(dv)); }
void dvFbStop(iec61883_dv_fb_t dv) { stopReception(reinterpret_cast<Reception*>(dv)); }
void dvFbClose(iec61883_dv_fb_t dv) { closeReception(reinterpret_cast<Reception*>(dv)); }

iec61883_mpeg2_t mpeg2RecvInit(raw1394handle_t h, iec61883_mpeg2_recv_t receive, void* context) {
    Reception* r = newReception(h, context);
    r->ts = receive;
    return reinterpret_cast<iec61883_mpeg2_t>(r);
}
int mpeg2RecvStart(iec61883_mpeg2_t ts, int) { return startReception(reinterpret_cast<Reception*>(ts)); }
void mpeg2RecvStop(iec61883_mpeg2_t ts) { stopReception(reinterpret_cast<Reception*>(ts)); }
void mpeg2Close(iec61883_mpeg2_t ts) { closeReception(reinterpret_cast<Reception*>(ts)); }

// Any present node connects with plugs 0, bandwidth 100 and channel 5, and the connection is
// counted; an absent node gives -1, which sends the filter to the broadcast channel.
int cmpConnect(raw1394handle_t, nodeid_t output, int* oplug, nodeid_t, int* iplug, int* bandwidth) {
    std::lock_guard lock(bus().m_Lock);
    if (static_cast<size_t>(nodeIndex(output)) >= bus().m_Nodes.size()) return -1;
    ++bus().m_Connections;
    *oplug = 0;
    *iplug = 0;
    *bandwidth = 100;
    return 5;
}

// Keeps the caller's channel, records the node and wakes waitReconnections.
int cmpReconnect(raw1394handle_t, nodeid_t output, int* oplug, nodeid_t, int* iplug, int* bandwidth,
                 int channel) {
    std::lock_guard lock(bus().m_Lock);
    if (static_cast<size_t>(nodeIndex(output)) >= bus().m_Nodes.size()) return -1;
    bus().m_Reconnections.push_back(output);
    bus().m_Changed.notify_all();
    *oplug = 0;
    *iplug = 0;
    *bandwidth = 100;
    return channel;
}

// Counts every call, whatever the node.
int cmpDisconnect(raw1394handle_t, nodeid_t, int, nodeid_t, int, unsigned, unsigned) {
    std::lock_guard lock(bus().m_Lock);
    ++bus().m_Disconnections;
    return 0;
}

// A zero-time poll first: anything ready returns at once. A single-descriptor wait on a listening
// handle with nothing ready is taken as an FCP answer that will not come, so its time-out is added
// to m_SimulatedWaitMs and 0 returned without sleeping; other waits, such as the filter's
// two-descriptor one, really wait.
int fakePoll(pollfd* fds, nfds_t count, int timeoutMs) {
    const int ready = ::poll(fds, count, 0);
    if (ready != 0) return ready;
    if (count == 1) {
        std::lock_guard lock(bus().m_Lock);
        for (Handle* h : bus().m_Handles) {
            if (h->fd == fds[0].fd && h->listening) {
                // An FCP answer that is not coming: the wait runs out at once, counted.
                bus().m_SimulatedWaitMs += timeoutMs;
                return 0;
            }
        }
    }
    return ::poll(fds, count, timeoutMs);
}

}  // namespace

Frame respond(const Frame& command, uint8_t code) {
    Frame answer = command;
    answer[0] = code;
    return answer;
}

FakeFireWireBus::FakeFireWireBus()
    : m_Seam{newHandle,
             destroyHandle,
             getPortInfo,
             setPort,
             getNodeCount,
             getLocalId,
             getFd,
             loopIterate,
             setBusResetHandler,
             updateGeneration,
             setUserdata,
             getUserdata,
             readCycleTimer,
             startFcpListen,
             stopFcpListen,
             setFcpHandler,
             write,
             romGuid,
             romDirectory,
             romNodeType,
             romFreeDirectory,
             dvFbInit,
             dvFbStart,
             dvFbStop,
             dvFbClose,
             mpeg2RecvInit,
             mpeg2RecvStart,
             mpeg2RecvStop,
             mpeg2Close,
             cmpConnect,
             cmpReconnect,
             cmpDisconnect,
             fakePoll} {
    // Only one bus may exist, because the seam's plain function pointers reach it through g_Bus.
    if (g_Bus) throw std::logic_error("one fake bus at a time");
    g_Bus = this;
}

FakeFireWireBus::~FakeFireWireBus() { g_Bus = nullptr; }

FakeFireWireBus& FakeFireWireBus::current() { return *g_Bus; }

// The caller holds m_Lock. The event is pushed before the count is raised, so a reader woken by
// the count finds it.
void FakeFireWireBus::queue(Handle* handle, std::function<void(raw1394handle_t)> event) {
    handle->events.push_back(std::move(event));
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(handle->fd, &one, sizeof one);
}

// Called with m_Lock held, by plug and unplug. Raising the generation makes writes from handles
// not yet updated fail; each handle gets an event that calls its reset handler or, with none set,
// takes the new generation itself.
void FakeFireWireBus::busReset() {
    const unsigned generation = ++m_Generation;
    for (Handle* each : m_Handles) {
        queue(each, [generation](raw1394handle_t handle) {
            Handle* h = handleOf(handle);
            if (h->reset) {
                h->reset(handle, generation);
            } else {
                // The event runs from loopIterate after the lock is released, so taking it here
                // does not deadlock.
                std::lock_guard lock(bus().m_Lock);
                h->generation = generation;  // the library's own handler
            }
        });
    }
}

// Each plug and unplug resets the bus; after an unplug the later nodes move down one index.
void FakeFireWireBus::plug(FakeNode node) {
    std::lock_guard lock(m_Lock);
    m_Nodes.push_back(std::move(node));
    busReset();
}

void FakeFireWireBus::unplug(uint64_t guid) {
    std::lock_guard lock(m_Lock);
    std::erase_if(m_Nodes, [&](const FakeNode& n) { return n.guid == guid; });
    busReset();
}

void FakeFireWireBus::setUnavailable(bool unavailable) {
    std::lock_guard lock(m_Lock);
    m_Unavailable = unavailable;
}

// Only receptions running at the time of the call get the frame; each event holds its own copy,
// and complete is passed as 1 or 0.
void FakeFireWireBus::sendDvFrame(const Frame& frame, bool complete) {
    std::lock_guard lock(m_Lock);
    for (Reception* r : m_Receptions) {
        if (!r->running || !r->dv) continue;
        queue(r->handle, [r, frame = Frame(frame), complete](raw1394handle_t) mutable {
            r->dv(frame.data(), static_cast<int>(frame.size()), complete ? 1 : 0, r->context);
        });
    }
}

// As sendDvFrame, for TS receptions; the dropped count is passed on as given.
void FakeFireWireBus::sendTsPackets(const Frame& packets, unsigned dropped) {
    std::lock_guard lock(m_Lock);
    for (Reception* r : m_Receptions) {
        if (!r->running || !r->ts) continue;
        queue(r->handle, [r, packets = Frame(packets), dropped](raw1394handle_t) mutable {
            r->ts(packets.data(), static_cast<int>(packets.size()), dropped, r->context);
        });
    }
}

void FakeFireWireBus::setCycleTime(uint32_t cycleTime) {
    std::lock_guard lock(m_Lock);
    m_CycleTime = cycleTime;
}

std::vector<Frame> FakeFireWireBus::commands() const {
    std::lock_guard lock(m_Lock);
    return m_Commands;
}

int FakeFireWireBus::simulatedWaitMs() const {
    std::lock_guard lock(m_Lock);
    return m_SimulatedWaitMs;
}

int FakeFireWireBus::connections() const {
    std::lock_guard lock(m_Lock);
    return m_Connections;
}

int FakeFireWireBus::disconnections() const {
    std::lock_guard lock(m_Lock);
    return m_Disconnections;
}

std::vector<nodeid_t> FakeFireWireBus::reconnections() const {
    std::lock_guard lock(m_Lock);
    return m_Reconnections;
}

// Waits up to 20 seconds for at least n reconnections, woken by cmpReconnect; false when time runs
// out.
bool FakeFireWireBus::waitReconnections(size_t n) const {
    std::unique_lock lock(m_Lock);
    return m_Changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_Reconnections.size() >= n; });
}

int FakeFireWireBus::runningReceptions() const {
    std::lock_guard lock(m_Lock);
    int n = 0;
    for (Reception* r : m_Receptions) n += r->running ? 1 : 0;
    return n;
}

int FakeFireWireBus::openHandles() const {
    std::lock_guard lock(m_Lock);
    return static_cast<int>(m_Handles.size());
}

}  // namespace fakefw
