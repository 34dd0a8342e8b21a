// The DIF block fields a simulated DV source paces by (IEC 61834 / SMPTE 314M): every block is
// 80 bytes with a 3-byte ID (section type, sequence, block number); the first block of a frame is
// the header block of sequence 0, whose DSF bit tells 525/60 (10 sequences) from 625/50 (12).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace plat::devices::sim {

constexpr size_t DIF_BLOCK_SIZE = 80;
constexpr size_t DIF_BLOCKS_PER_SEQUENCE = 150;
constexpr size_t DIF_SEQUENCES_525 = 10;
constexpr size_t DIF_SEQUENCES_625 = 12;
constexpr size_t DV_FRAME_SIZE_525 = DIF_SEQUENCES_525 * DIF_BLOCKS_PER_SEQUENCE * DIF_BLOCK_SIZE;  // 120000
constexpr size_t DV_FRAME_SIZE_625 = DIF_SEQUENCES_625 * DIF_BLOCKS_PER_SEQUENCE * DIF_BLOCK_SIZE;  // 144000

enum DifSectionType : uint8_t { DIF_SCT_HEADER = 0, DIF_SCT_SUBCODE = 1, DIF_SCT_VAUX = 2, DIF_SCT_AUDIO = 3, DIF_SCT_VIDEO = 4 };

constexpr size_t DIF_ID_SCT = 0;   // bits 7..5
constexpr size_t DIF_ID_DSEQ = 1;  // bits 7..4
constexpr size_t DIF_ID_DBN = 2;
constexpr size_t DIF_HEADER_DSF = 3;  // bit 7: 1 for 625/50
constexpr uint8_t DIF_DSF_625 = 0x80;

struct DifBlockId {
    uint8_t sct;
    uint8_t dseq;
    uint8_t dbn;
};

// Needs the 3 ID bytes.
inline DifBlockId difBlockId(std::span<const uint8_t> block) {
    return {static_cast<uint8_t>(block[DIF_ID_SCT] >> 5), static_cast<uint8_t>(block[DIF_ID_DSEQ] >> 4),
            block[DIF_ID_DBN]};
}

// The first block of a frame: header section, sequence 0, block 0. Needs a whole block.
inline bool isFrameHeaderBlock(std::span<const uint8_t> block) {
    if (block.size() < DIF_BLOCK_SIZE) return false;
    const DifBlockId id = difBlockId(block);
    return id.sct == DIF_SCT_HEADER && id.dseq == 0 && id.dbn == 0;
}

inline bool headerIs625(std::span<const uint8_t> headerBlock) {
    return (headerBlock[DIF_HEADER_DSF] & DIF_DSF_625) != 0;
}

}  // namespace plat::devices::sim
