// DV source units: whole DIF frames, found by their header block and sized by its DSF bit.
#include "DvProfile.h"
#include "SimUnitReader.h"

namespace plat::devices::sim {
namespace {

class DvUnitReader : public SimUnitReader {
public:
    explicit DvUnitReader(std::unique_ptr<SimByteSource> source) : m_In(std::move(source)) {}

    bool next(SimUnit& unit) override {
        // Resynchronise on the next frame header, at most one frame's worth of blocks ahead.
        const fmt::DvProfile* profile = nullptr;
        for (size_t skipped = 0;; skipped += fmt::DifBlock::kSize) {
            const std::span<const uint8_t> block = m_In.peek(fmt::DifBlock::kSize);
            if (block.size() < fmt::DifBlock::kSize) return false;
            profile = fmt::DvProfileOfHeaderBlock(block);
            if (profile) break;
            if (skipped >= fmt::kDvMaxFrameBytes) return false;
            m_In.consume(fmt::DifBlock::kSize);
        }
        const bool is625 = profile->system == fmt::DvSystem::System625_50;
        unit.bytes.clear();
        if (!m_In.take(profile->frameBytes, unit.bytes)) return false;
        unit.discontinuity = m_Frame > 0 && is625 != m_Is625;
        m_Is625 = is625;
        unit.mediaNs = m_MediaNs;
        unit.frame = m_Frame++;
        m_MediaNs += profile->frameNs;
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
