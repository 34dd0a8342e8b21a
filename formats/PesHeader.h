// PES packet header of ISO/IEC 13818-1, 2.4.3.6/2.4.3.7: stream_id, PES_packet_length, the
// time stamps and where the payload begins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "ParseStatus.h"
#include "PesStreamId.h"

namespace fmt {

constexpr size_t kPesFixedHeaderSize = 6;     // start code, stream_id, PES_packet_length
constexpr size_t kPesOptionalHeaderSize = 9;  // ... up to PES_header_data_length

struct PesHeader {
    uint8_t streamId = 0;
    uint16_t packetLength = 0;     // PES_packet_length (0: unbounded video)
    uint8_t ptsDtsFlags = 0;       // 2 bits; 0 for streams without the optional header
    uint8_t headerDataLength = 0;  // PES_header_data_length
    std::optional<uint64_t> pts;   // 33 bits
    std::optional<uint64_t> dts;   // 33 bits, only with PTS_DTS_flags '11'
    size_t payloadOffset = 0;      // from the start code's first byte
    bool mpeg1Syntax = false;      // ISO/IEC 11172-1 packet header (stuffing, STD buffer, time stamps)
};

// Reads the PES header that begins at bytes[0] (00 00 01 stream_id). The optional header is read
// for MPEG audio and video streams (stream_id 0xC0..0xEF). Invalid without the start code,
// NeedMore when the header runs past the bytes; a time stamp that does not fit
// PES_header_data_length is left out.
ParseStatus ParsePesHeader(std::span<const uint8_t> bytes, PesHeader& header);

// Reads the PES header of any stream_id as a program or transport stream carries it: the optional
// header of ISO/IEC 13818-1 for every stream_id that has one (2.4.3.7: all but program_stream_map,
// padding, private_stream_2, ECM, EMM, DSMCC, type E and the directory), or the ISO/IEC 11172-1
// packet header (up to 16 stuffing bytes, STD buffer, time stamps) when the byte after
// PES_packet_length does not begin with '10'. Statuses as ParsePesHeader.
ParseStatus ParseSystemsPesHeader(std::span<const uint8_t> bytes, PesHeader& header);

// True for a stream_id whose PES packets carry the optional header of ISO/IEC 13818-1.
bool PesHasOptionalHeader(uint8_t streamId);

// A 33-bit PTS or DTS from its 5 coded bytes, marker bits dropped.
uint64_t DecodePesTimestamp(std::span<const uint8_t, 5> coded);

}  // namespace fmt
