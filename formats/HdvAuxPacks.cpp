// HDV auxiliary packs: the TSHV auxiliary PES and the MTRM "DVPK" packets.
#include "HdvAuxPacks.h"

#include <algorithm>

#include "StartCode.h"

namespace fmt {

namespace {

// Maps the low three bits of the frame-kind byte to the kind that TshvFrameKind returns.
struct FrameKindCode {
    uint8_t code;
    int32_t kind;
};
constexpr std::array<FrameKindCode, 3> kFrameKinds = {{{6, 1}, {5, 2}, {3, 3}}};

// Four pack bytes from `offset`, or nothing when fewer than four remain.
std::optional<PackData> PackDataAt(std::span<const uint8_t> bytes, size_t offset) {
    if (offset + 4 > bytes.size()) return std::nullopt;
    PackData d;
    std::copy_n(bytes.subspan(offset).begin(), 4, d.begin());
    return d;
}

}  // namespace

ParseStatus ParseTshvDPack(std::span<const uint8_t> pack, TshvDPack& d) {
    // Cleared first, so fields from an earlier pack never survive a call that stops early.
    d = TshvDPack{};
    // An empty pack skips the tag test and returns NeedMore.
    if (!pack.empty() && pack[0] != kTshvDPackTag) return ParseStatus::Invalid;
    if (pack.size() <= kDPackVideoFlags) return ParseStatus::NeedMore;
    // The time stamp is five bytes, low byte first, which makes a 40-bit value.
    for (size_t i = 0; i < 5; ++i) d.timeStamp |= uint64_t(pack[kDPackTimeStamp + i]) << (8 * i);
    d.videoFlags = pack[kDPackVideoFlags];
    if (pack.size() <= kDPackFlags) return ParseStatus::Ok;
    d.flags = pack[kDPackFlags];
    size_t dateTime = kDPackRecDateTime;
    // A time code takes the 4 bytes at its offset and moves the date and time 4 bytes further on.
    if (d.flags & kDPackHasTimecode) {
        d.timecode = PackDataAt(pack, kDPackTimecode);
        dateTime += 4;
    }
    // Every bit of the mask must be set. The date is dropped when the time is missing, so the two
    // are present together or not at all.
    if ((d.flags & kDPackHasRecDateTime) == kDPackHasRecDateTime) {
        d.recDate = PackDataAt(pack, dateTime);
        d.recTime = PackDataAt(pack, dateTime + 4);
        if (!d.recTime) d.recDate.reset();
    }
    return ParseStatus::Ok;
}

int32_t TshvFrameKind(std::span<const uint8_t> hPack) {
    if (hPack.size() <= kHPackFrameKind) return 0;
    const uint8_t code = hPack[kHPackFrameKind] & 0x07;
    for (const auto& k : kFrameKinds) {
        if (k.code == code) return k.kind;
    }
    // Codes without a row give 0.
    return 0;
}

TshvPackAfterStartCode ReadTshvPackAfterStartCode(std::span<const uint8_t> payload, size_t startCode) {
    using Kind = TshvPackAfterStartCode::Kind;
    TshvPackAfterStartCode result;
    // The pack follows the start code's fixed PES header.
    const size_t at = startCode + kPesFixedHeaderSize;
    if (at >= payload.size()) return result;
    if (payload[at] != kTshvDPackTag) {
        result.kind = Kind::OtherTag;
        return result;
    }
    // The length byte must be present and the pack must end inside the payload.
    if (at + 2 > payload.size() || at + size_t(payload[at + 1]) + 2 > payload.size()) {
        result.kind = Kind::Truncated;
        return result;
    }
    if (ParseTshvDPack(payload.subspan(at, size_t(payload[at + 1]) + 2), result.dPack) != ParseStatus::Ok) {
        result.kind = Kind::Short;
        return result;
    }
    result.kind = Kind::DPack;
    return result;
}

// Only a whole transport packet is read.
bool HasDvpkTag(std::span<const uint8_t> packet) {
    return packet.size() == kTsPacketSize &&
           std::equal(kDvpkTag.begin(), kDvpkTag.end(), packet.begin() + kDvpkTagOffset);
}

MtrmPacks ReadMtrmPacks(std::span<const uint8_t> packet) {
    MtrmPacks packs;
    if (packet.size() != kTsPacketSize) return packs;
    // Fixed-size packs are read from the first pack start to the last. For each header, only the
    // first pack found is kept, and its 4 data bytes follow the header byte.
    for (size_t at = kDvpkFirstPack; at <= kDvpkLastPackStart && at + kDvpkPackSize <= packet.size();
         at += kDvpkPackSize) {
        std::optional<PackData>* slot = nullptr;
        switch (packet[at]) {
            case kMtrmTimecodePack:
                slot = &packs.timecode;
                break;
            case kMtrmRecDatePack:
                slot = &packs.recDate;
                break;
            case kMtrmRecTimePack:
                slot = &packs.recTime;
                break;
            default:
                break;
        }
        if (slot && !*slot) *slot = PackDataAt(packet, at + 1);
    }
    return packs;
}

}  // namespace fmt
