// HDV auxiliary packs for synthetic transport streams.
#include "TsHdvAux.h"

#include <algorithm>
#include <array>

namespace streamgen {

namespace {

using PackData = std::array<uint8_t, 4>;  // PC1..PC4
constexpr PackData kAllOnes = {0xFF, 0xFF, 0xFF, 0xFF};

constexpr uint8_t kDPackTag = 'D';
constexpr uint8_t kHPackTag = 'H';
constexpr size_t kDPackSize = 64;
constexpr size_t kHPackSize = 16;
constexpr size_t kDPackTimeStamp = 10;
constexpr size_t kDPackVideoFlags = 15;
constexpr size_t kDPackFlags = 30;
constexpr size_t kDPackFields = 31;
constexpr uint8_t kHasTimecode = 0x01;
constexpr uint8_t kHasRecDateTime = 0x06;
constexpr size_t kHPackFrameKind = 8;

constexpr size_t kDvpkPackCount = 35;  // packet bytes 12..186
constexpr uint8_t kTimecodePack = 0x13;
constexpr uint8_t kRecDatePack = 0x92;
constexpr uint8_t kRecTimePack = 0x93;
constexpr uint8_t kNoInfoPack = 0xFF;

uint8_t Bcd(int v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); }

// Time code: frames, seconds, minutes, hours.
PackData TimecodeData(const HdvAuxValues& v) {
    if (v.timecodeMode == DvPackMode::AllOnes) return kAllOnes;
    const DvTimecode& t = v.timecode;
    return {Bcd(t.frames), Bcd(t.seconds), Bcd(t.minutes), Bcd(t.hours)};
}

// As the DV REC DATE pack: time zone (none), day, month (day of week: none), year.
PackData RecDateData(const HdvAuxValues& v) {
    if (v.recDateTimeMode == DvPackMode::AllOnes) return kAllOnes;
    const DvDateTime& t = v.recDateTime;
    return {0xFF, static_cast<uint8_t>(0xC0 | Bcd(t.day)), static_cast<uint8_t>(0xE0 | Bcd(t.month)),
            Bcd(t.year % 100)};
}

// As the DV REC TIME pack: frames (none), seconds, minutes, hours.
PackData RecTimeData(const HdvAuxValues& v) {
    if (v.recDateTimeMode == DvPackMode::AllOnes) return kAllOnes;
    const DvDateTime& t = v.recDateTime;
    return {0xFF, static_cast<uint8_t>(0x80 | Bcd(t.seconds)), static_cast<uint8_t>(0x80 | Bcd(t.minutes)),
            static_cast<uint8_t>(0xC0 | Bcd(t.hours))};
}

void Put(std::vector<uint8_t>& out, size_t at, const PackData& d) {
    std::copy(d.begin(), d.end(), out.begin() + at);
}

}  // namespace

uint8_t TshvVideoFlags(int pulldown, bool progressive) {
    return static_cast<uint8_t>((progressive ? 0x80 : 0x00) | (pulldown & 0x07));
}

std::vector<uint8_t> BuildTshvAuxPes(uint64_t dts90kHz, uint8_t videoFlags, const HdvAuxValues& values,
                                     std::optional<uint8_t> hPackCode) {
    std::vector<uint8_t> d(kDPackSize, 0x00);
    d[0] = kDPackTag;
    d[1] = kDPackSize - 2;
    for (size_t i = 0; i < 5; ++i) d[kDPackTimeStamp + i] = static_cast<uint8_t>(dts90kHz >> (8 * i));
    d[kDPackVideoFlags] = videoFlags;
    size_t at = kDPackFields;
    if (values.timecodeMode != DvPackMode::Absent) {
        d[kDPackFlags] |= kHasTimecode;
        Put(d, at, TimecodeData(values));
        at += 4;
    }
    if (values.recDateTimeMode != DvPackMode::Absent) {
        d[kDPackFlags] |= kHasRecDateTime;
        Put(d, at, RecDateData(values));
        Put(d, at + 4, RecTimeData(values));
    }

    std::vector<uint8_t> packs = d;
    if (hPackCode) {
        std::vector<uint8_t> h(kHPackSize, 0x00);
        h[0] = kHPackTag;
        h[1] = kHPackSize - 2;
        h[kHPackFrameKind] = *hPackCode;
        packs.insert(packs.end(), h.begin(), h.end());
    }
    std::vector<uint8_t> pes = {
        0x00, 0x00, 0x01, 0xBF, static_cast<uint8_t>(packs.size() >> 8), static_cast<uint8_t>(packs.size())};
    pes.insert(pes.end(), packs.begin(), packs.end());
    return pes;
}

std::vector<uint8_t> BuildDvpkPrivateData(const HdvAuxValues& values) {
    std::vector<uint8_t> data = {'D', 'V', 'P', 'K', 0x00};
    auto pack = [&](uint8_t header, const PackData& pc) {
        data.push_back(header);
        data.insert(data.end(), pc.begin(), pc.end());
    };
    if (values.timecodeMode != DvPackMode::Absent) pack(kTimecodePack, TimecodeData(values));
    if (values.recDateTimeMode != DvPackMode::Absent) {
        pack(kRecDatePack, RecDateData(values));
        pack(kRecTimePack, RecTimeData(values));
    }
    while (data.size() < 5 + kDvpkPackCount * 5) pack(kNoInfoPack, kAllOnes);
    return data;
}

}  // namespace streamgen
