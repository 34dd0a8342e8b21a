// The stream parser of PES-based system streams: reads the PES header at a position of the
// reader (ISO/IEC 13818-1 2.4.3.6, ISO/IEC 11172-1 2.4.3.3) through the kit's PES header parsing.
#pragma once

#include <array>

#include "PesPacketHeader.h"
#include "StreamParser.h"

namespace UMC {

class Mpeg2PesParser : public StreamParser {
    UMC_CLASS_IDENTITY(Mpeg2PesParser, StreamParser)
protected:
    // The longest header: start code, length, '10' byte, flags, PES_header_data_length of up to
    // 255 bytes, and private stream 1's sub-stream id.
    static constexpr uint32_t kMaxPesHeader = 6 + 3 + 255 + 1;

    // The header of the PES packet at `offset` from the reader's position. UMC_ERR_NOT_ENOUGH_DATA
    // when its bytes have not all arrived (or the file ends), UMC_ERR_INVALID_STREAM when they are
    // no PES header.
    Status ReadPesHeader(int32_t offset, PesPacketHeader& header) {
        std::array<uint8_t, kMaxPesHeader> bytes{};
        if (Peek(bytes.data(), 6, offset) != UMC_OK) return UMC_ERR_NOT_ENOUGH_DATA;
        const uint32_t whole = 6u + (uint32_t(bytes[4]) << 8 | bytes[5]);
        const uint32_t length = whole < kMaxPesHeader ? whole : kMaxPesHeader;
        if (Peek(bytes.data(), length, offset) != UMC_OK) return UMC_ERR_NOT_ENOUGH_DATA;
        return ParsePesPacketHeader(std::span(bytes.data(), length), header);
    }
};

}  // namespace UMC
