// Recording date and time of HDV auxiliary data ("TSHV" 'D' pack, "MTRM" DVPK packs).
#include "HdvAuxPack.h"

#include <algorithm>
#include <array>

#include "ByteReader.h"
#include "RecordingDateTime.h"

namespace capture {
namespace {

// 'D' pack: offsets counted from its tag byte.
constexpr size_t kPesLengthOffset = 4;
constexpr size_t kPesDataOffset = 6;
constexpr uint8_t kTagD = 0x44;
constexpr size_t kPackHeaderSize = 2;  // tag, length
constexpr size_t kTimeStampOffset = 10;
constexpr size_t kTimeStampSize = 5;
constexpr size_t kFlagsOffset = 30;
constexpr uint8_t kHasDateTime = 0x06;
constexpr uint8_t kHasTimecode = 0x01;  // the time code takes bytes 31..34 and moves the date on
constexpr size_t kTimecodeShift = 4;
constexpr size_t kDayOffset = 32;       // then month, year, (one byte), seconds, minutes, hours
constexpr size_t kDateTimeSize = 7;

// DVPK packet: offsets counted in the transport packet.
constexpr std::array<uint8_t, 4> kDvpk = {'D', 'V', 'P', 'K'};
constexpr size_t kDvpkOffset = 7;
constexpr size_t kFirstPack = 12;
constexpr size_t kLastPack = 183;
constexpr size_t kPackSize = 5;
constexpr uint8_t kPackRecDate = 0x92;
constexpr uint8_t kPackRecTime = 0x93;

}  // namespace

std::optional<TshvDatePack> ParseTshvDatePack(std::span<const uint8_t> bytes) {
    plat::ByteReader pes(bytes);
    if (!pes.seek(kPesLengthOffset)) return std::nullopt;
    const size_t pesLength = pes.u16be();
    if (pes.failed()) return std::nullopt;
    // The PES may go on in later packets; only what this packet holds is read.
    plat::ByteReader data = pes.sub(std::min(pesLength, pes.remaining()));
    if (data.peek(0) != kTagD) return std::nullopt;
    plat::ByteReader pack = data.sub(kPackHeaderSize + data.peek(1));
    if (data.failed() || !pack.seek(kTimeStampOffset)) return std::nullopt;

    uint64_t timeStamp = 0;
    for (size_t i = 0; i < kTimeStampSize; ++i) timeStamp |= uint64_t{pack.u8()} << (8 * i);
    const uint8_t flags = pack.peek(kFlagsOffset);
    if (pack.failed()) return std::nullopt;
    if ((flags & kHasDateTime) != kHasDateTime) return TshvDatePack{timeStamp, 0};

    const size_t dayAt = kDayOffset + ((flags & kHasTimecode) ? kTimecodeShift : 0);
    if (!pack.seek(dayAt)) return std::nullopt;
    const auto f = pack.take(kDateTimeSize);
    if (pack.failed()) return std::nullopt;
    if (IsRecYearUnknown(f[2])) return TshvDatePack{timeStamp, 0};
    return TshvDatePack{timeStamp, RecordingTimeOrZero(DecodeRecDate(f[0], f[1], f[2]),
                                                        DecodeRecTime(f[4], f[5], f[6]))};
}

std::optional<int64_t> ParseMtrmRecordingTime(const TsPacket& packet) {
    // The packs lie inside the adaptation field.
    const size_t end = packet.adaptationFieldEnd();
    if (!packet.hasAdaptationField() || end < kDvpkOffset + kDvpk.size()) return std::nullopt;
    const auto bytes = packet.bytes();
    if (!std::equal(kDvpk.begin(), kDvpk.end(), bytes.begin() + kDvpkOffset)) return std::nullopt;

    std::optional<std::span<const uint8_t>> date, time;
    for (size_t p = kFirstPack; p <= kLastPack && p + kPackSize <= end; p += kPackSize) {
        const auto pack = bytes.subspan(p, kPackSize);
        if (pack[0] == kPackRecDate && !date) date = pack;
        if (pack[0] == kPackRecTime && !time) time = pack;
    }
    if (!date || !time) return std::nullopt;
    const auto& d = *date;
    const auto& t = *time;
    return RecordingTimeOrZero(DecodeRecDate(d[2], d[3], d[4]), DecodeRecTime(t[2], t[3], t[4]));
}

}  // namespace capture

