// The demuxer's detection of the system type: which parser the bytes at the reader's position need.
#include <vector>

#include "ByteReader.h"
#include "Demuxer.h"
#include "TsPacket.h"

namespace UMC {

namespace {

uint32_t BigEndian32(std::span<const uint8_t> b) { return fmt::ByteReader(b).u32be(); }

bool PeekByteIs(DataReader* reader, int32_t offset, uint8_t value) {
    uint8_t byte = 0;
    uint32_t length = 1;
    return reader->PeekData(&byte, &length, offset) == UMC_OK && length == 1 && byte == value;
}

constexpr uint32_t kMpeg4ProbeBytes = 0x8000;
constexpr int32_t kScanBytes = 3072;

bool IsPackCode(uint32_t code) { return code == 0x1BA || (code >= 0x1BC && code <= 0x1BF); }

bool PeekWord(DataReader* reader, int32_t offset, uint32_t& word) {
    uint8_t b[4] = {};
    uint32_t length = 4;
    if (reader->PeekData(b, &length, offset) != UMC_OK || length != 4) return false;
    word = BigEndian32(b);
    return true;
}

bool IsStartCode(uint32_t code) { return code >= 0x100 && code <= 0x1FF; }

// MPEG-4 video shows a video object layer (0x120-0x12F) or a VOP (0x1B6) start code early on.
bool LooksLikeMpeg4(DataReader* reader) {
    std::vector<uint8_t> bytes(kMpeg4ProbeBytes);
    uint32_t length = kMpeg4ProbeBytes;
    const Status status = reader->PeekData(bytes.data(), &length, 0);
    if (status != UMC_OK && status != UMC_ERR_END_OF_STREAM) return false;
    for (uint32_t i = 0; i + 4 <= length; ++i) {
        const uint32_t code = BigEndian32(std::span<const uint8_t>(bytes).subspan(i, 4));
        if ((code >= 0x120 && code <= 0x12F) || code == 0x1B6) return true;
    }
    return false;
}

// An ID3v2 tag before MPEG audio: the reader moves past it (header and body).
bool SkipId3Tag(DataReader* reader) {
    uint8_t header[10] = {};
    uint32_t length = sizeof(header);
    if (reader->ReadData(header, &length) != UMC_OK || length != sizeof(header)) return false;
    const uint32_t body = uint32_t(header[6] & 0x7F) << 21 | uint32_t(header[7] & 0x7F) << 14 |
                          uint32_t(header[8] & 0x7F) << 7 | (header[9] & 0x7F);
    return reader->MovePosition(body, PRIMARY_CHANNEL) == UMC_OK;
}

// Elementary streams known by their first word (no start code of the system layer).
int32_t ElementaryByCode(DataReader* reader, uint32_t code) {
    if (code >= 0x8000 && code <= 0x83FF) return SYSTEM_H263;
    if (code >= 0x10000 && code < 0x10000 + 4096) return SYSTEM_H261;
    if ((code & 0x1F) == 7 || code == 1) return SYSTEM_H264;
    if ((code >> 8) == 0x494433)  // "ID3"
        return SkipId3Tag(reader) ? SYSTEM_MPEG1_AUDIO : SYSTEM_UNKNOWN;
    if (code > 0xFFDFFFFF || code == 0) return SYSTEM_MPEG1_AUDIO;
    if ((code >> 16) == 0x0B77) return SYSTEM_MPEG1_AUDIO;  // AC-3 sync
    return -1;
}

}  // namespace

int32_t Demuxer::DetectSystemType(DataReader* reader) {
    constexpr int32_t kPacket = fmt::kTsPacketSize;
    constexpr int32_t kStride = fmt::kTsStridePacketSize;
    constexpr int32_t kStridePrefix = fmt::kTsStridePrefixSize;
    if (!reader) return SYSTEM_UNKNOWN;
    uint32_t code = 0;
    if (!PeekWord(reader, 0, code)) return SYSTEM_UNKNOWN;
    const uint8_t first = uint8_t(code >> 24);
    if (code == 0x52494646) {  // "RIFF"
        uint32_t form = 0;
        if (!PeekWord(reader, 8, form)) return SYSTEM_UNKNOWN;
        return form == 0x41564920 ? SYSTEM_AVI : SYSTEM_WAVE;  // "AVI "
    }
    if (code == 0) {
        // Leading zeros: the code is the word after the first non-zero one.
        int32_t offset = 1;
        uint32_t word = 0;
        do {
            if (!PeekWord(reader, offset++, word)) return SYSTEM_UNKNOWN;
        } while (word == 0);
        if (!PeekWord(reader, offset, code)) return SYSTEM_UNKNOWN;
        if ((code & 0xFFF0) == 0xFFF0) return SYSTEM_MPEG1_AUDIO;
    }
    if (first == fmt::kTsSyncByte) return SYSTEM_MPEG2_TS;
    if (IsPackCode(code)) return SYSTEM_MPEG2_PS;
    if (code >= 0x1C0 && code <= 0x1EF) return SYSTEM_MPEG2_PES;
    if (code == 0x1B3) return SYSTEM_MPEG2_VIDEO;
    if (!IsStartCode(code)) {
        if (const int32_t type = ElementaryByCode(reader, code); type >= 0) return type;
    } else {
        if ((code & 0x1F) == 7) return SYSTEM_H264;
        if (LooksLikeMpeg4(reader)) return SYSTEM_MPEG4_VIDEO;
    }
    if (PeekByteIs(reader, kStridePrefix, fmt::kTsSyncByte) &&
        PeekByteIs(reader, kStridePrefix + kStride, fmt::kTsSyncByte))
        return SYSTEM_MPEG2_TS_192;
    for (int32_t o = 0; o < kScanBytes; ++o) {
        uint32_t word = 0;
        if (!PeekWord(reader, o, word)) return SYSTEM_UNKNOWN;
        if (IsPackCode(word)) return SYSTEM_MPEG2_PS;
        const bool sync = uint8_t(word >> 24) == fmt::kTsSyncByte;
        if (sync && PeekByteIs(reader, o + kPacket, fmt::kTsSyncByte) &&
            PeekByteIs(reader, o + 2 * kPacket, fmt::kTsSyncByte))
            return SYSTEM_MPEG2_TS;
        if (PeekByteIs(reader, o + kStride, fmt::kTsSyncByte) &&
            PeekByteIs(reader, o + 2 * kStride, fmt::kTsSyncByte))
            return SYSTEM_MPEG2_TS_192;
    }
    return SYSTEM_UNKNOWN;
}

}  // namespace UMC
