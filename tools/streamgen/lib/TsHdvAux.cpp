// HDV auxiliary packs for synthetic transport streams.
#include "TsHdvAux.h"

#include <algorithm>

#include "HdvAuxPacks.h"
#include "PesHeader.h"

namespace streamgen {

namespace {

using namespace fmt;

constexpr size_t kDPackSize = 64;
constexpr size_t kHPackSize = 16;

// 35 packs of 5 bytes are 175 bytes, packet bytes 12 to 186.
constexpr size_t kDvpkPackCount = 35;  // packet bytes 12..186
// The DV time code pack; the date and time packs have headers of their own.
constexpr DvTimePackHeaders kDvpkTimePackHeaders{kDvPackTimecode, kMtrmRecDatePack, kMtrmRecTimePack};
// The DVPK time code pack must carry the same header as the MTRM time code pack.
static_assert(kDvPackTimecode == kMtrmTimecodePack);

// No bounds check: the caller keeps at plus the pack size inside out.
void Put(std::vector<uint8_t>& out, size_t at, const DvPackData& d) {
    std::copy(d.begin(), d.end(), out.begin() + static_cast<ptrdiff_t>(at));
}

}  // namespace

uint8_t TshvVideoFlags(int pulldown, bool progressive) {
    // Pulldown is masked to 3 bits, so 9 is written as 1.
    return static_cast<uint8_t>((progressive ? 0x80 : 0x00) | (pulldown & 0x07));
}

std::vector<uint8_t> BuildTshvAuxPes(uint64_t dts90kHz, uint8_t videoFlags, const DvTimePackValues& values,
                                     std::optional<uint8_t> hPackCode) {
    constexpr size_t kFieldSize = std::tuple_size_v<DvPackData>;
    std::vector<uint8_t> d(kDPackSize, 0x00);
    d[0] = kTshvDPackTag;
    // The length byte counts the bytes after the tag and itself: 62.
    d[1] = kDPackSize - 2;
    // The DTS goes least significant byte first into 5 bytes.
    for (size_t i = 0; i < 5; ++i) d[kDPackTimeStamp + i] = static_cast<uint8_t>(dts90kHz >> (8 * i));
    d[kDPackVideoFlags] = videoFlags;
    // When the time code is absent, the date and time move into its position.
    size_t at = kDPackTimecode;  // the time code, or the date and time when it is absent
    if (values.timecodeMode != DvPackMode::Absent) {
        d[kDPackFlags] |= kDPackHasTimecode;
        Put(d, at, TimecodePackData(values.timecode, values.timecodeMode));
        at += kFieldSize;
    }
    if (values.recDateTimeMode != DvPackMode::Absent) {
        d[kDPackFlags] |= kDPackHasRecDateTime;
        Put(d, at, RecDatePackData(values.recDateTime, values.recDateTimeMode));
        Put(d, at + kFieldSize, RecTimePackData(values.recDateTime, values.recDateTimeMode));
    }

    std::vector<uint8_t> packs = d;
    if (hPackCode) {
        std::vector<uint8_t> h(kHPackSize, 0x00);
        h[0] = kTshvHPackTag;
        h[1] = kHPackSize - 2;
        h[kHPackFrameKind] = *hPackCode;
        packs.insert(packs.end(), h.begin(), h.end());
    }
    // A private_stream_2 PES has only the length after the stream id; it is 64, or 80 with an 'H'
    // pack.
    std::vector<uint8_t> pes = {0x00,
                                0x00,
                                0x01,
                                kPrivateStream2Id,
                                static_cast<uint8_t>(packs.size() >> 8),
                                static_cast<uint8_t>(packs.size())};
    pes.insert(pes.end(), packs.begin(), packs.end());
    return pes;
}

std::vector<uint8_t> BuildDvpkPrivateData(const DvTimePackValues& values) {
    std::vector<DvPack> packs = BuildDvTimePacks(values, kDvpkTimePackHeaders);
    // Fills up with no-information packs, or cuts the list down to 35.
    packs.resize(kDvpkPackCount, kDvNoInfoPack);
    std::vector<uint8_t> data(kDvpkTag.begin(), kDvpkTag.end());
    // The reserved byte after the tag is zero.
    data.push_back(0x00);
    for (const DvPack& pack : packs) data.insert(data.end(), pack.begin(), pack.end());
    return data;
}

}  // namespace streamgen
