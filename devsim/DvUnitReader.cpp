// DV source units: whole DIF frames, found by their header block and sized by its DSF bit.
#include "SimDifBlock.h"
#include "SimUnitReader.h"

namespace plat::devices::sim {
namespace {

constexpr int64_t NS_PER_FRAME_525 = 1'001'000'000'000 / 30'000;  // 29.97 frames per second
constexpr int64_t NS_PER_FRAME_625 = 40'000'000;                  // 25 frames per second

class DvUnitReader : public SimUnitReader {
public:
    explicit DvUnitReader(std::unique_ptr<SimByteSource> source) : m_In(std::move(source)) {}

    bool next(SimUnit& unit) override {
        // Resynchronise on the next frame header, at most one frame's worth of blocks ahead.
        std::span<const uint8_t> block;
        for (size_t skipped = 0;; skipped += DIF_BLOCK_SIZE) {
            block = m_In.peek(DIF_BLOCK_SIZE);
            if (block.size() < DIF_BLOCK_SIZE) return false;
            if (isFrameHeaderBlock(block)) break;
            if (skipped >= DV_FRAME_SIZE_625) return false;
            m_In.consume(DIF_BLOCK_SIZE);
        }
        const bool is625 = headerIs625(block);
        unit.bytes.clear();
        if (!m_In.take(is625 ? DV_FRAME_SIZE_625 : DV_FRAME_SIZE_525, unit.bytes)) return false;
        unit.discontinuity = m_Frame > 0 && is625 != m_Is625;
        m_Is625 = is625;
        unit.mediaNs = m_MediaNs;
        unit.frame = m_Frame++;
        m_MediaNs += is625 ? NS_PER_FRAME_625 : NS_PER_FRAME_525;
        return true;
    }

    bool rewind() override {
        m_Frame = 0;
        m_MediaNs = 0;
        return m_In.rewind();
    }

    bool is50Hz() const override { return m_Is625; }

private:
    SimInput m_In;
    int64_t m_Frame = 0;
    int64_t m_MediaNs = 0;
    bool m_Is625 = false;
};

}  // namespace

std::unique_ptr<SimUnitReader> makeDvUnitReader(std::unique_ptr<SimByteSource> source) {
    return std::make_unique<DvUnitReader>(std::move(source));
}

}  // namespace plat::devices::sim
