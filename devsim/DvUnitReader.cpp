// DV source units: whole DIF frames, found by their header block and sized by its DSF bit.
#include "DvProfile.h"
#include "SimUnitReader.h"

namespace plat::devices::sim {
namespace {

class DvUnitReader : public SimUnitReader {
public:
    explicit DvUnitReader(std::unique_ptr<SimByteSource> source) : m_In(std::move(source)) {}

    bool next(SimUnit& unit) override {
        // The frame is read straight into the unit's buffer: first its header block, then the rest
        // behind it. A buffer reused from a frame of the same system keeps its size, so it is
        // neither reallocated nor zero-filled.
        std::vector<uint8_t>& bytes = unit.bytes;
        if (bytes.size() < fmt::DifBlock::kSize) bytes.resize(fmt::DifBlock::kSize);
        const std::span<uint8_t> block(bytes.data(), fmt::DifBlock::kSize);
        // Resynchronise on the next frame header, at most one frame's worth of blocks ahead.
        const fmt::DvProfile* profile = nullptr;
        for (size_t skipped = 0;; skipped += fmt::DifBlock::kSize) {
            if (!m_In.readExact(block)) return false;
            profile = fmt::DvProfileOfHeaderBlock(block);
            if (profile) break;
            if (skipped >= fmt::kDvMaxFrameBytes) return false;
        }
        const bool is625 = profile->system == fmt::DvSystem::System625_50;
        bytes.resize(profile->frameBytes);
        if (!m_In.readExact(std::span<uint8_t>(bytes).subspan(fmt::DifBlock::kSize))) return false;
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
