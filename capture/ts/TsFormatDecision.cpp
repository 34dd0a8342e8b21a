// Format decision table of HDV transport streams.
#include "TsFormatDecision.h"

#include <array>
#include <initializer_list>

#include "CaptureNotify.h"

namespace capture {

namespace {

// A mask with one bit per listed value (frame-rate codes, frame kinds, pulldown kinds).
constexpr uint32_t Bits(std::initializer_list<int> values) {
    uint32_t mask = 0;
    // Each value sets its own bit. For example, Bits({4, 5}) is 0x30, which stands for frame-rate
    // codes 4 and 5.
    for (int v : values) mask |= 1u << v;
    return mask;
}
// Matches skips the rate test entirely for this value, so even a negative or out-of-range frame
// rate passes.
constexpr uint32_t kAnyRate = ~0u;
constexpr int32_t kAnyScan = 0;
constexpr uint32_t kAnyRegistration = 0;

enum class Further { None, FrameKind, Pulldown };

struct DecisionRow {
    int32_t patKind;
    uint32_t registration;  // kAnyRegistration or the format identifier
    int32_t scanType;       // kAnyScan or a ScanType
    uint32_t rates;         // mask of FrameRateCode values
    Further further;
    uint32_t values;  // FrameKind: mask of frame kinds; Pulldown: mask of pulldown kinds
    int32_t formatCode;
};

// First matching row wins.
constexpr std::array<DecisionRow, 17> kDecisionTable = {{
    {PAT_PMT_ONLY, kAnyRegistration, kAnyScan, kAnyRate, Further::None, 0, FMT_MPEG2TS},
    {PAT_WITH_NIT, REGISTRATION_TSHV, SCAN_INTERLACED, Bits({4, 5}), Further::FrameKind, Bits({0}),
     FMT_HDV_1080_60I},
    {PAT_WITH_NIT, REGISTRATION_TSHV, SCAN_INTERLACED, Bits({4, 5}), Further::FrameKind, Bits({1}),
     FMT_HDV_1080_24PA},
    {PAT_WITH_NIT, REGISTRATION_TSHV, SCAN_INTERLACED, Bits({4, 5}), Further::FrameKind, Bits({3}),
     FMT_HDV_1080_30P},
    {PAT_WITH_NIT, REGISTRATION_TSHV, SCAN_INTERLACED, Bits({3}), Further::FrameKind, Bits({0}),
     FMT_HDV_1080_50I},
    {PAT_WITH_NIT, REGISTRATION_TSHV, SCAN_INTERLACED, Bits({3}), Further::FrameKind, Bits({2}),
     FMT_HDV_1080_25P},
    {PAT_WITH_NIT, REGISTRATION_TSHV, SCAN_PROGRESSIVE, Bits({4, 5}), Further::Pulldown, Bits({4}),
     FMT_HDV_1080_30F},
    {PAT_WITH_NIT, REGISTRATION_TSHV, SCAN_PROGRESSIVE, Bits({3}), Further::Pulldown, Bits({3}),
     FMT_HDV_1080_25F},
    {PAT_WITH_NIT, REGISTRATION_TSHV, SCAN_PROGRESSIVE, Bits({3, 4, 5}), Further::Pulldown, Bits({1}),
     FMT_HDV_1080_24F},
    {PAT_WITH_NIT, REGISTRATION_TSHV, SCAN_PROGRESSIVE, Bits({1, 2}), Further::None, 0, FMT_HDV_1080_24P},
    {PAT_WITH_NIT, REGISTRATION_MTRM, kAnyScan, Bits({7, 8}), Further::Pulldown, Bits({1, 2}),
     FMT_HDV_720_24P},
    {PAT_WITH_NIT, REGISTRATION_MTRM, kAnyScan, Bits({7, 8}), Further::None, 0, FMT_HDV_720_60P},
    {PAT_WITH_NIT, REGISTRATION_MTRM, kAnyScan, Bits({6}), Further::Pulldown, Bits({3}), FMT_HDV_720_25P},
    {PAT_WITH_NIT, REGISTRATION_MTRM, kAnyScan, Bits({6}), Further::None, 0, FMT_HDV_720_50P},
    {PAT_WITH_NIT, REGISTRATION_MTRM, kAnyScan, Bits({4, 5}), Further::None, 0, FMT_HDV_720_30P},
    {PAT_WITH_NIT, REGISTRATION_MTRM, kAnyScan, Bits({3}), Further::None, 0, FMT_HDV_720_25P},
    {PAT_WITH_NIT, REGISTRATION_MTRM, kAnyScan, Bits({1, 2}), Further::None, 0, FMT_HDV_720_24P},
}};

// Values outside 0..31 never match, so the shift never goes past the mask width.
bool InMask(uint32_t mask, int32_t value) { return value >= 0 && value < 32 && (mask >> value & 1u) != 0; }

bool Matches(const DecisionRow& row, const TsDetectionState& ts, const StreamFormatState& format) {
    // The PAT kind has no wildcard, so a state still at PAT_NONE matches no row at all.
    if (row.patKind != ts.patKind) return false;
    if (row.registration != kAnyRegistration && row.registration != ts.registration) return false;
    if (row.scanType != kAnyScan && row.scanType != ts.scanType) return false;
    if (row.rates != kAnyRate && !InMask(row.rates, format.frameRate)) return false;
    switch (row.further) {
        case Further::None:
            return true;
        case Further::FrameKind:
            // The frame kind is set only from TSHV 'H' packs. A TSHV interlaced stream at rate
            // code 4 with kind 2 therefore matches no row and gives -1.
            return InMask(row.values, ts.tshvFrameKind);
        case Further::Pulldown:
            return InMask(row.values, format.pulldown);
    }
    // Reached only for a further value outside the enum.
    return false;
}

}  // namespace

int32_t DecideTsFormat(const TsDetectionState& ts, const StreamFormatState& format) {
    // Every row needs all three flags. Even a PAT_PMT_ONLY stream, which the first row would take
    // whatever its registration, waits for its video sequence header.
    if (!ts.patFound || !ts.pmtComplete || !ts.videoSequenceFound) return -1;
    // Row order decides between rows that share rates. At MTRM rate code 7, pulldown 1 reaches the
    // FMT_HDV_720_24P row first; a pulldown outside 1..2 falls through to FMT_HDV_720_60P.
    for (const auto& row : kDecisionTable) {
        if (Matches(row, ts, format)) return row.formatCode;
    }
    return -1;
}

}  // namespace capture
