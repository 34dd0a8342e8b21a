#include "Vc1SequenceHeader.h"

#include "BitReader.h"

namespace fmt {

namespace {

constexpr uint32_t kAdvancedProfile = 3;
constexpr uint32_t kAspectRatioExplicit = 15;
// FRAMERATENR 1..7 and FRAMERATEDR 1..2 (6.1.14.4).
constexpr double kFrameRateNumerators[] = {24, 25, 30, 50, 60, 48, 72};
constexpr double kFrameRateDenominators[] = {1000, 1001};

double FrameRateOf(BitReader& r) {
    if (!r.flag()) return 0;  // FRAMERATE_FLAG
    if (r.flag()) {           // FRAMERATEIND: FRAMERATEEXP, (value + 1) / 32
        return (r.bits(16) + 1) / 32.0;
    }
    const uint32_t nr = r.bits(8), dr = r.bits(4);
    if (nr < 1 || nr > std::size(kFrameRateNumerators) || dr < 1 || dr > std::size(kFrameRateDenominators))
        return 0;
    return kFrameRateNumerators[nr - 1] * 1000.0 / kFrameRateDenominators[dr - 1];
}

}  // namespace

std::optional<Vc1Sequence> ParseVc1SequenceHeader(std::span<const uint8_t> header) {
    BitReader r(header);
    if (r.bits(2) != kAdvancedProfile) return std::nullopt;  // PROFILE
    r.bits(3 + 2 + 3 + 5 + 1);  // LEVEL, COLORDIFF_FORMAT, FRMRTQ/BITRTQ_POSTPROC, POSTPROCFLAG
    Vc1Sequence s{};
    s.width = static_cast<int32_t>(r.bits(12) + 1) * 2;   // MAX_CODED_WIDTH
    s.height = static_cast<int32_t>(r.bits(12) + 1) * 2;  // MAX_CODED_HEIGHT
    r.bits(6);            // PULLDOWN, INTERLACE, TFCNTRFLAG, FINTERPFLAG, RESERVED, PSF
    if (r.flag()) {       // DISPLAY_EXT
        r.bits(14 + 14);  // DISP_HORIZ_SIZE, DISP_VERT_SIZE
        if (r.flag() && r.bits(4) == kAspectRatioExplicit) r.bits(16);  // ASPECT_RATIO, its width and height
        s.frameRate = FrameRateOf(r);
    }
    if (!r.ok()) return std::nullopt;
    return s;
}

}  // namespace fmt
