// Hand-built stream bytes for the recording-index tests.
#include "IndexFixtures.h"

#include <cstdlib>
#include <ctime>

namespace capture::fixtures {
namespace {

// Size of one DV block. Every block the fixtures build has this length.
constexpr size_t kBlock = 80;
constexpr size_t kPacket = 188;

// Node times are local; the fixtures' expected values are UTC.
const bool kUtcZone = [] {
    // This runs while the file's statics are initialised, before any test. The overwrite flag 1
    // replaces an inherited TZ, and tzset makes the C library's local-time conversions use it.
    setenv("TZ", "UTC", 1);
    tzset();
    return true;
}();

// Fills all 80 bytes with fill, then sets the two identifying bytes and a zero third byte.
Bytes block(uint8_t id0, uint8_t id1, uint8_t fill) {
    Bytes b(kBlock, fill);
    b[0] = id0;
    b[1] = id1;
    b[2] = 0x00;
    return b;
}

void put(Bytes& b, size_t at, const Pack& p) {
    // at() throws std::out_of_range if a pack would run past the block's end.
    for (size_t i = 0; i < p.size(); ++i) b.at(at + i) = p[i];
}

// Packs a 33-bit stamp into 5 bytes. The first byte holds the prefix nibble, bits 32..30 and a
// marker bit 1. Two 16-bit words follow, each holding 15 bits and a marker. For 0x1'2345'6789 with
// prefix 3, bits 32..30 are 4, so the first byte is 0x30 | 8 | 1 = 0x39.
void putTimeStamp(Bytes& b, uint8_t prefix, uint64_t ts) {
    b.push_back(static_cast<uint8_t>(prefix << 4 | ((ts >> 30) & 0x07) << 1 | 1));
    const uint16_t mid = static_cast<uint16_t>(((ts >> 15) & 0x7FFF) << 1 | 1);
    const uint16_t low = static_cast<uint16_t>((ts & 0x7FFF) << 1 | 1);
    b.insert(b.end(), {static_cast<uint8_t>(mid >> 8), static_cast<uint8_t>(mid),
                       static_cast<uint8_t>(low >> 8), static_cast<uint8_t>(low)});
}

}  // namespace

// timegm reads tm as UTC whatever TZ says. tm_year counts from 1900 and tm_mon from 0.
int64_t Utc(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return static_cast<int64_t>(timegm(&tm));
}

Bytes DvFrame(std::initializer_list<Pack> vaux, std::initializer_list<Pack> subcode) {
    Bytes frame;
    Append(frame, block(0x1F, 0x07, 0x00));  // header, sequence 0
    Bytes sub = block(0x3F, 0x07, 0xFF);
    // Subcode packs are placed every 8 bytes from byte 6, at 6, 14, and so on.
    size_t at = 6;
    for (const Pack& p : subcode) put(sub, at, p), at += 8;
    Append(frame, sub);
    Bytes vx = block(0x5F, 0x07, 0xFF);
    // VAUX packs are placed back to back from byte 3, so three packs sit at 3, 8 and 13.
    at = 3;
    for (const Pack& p : vaux) put(vx, at, p), at += 5;
    Append(frame, vx);
    Append(frame, block(0x5F, 0x07, 0xFF));
    // The audio and video fills equal the first bytes of RecDatePack and RecTimePack. An indexer
    // that looked for packs in these blocks would find them.
    Append(frame, block(0x7F, 0x07, 0x62));  // audio
    Append(frame, block(0x9F, 0x07, 0x63));  // video
    Append(frame, block(0x1F, 0x17, 0x00));  // header, sequence 1
    Append(frame, block(0x9F, 0x17, 0x62));
    return frame;
}

Bytes DatedDvFrame(uint8_t hours, uint8_t minutes, uint8_t seconds) {
    return DvFrame({{0x60, 0, 0, 0, 0}, RecDatePack(0x05, 0x03, 0x24), RecTimePack(seconds, minutes, hours)});
}

void Append(Bytes& to, const Bytes& bytes) { to.insert(to.end(), bytes.begin(), bytes.end()); }

Bytes TsPayloadPacket(int32_t pid, bool unitStart, const Bytes& payload,
                      std::optional<uint8_t> adaptationLength) {
    // When unitStart is set, PID 0x810 gives byte 1 = 0x40 | 0x08 = 0x48 and byte 2 = 0x10. Byte 3
    // is 0x30 when an adaptation field precedes the payload, and 0x10 for payload only.
    Bytes p = {0x47, static_cast<uint8_t>((unitStart ? 0x40 : 0) | (pid >> 8)), static_cast<uint8_t>(pid),
               static_cast<uint8_t>(adaptationLength ? 0x30 : 0x10)};
    if (adaptationLength) {
        p.push_back(*adaptationLength);
        p.insert(p.end(), *adaptationLength, 0xFF);
    }
    p.insert(p.end(), payload.begin(), payload.end());
    // Pads the packet to 188 bytes with 0xFF, or cuts off payload bytes that do not fit.
    p.resize(kPacket, 0xFF);
    return p;
}

Bytes VideoPes(uint64_t dts, bool sequenceHeader) {
    Bytes b = {0x00, 0x00, 0x01, 0xE0, 0x00, 0x00, 0x80, 0xC0, 0x0A};
    // The header data length byte 0x0A covers the two 5-byte stamps. The PTS lies 3003 ticks after
    // the DTS.
    putTimeStamp(b, 0x3, dts + 3003);
    putTimeStamp(b, 0x1, dts);
    if (sequenceHeader)
        b.insert(b.end(), {0x00, 0x00, 0x01, 0xB3, 0x78, 0x04, 0x38, 0x35, 0xFF, 0xFF, 0xE0, 0x18});
    b.insert(b.end(), {0x00, 0x00, 0x01, 0x00, 0x00, 0x0F, 0xFF, 0xF8});  // picture
    b.insert(b.end(), {0x00, 0x00, 0x01, 0x01, 0x12, 0x34});              // slice
    return b;
}

Bytes TshvAuxPes(const DPack& d) {
    Bytes b = {
        0x00, 0x00, 0x01, 0xBF, static_cast<uint8_t>(d.pesLength >> 8), static_cast<uint8_t>(d.pesLength)};
    Bytes pack(64, 0x00);
    pack[0] = 0x44;
    pack[1] = d.packLength;
    // The 40-bit time stamp is written least significant byte first into pack bytes 10..14.
    for (size_t i = 0; i < 5; ++i) pack[10 + i] = static_cast<uint8_t>(d.timeStamp >> (8 * i));
    pack[30] = d.flags;
    // With flag bit 0 set, for example flags 0x07, the date moves from 32..34 to 36..38 and the
    // time from 36..38 to 40..42.
    const size_t day = 32 + ((d.flags & 1) ? 4 : 0);
    for (size_t i = 0; i < 3; ++i) pack[day + i] = d.dateTime[i];
    for (size_t i = 0; i < 3; ++i) pack[day + 4 + i] = d.dateTime[3 + i];
    Append(b, pack);
    return b;
}

Bytes MtrmDvpkPacket(std::initializer_list<Pack> packs) {
    // The packet is adaptation-only, and its field length of 183 reaches exactly to byte 188 (4 +
    // 1 + 183). 'DVPK' lies at bytes 7..10, and the packs follow from byte 12.
    Bytes p = {0x47,
               static_cast<uint8_t>(kAuxA2Pid >> 8),
               static_cast<uint8_t>(kAuxA2Pid),
               0x20,
               183,
               0x00,
               0x00,
               'D',
               'V',
               'P',
               'K',
               0x00};
    for (const Pack& pk : packs) p.insert(p.end(), pk.begin(), pk.end());
    p.resize(kPacket, 0xFF);
    return p;
}

}  // namespace capture::fixtures
