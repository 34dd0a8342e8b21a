/*
 * Fills a PesPacketHeader from fmt::ParseSystemsPesHeader, turning its lengths into header and
 * payload sizes and its 90 kHz stamps into seconds.
 */
#include "PesPacketHeader.h"

#include "PesHeader.h"

namespace UMC {

Status ParsePesPacketHeader(std::span<const uint8_t> packet, PesPacketHeader& header) {
    header = PesPacketHeader{};
    fmt::PesHeader pes;
    if (fmt::ParseSystemsPesHeader(packet, pes) != fmt::ParseStatus::Ok) return UMC_ERR_INVALID_STREAM;
    const size_t packetEnd = fmt::kPesFixedHeaderSize + pes.packetLength;
    // A zero length means an unbounded packet, which skips this check.
    if (pes.packetLength != 0 && packetEnd < pes.payloadOffset) return UMC_ERR_INVALID_STREAM;
    header.streamId = pes.streamId;
    header.headerSize = pes.payloadOffset;
    header.payloadSize = pes.packetLength != 0 ? packetEnd - pes.payloadOffset : 0;
    if (pes.pts) header.pts = double(*pes.pts) / kPesClockRate;
    if (pes.dts) header.dts = double(*pes.dts) / kPesClockRate;
    if (pes.streamId == fmt::kPrivateStream1Id) {
        // The sub-stream id needs a payload byte within the given bytes and, for a bounded packet,
        // a payload at least one byte long.
        if (pes.payloadOffset >= packet.size() || (header.payloadSize == 0 && pes.packetLength != 0))
            return UMC_ERR_INVALID_STREAM;
        header.subStreamId = packet[pes.payloadOffset];
    }
    return UMC_OK;
}

}  // namespace UMC
