// The IEEE 1394 libraries as the provider calls them: one table of the raw1394, rom1394 and
// iec61883 functions it uses (and poll, so that every wait goes through the table too). The
// production table holds the libraries' own functions; tests fill one with a scripted bus.
#pragma once

#include <poll.h>

#include <libavc1394/rom1394.h>
#include <libiec61883/iec61883.h>
#include <libraw1394/raw1394.h>

#include "PlatformExport.h"

namespace plat::devices::firewire {

struct FireWireSeam {
    // raw1394: handles, ports, nodes, the event loop and bus resets.
    raw1394handle_t (*newHandle)();
    void (*destroyHandle)(raw1394handle_t handle);
    int (*getPortInfo)(raw1394handle_t handle, raw1394_portinfo* info, int maxPorts);
    int (*setPort)(raw1394handle_t handle, int port);
    int (*getNodeCount)(raw1394handle_t handle);
    nodeid_t (*getLocalId)(raw1394handle_t handle);
    int (*getFd)(raw1394handle_t handle);
    int (*loopIterate)(raw1394handle_t handle);
    bus_reset_handler_t (*setBusResetHandler)(raw1394handle_t handle, bus_reset_handler_t handler);
    void (*updateGeneration)(raw1394handle_t handle, unsigned int generation);
    void (*setUserdata)(raw1394handle_t handle, void* data);
    void* (*getUserdata)(raw1394handle_t handle);
    int (*readCycleTimer)(raw1394handle_t handle, u_int32_t* cycleTimer, u_int64_t* localTime);
    // raw1394: the Function Control Protocol registers that carry AV/C frames.
    int (*startFcpListen)(raw1394handle_t handle);
    int (*stopFcpListen)(raw1394handle_t handle);
    fcp_handler_t (*setFcpHandler)(raw1394handle_t handle, fcp_handler_t handler);
    int (*write)(raw1394handle_t handle, nodeid_t node, nodeaddr_t address, size_t length, quadlet_t* data);

    // rom1394: the node's configuration ROM.
    octlet_t (*romGuid)(raw1394handle_t handle, nodeid_t node);
    int (*romDirectory)(raw1394handle_t handle, nodeid_t node, rom1394_directory* directory);
    rom1394_node_types (*romNodeType)(rom1394_directory* directory);
    void (*romFreeDirectory)(rom1394_directory* directory);

    // iec61883: DV reception in whole frames, MPEG-2 TS reception, and the plug-control connection.
    iec61883_dv_fb_t (*dvFbInit)(raw1394handle_t handle, iec61883_dv_fb_recv_t receive, void* context);
    int (*dvFbStart)(iec61883_dv_fb_t dv, int channel);
    void (*dvFbStop)(iec61883_dv_fb_t dv);
    void (*dvFbClose)(iec61883_dv_fb_t dv);
    iec61883_mpeg2_t (*mpeg2RecvInit)(raw1394handle_t handle, iec61883_mpeg2_recv_t receive, void* context);
    int (*mpeg2RecvStart)(iec61883_mpeg2_t mpeg2, int channel);
    void (*mpeg2RecvStop)(iec61883_mpeg2_t mpeg2);
    void (*mpeg2Close)(iec61883_mpeg2_t mpeg2);
    int (*cmpConnect)(raw1394handle_t handle, nodeid_t output, int* oplug, nodeid_t input, int* iplug,
                      int* bandwidth);
    int (*cmpReconnect)(raw1394handle_t handle, nodeid_t output, int* oplug, nodeid_t input, int* iplug,
                        int* bandwidth, int channel);
    int (*cmpDisconnect)(raw1394handle_t handle, nodeid_t output, int oplug, nodeid_t input, int iplug,
                         unsigned int channel, unsigned int bandwidth);

    int (*poll)(pollfd* fds, nfds_t count, int timeoutMs);
};

// The table of the installed libraries.
PLAT_DEVICES_API const FireWireSeam& libraryFireWireSeam();

// Node ids on the local bus carry the local bus id in their upper ten bits.
constexpr nodeid_t LOCAL_BUS = 0xFFC0;
constexpr nodeid_t nodeOnLocalBus(int node) { return static_cast<nodeid_t>(LOCAL_BUS | (node & 0x3F)); }

}  // namespace plat::devices::firewire
