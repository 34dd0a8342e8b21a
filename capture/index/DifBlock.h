// One 80-byte DIF block of a DV stream (IEC 61834-2): its ID and the packs of its subcode and
// VAUX areas, as far as the recording index reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace capture {

enum class DifSection : uint8_t { Header = 0, Subcode = 1, Vaux = 2, Audio = 3, Video = 4 };

class DifBlock {
public:
    static constexpr size_t kSize = 80;
    static constexpr size_t kPackSize = 5;

    // bytes must hold kSize bytes.
    explicit DifBlock(std::span<const uint8_t, kSize> bytes) : m_Bytes(bytes) {}

    DifSection section() const { return static_cast<DifSection>(m_Bytes[0] >> 5); }
    uint8_t sequence() const { return m_Bytes[1] >> 4; }
    // The header block of DIF sequence 0 begins a frame.
    bool isFrameStart() const { return section() == DifSection::Header && sequence() == 0; }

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
    static constexpr size_t kSubcodeFirstPack = 6;
    static constexpr size_t kSubcodeStride = 8;
    static constexpr size_t kVauxFirstPack = 3;

    std::span<const uint8_t, kSize> m_Bytes;
};

// DV pack headers read by the index.
constexpr uint8_t kPackRecDate = 0x62;
constexpr uint8_t kPackRecTime = 0x63;

}  // namespace capture
