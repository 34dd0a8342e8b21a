// PES header of ISO/IEC 13818-1, 2.4.3.6.
#include "PesHeader.h"

#include "ByteReader.h"

namespace fmt {

namespace {
constexpr size_t kTimestampSize = 5;
constexpr uint8_t kPtsOnly = 2;
constexpr uint8_t kPtsAndDts = 3;
}  // namespace

uint64_t DecodePesTimestamp(std::span<const uint8_t, 5> c) {
    // The 33 bits are spread over five bytes, with a marker bit closing bytes 0, 2 and 4 that the
    // shifts drop. Bytes 21 00 07 D8 61 give 98304 + 27648 + 48 = 126000, which is 1.4 s at 90
    // kHz.
    return uint64_t((c[0] >> 1) & 0x07) << 30 | uint64_t(c[1]) << 22 | uint64_t(c[2] >> 1) << 15 |
           uint64_t(c[3]) << 7 | uint64_t(c[4] >> 1);
}

namespace {

// PES_header_data_length and what it holds, from the flags byte on (the reader stands after the
// '10' byte).
ParseStatus ParseOptionalHeader(ByteReader& r, PesHeader& h) {
    h.ptsDtsFlags = r.u8() >> 6;
    h.headerDataLength = r.u8();
    if (r.failed()) return ParseStatus::NeedMore;
    // The payload begins after the fixed optional part and the header data, whatever that data
    // holds.
    h.payloadOffset = kPesOptionalHeaderSize + h.headerDataLength;
    ByteReader data = r.sub(h.headerDataLength);
    // The whole header data must be present, not just the timestamps, for Ok.
    if (r.failed()) return ParseStatus::NeedMore;
    if (h.ptsDtsFlags == kPtsOnly || h.ptsDtsFlags == kPtsAndDts) {
        // Timestamps are read from the header data only. A header_data_length too short for what
        // the flags name leaves them at their defaults and still returns Ok.
        auto pts = data.take(kTimestampSize);
        if (data.ok()) h.pts = DecodePesTimestamp(pts.first<kTimestampSize>());
    }
    if (h.ptsDtsFlags == kPtsAndDts) {
        auto dts = data.take(kTimestampSize);
        if (data.ok()) h.dts = DecodePesTimestamp(dts.first<kTimestampSize>());
    }
    return ParseStatus::Ok;
}

constexpr uint8_t kMpeg1StuffingByte = 0xFF;
constexpr size_t kMpeg1MaxStuffing = 16;
constexpr uint8_t kMpeg1StdBufferMask = 0xC0, kMpeg1StdBuffer = 0x40;
constexpr uint8_t kMpeg1TimeMask = 0xF0, kMpeg1PtsOnly = 0x20, kMpeg1PtsAndDts = 0x30;
constexpr uint8_t kMpeg1NoTimes = 0x0F;

// ISO/IEC 11172-1, 2.4.3.3: the fields between PES_packet_length and the packet data.
ParseStatus ParseMpeg1Header(ByteReader& r, PesHeader& h) {
    h.mpeg1Syntax = true;
    const size_t start = r.position();
    size_t stuffing = 0;
    // At most 17 0xFF bytes are consumed; a 17th marks more stuffing than allowed.
    while (r.has(1) && r.peek(r.position()) == kMpeg1StuffingByte && stuffing <= kMpeg1MaxStuffing) {
        r.u8();
        ++stuffing;
    }
    if (stuffing > kMpeg1MaxStuffing) return ParseStatus::Invalid;
    uint8_t next = r.peek(r.position());
    if (r.failed()) return ParseStatus::NeedMore;
    // A '01' prefix opens the two bytes of STD_buffer_scale and STD_buffer_size.
    if ((next & kMpeg1StdBufferMask) == kMpeg1StdBuffer) {
        r.skip(2);  // '01', STD_buffer_scale, STD_buffer_size
        next = r.peek(r.position());
        if (r.failed()) return ParseStatus::NeedMore;
    }
    if ((next & kMpeg1TimeMask) == kMpeg1PtsOnly || (next & kMpeg1TimeMask) == kMpeg1PtsAndDts) {
        // The flags are mapped onto the MPEG-2 PTS_DTS_flags values, so callers see one encoding
        // for both syntaxes.
        h.ptsDtsFlags = (next & kMpeg1TimeMask) == kMpeg1PtsAndDts ? kPtsAndDts : kPtsOnly;
        auto pts = r.take(kTimestampSize);
        if (r.failed()) return ParseStatus::NeedMore;
        h.pts = DecodePesTimestamp(pts.first<kTimestampSize>());
        if (h.ptsDtsFlags == kPtsAndDts) {
            auto dts = r.take(kTimestampSize);
            if (r.failed()) return ParseStatus::NeedMore;
            h.dts = DecodePesTimestamp(dts.first<kTimestampSize>());
        }
    } else if (next == kMpeg1NoTimes) {
        r.u8();
    } else {
        return ParseStatus::Invalid;
    }
    // start lies after PES_packet_length, so the offset counts the fixed header plus every byte
    // consumed since.
    h.payloadOffset = kPesFixedHeaderSize + (r.position() - start);
    return ParseStatus::Ok;
}

// Start code prefix, stream_id and PES_packet_length.
ParseStatus ParseFixedHeader(ByteReader& r, PesHeader& h) {
    h = PesHeader{};
    const uint32_t startCodePrefix = r.u24be();
    if (r.failed()) return ParseStatus::NeedMore;
    if (startCodePrefix != 0x000001) return ParseStatus::Invalid;
    h.streamId = r.u8();
    h.packetLength = r.u16be();
    if (r.failed()) return ParseStatus::NeedMore;
    // This is the offset for packets that carry no optional header.
    h.payloadOffset = kPesFixedHeaderSize;
    return ParseStatus::Ok;
}

constexpr uint8_t kMpeg2MarkerMask = 0xC0, kMpeg2Marker = 0x80;

}  // namespace

bool PesHasOptionalHeader(uint8_t streamId) {
    // Table 2-18's stream_ids without the optional header: program_stream_map, padding,
    // private_stream_2, ECM, EMM, DSMCC, ITU-T H.222.1 type E and the program stream directory.
    constexpr uint8_t kWithout[] = {
        kProgramStreamMapId, kPaddingStreamId, kPrivateStream2Id, 0xF0, 0xF1, 0xF2, 0xF8, 0xFF};
    for (uint8_t id : kWithout)
        if (id == streamId) return false;
    // Besides the listed ids, any id below kPrivateStream1Id also has none.
    return streamId >= kPrivateStream1Id;
}

ParseStatus ParsePesHeader(std::span<const uint8_t> bytes, PesHeader& h) {
    ByteReader r(bytes);
    if (ParseStatus s = ParseFixedHeader(r, h); s != ParseStatus::Ok) return s;
    // Only MPEG audio and video ids take the optional header here, read as MPEG-2 syntax.
    // ParseSystemsPesHeader accepts every id that has one, and the MPEG-1 form too.
    if (!IsMpegAudioOrVideoStreamId(h.streamId)) return ParseStatus::Ok;
    r.u8();  // '10', scrambling, priority, alignment, copyright, original
    return ParseOptionalHeader(r, h);
}

ParseStatus ParseSystemsPesHeader(std::span<const uint8_t> bytes, PesHeader& h) {
    ByteReader r(bytes);
    if (ParseStatus s = ParseFixedHeader(r, h); s != ParseStatus::Ok) return s;
    if (!PesHasOptionalHeader(h.streamId)) return ParseStatus::Ok;
    const uint8_t first = r.peek(r.position());
    if (r.failed()) return ParseStatus::NeedMore;
    // Without the '10' prefix, the bytes are taken as ISO/IEC 11172-1 syntax.
    if ((first & kMpeg2MarkerMask) != kMpeg2Marker) return ParseMpeg1Header(r, h);
    r.u8();  // '10', scrambling, priority, alignment, copyright, original
    return ParseOptionalHeader(r, h);
}

}  // namespace fmt
