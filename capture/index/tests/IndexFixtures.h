// Hand-built stream bytes for the recording-index tests: DV frames with the blocks the index
// reads, and transport packets with video PES headers, "TSHV" auxiliary PES and "MTRM" DVPK
// packets.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <vector>

namespace capture::fixtures {

using Bytes = std::vector<uint8_t>;
using Pack = std::array<uint8_t, 5>;

// Calendar seconds of a UTC date and time (the tests run with TZ=UTC).
int64_t Utc(int year, int month, int day, int hour, int minute, int second);

// DV packs from their BCD bytes: REC DATE (day, month, year), REC TIME (seconds, minutes, hours).
constexpr Pack RecDatePack(uint8_t day, uint8_t month, uint8_t year) {
    return {0x62, 0xC0, day, month, year};
}
constexpr Pack RecTimePack(uint8_t seconds, uint8_t minutes, uint8_t hours) {
    return {0x63, 0xC0, seconds, minutes, hours};
}

// "MTRM" DVPK packs with the same BCD bytes: recording date (0x92) and time (0x93).
constexpr Pack MtrmDatePack(uint8_t day, uint8_t month, uint8_t year) {
    return {0x92, 0xC0, day, month, year};
}
constexpr Pack MtrmTimePack(uint8_t seconds, uint8_t minutes, uint8_t hours) {
    return {0x93, 0xC0, seconds, minutes, hours};
}

// A DV frame of kDvFrameBlocks DIF blocks: header of sequence 0, a subcode block with the given
// packs, a VAUX block with the given packs, an empty VAUX block, an audio and a video block
// whose bytes look like date packs, the header of sequence 1 and one more video block.
constexpr size_t kDvFrameBlocks = 8;
constexpr size_t kDvFrameSize = kDvFrameBlocks * 80;
Bytes DvFrame(std::initializer_list<Pack> vaux, std::initializer_list<Pack> subcode = {});
// A frame dated 2024-03-05 with the given BCD time in its VAUX block.
Bytes DatedDvFrame(uint8_t hours, uint8_t minutes, uint8_t seconds);
void Append(Bytes& to, const Bytes& bytes);

// Transport packets (188 bytes). Unused bytes are 0xFF.
constexpr int32_t kVideoPid = 0x810;
constexpr int32_t kAuxA1Pid = 0x811;
constexpr int32_t kAuxA2Pid = 0x812;
constexpr int32_t kOtherPid = 0x100;
// A packet with payload; adaptationLength (when given) inserts an adaptation field of that length.
Bytes TsPayloadPacket(int32_t pid, bool unitStart, const Bytes& payload,
                      std::optional<uint8_t> adaptationLength = std::nullopt);
// Start of a video PES with PTS and DTS: optionally a sequence header, then a picture and a slice.
Bytes VideoPes(uint64_t dts, bool sequenceHeader);
// Auxiliary PES with a 'D' pack: 40-bit time stamp, flags at pack byte 30, the date and time
// bytes (day, month, year, seconds, minutes, hours) where the flags place them.
struct DPack {
    uint64_t timeStamp = 0;
    uint8_t flags = 0x06;
    std::array<uint8_t, 6> dateTime = {0x05, 0x03, 0x24, 0x00, 0x00, 0x10};
    uint8_t packLength = 60;  // the pack's length byte
    uint16_t pesLength = 70;
};
Bytes TshvAuxPes(const DPack& pack);
// An adaptation-only DVPK packet with the given 5-byte packs from byte 12.
Bytes MtrmDvpkPacket(std::initializer_list<Pack> packs);

}  // namespace capture::fixtures
