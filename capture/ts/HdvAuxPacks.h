// Auxiliary data of the two HDV transport-stream conventions:
// - "TSHV" (1080 lines): an auxiliary PES (private_stream_2, 00 00 01 BF) on stream type 0xA1
//   whose payload is a run of packs (tag, length, data). The 'D' pack carries the video DTS, the
//   picture kind, the time code and the recording date and time; the 'H' pack the frame kind.
// - "MTRM" (720 lines): "DVPK" packets on stream type 0xA2, adaptation-only transport packets
//   whose private data holds 5-byte packs laid out as the packs of IEC 61834 (0x13 time code,
//   0x92 recording date, 0x93 recording time).
// Pack bytes are numbered from the tag (byte 0) and the length (byte 1).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "ByteReader.h"
#include "PesHeader.h"
#include "TsPacket.h"

namespace capture {

constexpr uint8_t kTshvShortPackTag = 0x01;  // a fixed 5-byte pack
constexpr size_t kTshvShortPackSize = 5;
constexpr uint8_t kTshvDPackTag = 0x44;  // 'D'
constexpr uint8_t kTshvHPackTag = 0x48;  // 'H'

// 'D' pack layout.
constexpr size_t kDPackTimeStamp = 10;    // 5 bytes, little-endian: the video PES's DTS
constexpr size_t kDPackVideoFlags = 15;   // bits 2..0 pulldown kind, bit 7 progressive
constexpr size_t kDPackFlags = 30;        // bit 0 time code, bits 1 and 2 recording date and time
constexpr size_t kDPackTimecode = 31;     // frames, seconds, minutes, hours (BCD)
constexpr size_t kDPackRecDateTime = 31;  // date PC1..PC4 then time PC1..PC4; 4 bytes later with a time code
constexpr uint8_t kDPackHasTimecode = 0x01;
constexpr uint8_t kDPackHasRecDateTime = 0x06;
constexpr uint8_t kDPackProgressive = 0x80;
constexpr uint8_t kDPackPulldownMask = 0x07;

// 'H' pack layout.
constexpr size_t kHPackFrameKind = 8;  // bits 2..0

// Four data bytes PC1..PC4 of a pack in the IEC 61834 layout (PC0, the pack header, left out).
using PackData = std::array<uint8_t, 4>;

struct TshvDPack {
    uint64_t timeStamp = 0;            // 40 bits
    uint8_t videoFlags = 0;            // byte 15
    uint8_t flags = 0;                 // byte 30; 0 when the pack ends before it
    std::optional<PackData> timecode;  // frames, seconds, minutes, hours
    std::optional<PackData> recDate;   // as the DV REC DATE pack: PC2 day, PC3 month, PC4 year
    std::optional<PackData> recTime;   // as the DV REC TIME pack: PC2 seconds, PC3 minutes, PC4 hours
};

// A 'D' pack (span from its tag to its end). nullopt when it is no 'D' pack or ends before byte
// 15; fields beyond the pack's end are left out.
std::optional<TshvDPack> ParseTshvDPack(std::span<const uint8_t> pack);

// The TSHV frame kind of an 'H' pack: byte 8 bits 2..0 of 6, 5 and 3 give 1, 2 and 3; anything
// else (or a pack too short) gives 0.
int32_t TshvFrameKind(std::span<const uint8_t> hPack);

// Walks the packs of the auxiliary PES that starts at the payload's first byte, up to
// PES_packet_length or the payload's end, calling fn(tag, pack) for each whole pack; a pack that
// runs past that end ends the walk. False when the payload does not begin with 00 00 01 BF.
template <class Fn>
bool ForEachTshvPack(std::span<const uint8_t> payload, Fn&& fn) {
    fmt::ByteReader r(payload);
    if (r.u24be() != 0x000001 || r.u8() != kPrivateStream2Id) return false;
    const uint16_t pesPacketLength = r.u16be();
    if (r.failed()) return false;
    fmt::ByteReader packs = r.sub(pesPacketLength < r.remaining() ? pesPacketLength : r.remaining());
    while (packs.has(2)) {
        const std::span<const uint8_t> rest = packs.rest();
        const uint8_t tag = rest[0];
        const size_t size = tag == kTshvShortPackTag ? kTshvShortPackSize : size_t(rest[1]) + 2;
        const std::span<const uint8_t> pack = packs.take(size);
        if (packs.failed()) break;
        fn(tag, pack);
    }
    return true;
}

// The pack that follows an auxiliary PES start code found anywhere in a payload (6 bytes after
// the start code's first byte): none (the payload ends first), another tag, a 'D' pack that runs
// past the payload, a 'D' pack too short to hold byte 15, or a readable 'D' pack.
struct TshvPackAfterStartCode {
    enum class Kind { NoPack, OtherTag, Truncated, Short, DPack } kind = Kind::NoPack;
    TshvDPack dPack;  // kind DPack
};
TshvPackAfterStartCode ReadTshvPackAfterStartCode(std::span<const uint8_t> payload, size_t startCode);

// MTRM "DVPK" packets.
constexpr size_t kDvpkTagOffset = 7;  // "DVPK" at packet bytes 7..10
constexpr size_t kDvpkFirstPack = 12;
constexpr size_t kDvpkLastPackStart = 183;
constexpr size_t kDvpkPackSize = 5;
constexpr uint8_t kMtrmTimecodePack = 0x13;
constexpr uint8_t kMtrmRecDatePack = 0x92;
constexpr uint8_t kMtrmRecTimePack = 0x93;

// "DVPK" at packet bytes 7..10 (the packet must be whole).
bool HasDvpkTag(std::span<const uint8_t> packet);

// The first pack of each kind among the packs at bytes 12, 17, ... (start at most 183).
struct MtrmPacks {
    std::optional<PackData> timecode;  // 0x13: frames, seconds, minutes, hours
    std::optional<PackData> recDate;   // 0x92: PC2 day, PC3 month, PC4 year
    std::optional<PackData> recTime;   // 0x93: PC2 seconds, PC3 minutes, PC4 hours
};
MtrmPacks ReadMtrmPacks(std::span<const uint8_t> packet);

}  // namespace capture
