// Transport packet header of ISO/IEC 13818-1, 2.4.3.2.
#include "TsPacket.h"

#include "ByteReader.h"

namespace capture {

TsPacket ParseTsPacket(std::span<const uint8_t> packet) {
    TsPacket p;
    p.bytes = packet;
    if (packet.size() != kTsPacketSize) return p;
    fmt::ByteReader r(packet);
    p.sync = r.u8() == kTsSyncByte;
    const uint16_t flagsAndPid = r.u16be();
    p.payloadUnitStart = (flagsAndPid & 0x4000) != 0;
    p.pid = flagsAndPid & 0x1FFF;
    p.adaptationControl = r.u8() & 0x30;
    if (p.adaptationControl == TS_AFC_ADAPTATION_ONLY || p.adaptationControl == TS_AFC_ADAPTATION_PAYLOAD)
        p.adaptationFieldLength = r.u8();
    if (p.adaptationControl == TS_AFC_ADAPTATION_ONLY) return p;
    if (p.adaptationControl == TS_AFC_ADAPTATION_PAYLOAD) {
        // adaptation_field_length counts the bytes after itself; up to 255 can be coded.
        if (!r.skip(p.adaptationFieldLength)) return p;
    }
    p.payload = r.rest();
    return p;
}

}  // namespace capture
