// One 80-byte DIF block of a 25 Mb/s DV stream (IEC 61834-2) and the 5-byte packs it carries
// (IEC 61834-4): the block ID (SCT, Dseq, DBN), the packs of the subcode, VAUX and audio areas,
// and the pack headers the capture library reads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace fmt {

// Section type (SCT) of a DIF block.
enum class DifSection : uint8_t { Header = 0, Subcode = 1, Vaux = 2, Audio = 3, Video = 4 };

// Pack headers (PC0).
constexpr uint8_t kPackTimecode = 0x13;
constexpr uint8_t kPackAauxSource = 0x50;
constexpr uint8_t kPackAauxSourceControl = 0x51;
constexpr uint8_t kPackVauxSource = 0x60;
constexpr uint8_t kPackVauxSourceControl = 0x61;
constexpr uint8_t kPackRecDate = 0x62;
constexpr uint8_t kPackRecTime = 0x63;
constexpr uint8_t kPackNoInfo = 0xFF;

// A pack: PC0 (its header) and the data bytes PC1..PC4.
class DifPack {
public:
    static constexpr size_t kSize = 5;
    DifPack(std::span<const uint8_t, kSize> bytes) : m_Bytes(bytes) {}  // NOLINT: a pack is its bytes

    uint8_t pc0() const { return m_Bytes[0]; }
    uint8_t pc1() const { return m_Bytes[1]; }
    uint8_t pc2() const { return m_Bytes[2]; }
    uint8_t pc3() const { return m_Bytes[3]; }
    uint8_t pc4() const { return m_Bytes[4]; }
    std::span<const uint8_t, kSize> bytes() const { return m_Bytes; }

private:
    std::span<const uint8_t, kSize> m_Bytes;
};

class DifBlock {
public:
    static constexpr size_t kSize = 80;
    static constexpr size_t kPackSize = DifPack::kSize;
    static constexpr size_t kVauxPacks = 15;
    static constexpr size_t kSubcodePacks = 6;  // one per sync block

    explicit DifBlock(std::span<const uint8_t, kSize> bytes) : m_Bytes(bytes) {}

    DifSection section() const { return static_cast<DifSection>(m_Bytes[kIdSct] >> kIdSctShift); }  // SCT
    uint8_t sequence() const { return m_Bytes[kIdDseq] >> kIdDseqShift; }                           // Dseq
    uint8_t blockNumber() const { return m_Bytes[kIdDbn]; }                                         // DBN
    // The header block of DIF sequence 0 begins a frame.
    bool isFrameStart() const { return section() == DifSection::Header && sequence() == 0; }
    // DSF of a header block: set for 625/50, clear for 525/60.
    bool dsf() const { return (m_Bytes[kHeaderDsfByte] & kHeaderDsfBit) != 0; }

    static constexpr size_t kIdSct = 0;   // SCT in bits 7..5
    static constexpr size_t kIdDseq = 1;  // Dseq in bits 7..4
    static constexpr size_t kIdDbn = 2;
    static constexpr uint8_t kIdSctMask = 0xE0;
    static constexpr uint8_t kIdSctShift = 5;
    // SCT and the reserved bit after it, as a header block carries them (SCT 0, reserved set).
    static constexpr uint8_t kIdSctReservedMask = 0xF0;
    static constexpr uint8_t kIdHeaderSctReserved = 0x10;
    static constexpr uint8_t kIdDseqMask = 0xF0;
    static constexpr uint8_t kIdDseqShift = 4;
    static constexpr uint8_t kIdFscBit = 0x08;  // byte 1: the channel of a 50 Mb/s frame
    static constexpr size_t kHeaderDsfByte = 3;
    static constexpr uint8_t kHeaderDsfBit = 0x80;

    // Pack i (0..14) of a VAUX block.
    DifPack vauxPack(size_t i) const { return packAt(kVauxFirstPack + i * kPackSize); }
    // The pack of sync block k (0..5) of a subcode block.
    DifPack subcodePack(size_t k) const { return packAt(kSubcodeFirstPack + k * kSubcodeStride); }
    // The AAUX pack of an audio block.
    DifPack aauxPack() const { return packAt(kAauxPack); }

    // Calls fn(pack) for each 5-byte pack of a subcode or VAUX block in order, until the block's
    // end marker; other blocks have no packs.
    template <class Fn>
    void forEachPack(Fn&& fn) const {
        if (section() == DifSection::Subcode) {
            // One pack per sync block; a pack header 0xFF ends the block.
            for (size_t p = kSubcodeFirstPack; p + kPackSize <= kSize; p += kSubcodeStride) {
                if (m_Bytes[p] == 0xFF) break;
                fn(m_Bytes.subspan(p).first<kPackSize>());
            }
        } else if (section() == DifSection::Vaux) {
            // 15 packs; two 0xFF bytes at a pack position end the block.
            for (size_t p = kVauxFirstPack; p + kPackSize <= kSize; p += kPackSize) {
                if (m_Bytes[p] == 0xFF && m_Bytes[p + 1] == 0xFF) break;
                fn(m_Bytes.subspan(p).first<kPackSize>());
            }
        }
    }

private:
    static constexpr size_t kSubcodeFirstPack = 6;  // after the ID and sync block 0's ID0, ID1, reserved
    static constexpr size_t kSubcodeStride = 8;
    static constexpr size_t kVauxFirstPack = 3;
    static constexpr size_t kAauxPack = 3;
    static_assert(kVauxFirstPack + kVauxPacks * kPackSize <= kSize);
    static_assert(kSubcodeFirstPack + (kSubcodePacks - 1) * kSubcodeStride + kPackSize <= kSize);

    // An index past the block's last pack is a caller's error; it is held inside the block.
    DifPack packAt(size_t offset) const {
        if (offset + kPackSize > kSize) offset = kSize - kPackSize;
        return DifPack(m_Bytes.subspan(offset).first<kPackSize>());
    }

    std::span<const uint8_t, kSize> m_Bytes;
};

// The ID of a frame's first block, the header block of DIF sequence 0, as it is written: SCT 0
// with the reserved and Arb bits set, Dseq 0, FSC 0 with the reserved bits set, DBN 0.
inline constexpr std::array<uint8_t, 3> kDifFrameHeaderId{0x1F, 0x07, 0x00};

// The ID of the header block of DIF sequence `sequence` (SCT 0, Dseq, DBN 0) in the first four
// bytes of a block read as a big-endian word. The FSC bit and the fourth byte are not compared.
constexpr uint32_t kDifHeaderIdMask = 0xF0F7FF00;
constexpr uint32_t kDifHeaderIdSequence0 = 0x10070000;
constexpr uint32_t kDifHeaderIdSequenceShift = 20;
constexpr bool IsDifHeaderIdOfSequence(uint32_t firstWord, uint32_t sequence) {
    return (firstWord & kDifHeaderIdMask) == (kDifHeaderIdSequence0 | sequence << kDifHeaderIdSequenceShift);
}

}  // namespace fmt
