// The production table of the IEEE 1394 libraries.
#include "FireWireSeam.h"

namespace plat::devices::firewire {

// Every caller gets the same table: the function-local static is built once, on the first call,
// with the thread-safe initialisation C++ guarantees, and lives until the program exits.
const FireWireSeam& libraryFireWireSeam() {
    // Aggregate initialisation binds by position, so these entries must follow FireWireSeam's
    // member order exactly; a member added to the struct needs its function added at the same
    // place here, and a missing trailing entry would be left null.
    static const FireWireSeam seam{
        raw1394_new_handle,
        raw1394_destroy_handle,
        raw1394_get_port_info,
        raw1394_set_port,
        raw1394_get_nodecount,
        raw1394_get_local_id,
        raw1394_get_fd,
        raw1394_loop_iterate,
        raw1394_set_bus_reset_handler,
        raw1394_update_generation,
        raw1394_set_userdata,
        raw1394_get_userdata,
        raw1394_read_cycle_timer,
        raw1394_start_fcp_listen,
        raw1394_stop_fcp_listen,
        raw1394_set_fcp_handler,
        raw1394_write,
        rom1394_get_guid,
        rom1394_get_directory,
        rom1394_get_node_type,
        rom1394_free_directory,
        iec61883_dv_fb_init,
        iec61883_dv_fb_start,
        iec61883_dv_fb_stop,
        iec61883_dv_fb_close,
        iec61883_mpeg2_recv_init,
        iec61883_mpeg2_recv_start,
        iec61883_mpeg2_recv_stop,
        iec61883_mpeg2_close,
        iec61883_cmp_connect,
        iec61883_cmp_reconnect,
        iec61883_cmp_disconnect,
        ::poll,
    };
    return seam;
}

}  // namespace plat::devices::firewire
