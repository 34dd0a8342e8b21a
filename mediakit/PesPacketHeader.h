// The kit's PES header parsing for the stream parsers of the demuxer (ISO/IEC 13818-1 2.4.3.6,
// ISO/IEC 11172-1 2.4.3.3 for MPEG-1 system streams): time stamps in seconds, where the payload
// begins, how long it is and, for private stream 1, the sub-stream id. The header must lie wholly
// in the bytes given (one transport packet's payload, or one program-stream packet).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "UmcStatus.h"

namespace UMC {

constexpr double kPesClockRate = 90000.0;  // PTS and DTS ticks per second

struct PesPacketHeader {
    int32_t streamId = 0;
    int32_t subStreamId = -1;  // private stream 1: the first payload byte; else -1
    size_t headerSize = 0;     // bytes from the start code's first byte to the payload
    size_t payloadSize = 0;    // from PES_packet_length; 0 when the packet is unbounded (video)
    double pts = -1.0;         // seconds, -1 none
    double dts = -1.0;         // seconds, -1 none (a PES with a PTS only: none)
};

// UMC_ERR_INVALID_STREAM when the bytes hold no PES start code, when the header (or the sub-stream
// id) runs past them, or when PES_packet_length ends inside the header.
Status ParsePesPacketHeader(std::span<const uint8_t> packet, PesPacketHeader& header);

}  // namespace UMC
