// The capture filter of an AV/C unit: one output pin with the unit's media types and, while
// running, a receive thread that takes the unit's isochronous stream over a plug-control (CMP)
// connection and hands it downstream: DV as whole DIF frames (a frame that lost packets is counted,
// logged and left out), MPEG-2 TS as 188-byte packets, or 192-byte ones with the IEC 61883-4 time
// stamp ahead of each when the connection's type asks for them. The thread waits on the bus with a
// time-out and a wake-up descriptor, so stop, unplug and a dead bus never hold it; the callbacks run
// on it. Stop returns once no sample is handed on and none will be.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "DvProfile.h"
#include "Filter.h"
#include "FireWireUnit.h"

#include "PlatformExport.h"

namespace plat::devices::firewire {

constexpr int RECEIVE_POLL_MS = 200;   // the receive thread looks at stop and presence this often
constexpr int BROADCAST_CHANNEL = 63;  // where units without plug registers send
constexpr size_t DV_FRAME_SIZE_525 = fmt::DvProfileFor(fmt::DvSystem::System525_60).frameBytes;
constexpr size_t DV_FRAME_SIZE_625 = fmt::DvProfileFor(fmt::DvSystem::System625_50).frameBytes;

class PLAT_DEVICES_API FireWireSourceFilter : public Filter {
public:
    FireWireSourceFilter(const FireWireSeam& seam, std::shared_ptr<FireWireUnit> unit);
    ~FireWireSourceFilter() override;

    std::vector<Pin*> pins() override { return {&m_Pin}; }
    HRESULT run() override;
    HRESULT pause() override;
    HRESULT stop() override;

    uint64_t incompleteFrames() const { return m_IncompleteFrames.load(); }
    uint64_t droppedPackets() const { return m_DroppedPackets.load(); }

private:
    class OutputPin : public Pin {
    public:
        explicit OutputPin(FireWireSourceFilter& owner)
            : Pin(owner, PinDirection::Output, u"Capture"), m_Owner(owner) {}
        std::vector<MediaType> mediaTypes() const override { return m_Owner.m_Unit->mediaTypes(); }
        HRESULT checkMediaType(const MediaType& type) const override;

    private:
        FireWireSourceFilter& m_Owner;
    };

    HRESULT startStreaming();
    // Ends the thread and the reception and breaks the connection; safe at any stage and twice.
    void stopStreaming();
    void receiveLoop();
    // After a bus reset: the plug connection again (IEC 61883-1 has the talker stop without it),
    // and the reception moved when the channel changed.
    void reconnect();
    void deliver(const uint8_t* data, size_t length);
    int startReception();
    void stopReception();
    static int onDvFrame(unsigned char* data, int length, int complete, void* context);
    static int onTsPackets(unsigned char* data, int length, unsigned int dropped, void* context);

    const FireWireSeam& m_Seam;
    std::shared_ptr<FireWireUnit> m_Unit;
    OutputPin m_Pin;

    // Serialises run, pause and stop, and guards what follows up to m_Thread; while the receive
    // thread runs, the connection's members (channel, plugs, bandwidth) are that thread's.
    std::mutex m_StateLock;
    raw1394handle_t m_Handle = nullptr;
    iec61883_dv_fb_t m_Dv = nullptr;
    iec61883_mpeg2_t m_Ts = nullptr;
    int m_Channel = -1;
    int m_OutputPlug = -1;
    int m_InputPlug = -1;
    int m_Bandwidth = 0;
    bool m_Connected = false;  // a CMP connection to break
    uint32_t m_BusResets = 0;  // the unit's count when the connection was made
    int m_WakeFd = -1;
    std::thread m_Thread;

    std::atomic<bool> m_Stop{true};
    bool m_Stride = false;           // set before the thread starts: 192-byte packets wanted
    Pin* m_Peer = nullptr;           // as m_Stride
    std::vector<uint8_t> m_Packets;  // receive thread only: packets with their time stamps
    std::mutex m_DeliverLock;        // held while a sample is handed downstream
    bool m_Deliver = false;          // guarded by m_DeliverLock
    std::atomic<uint64_t> m_IncompleteFrames{0};
    std::atomic<uint64_t> m_DroppedPackets{0};
};

}  // namespace plat::devices::firewire
