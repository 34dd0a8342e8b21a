// Lookups in the table of standard frame rates.
#include "FrameRate.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace fmt {

namespace {

constexpr double kNearTolerance = 0.001;

// Returns the first row in table order that matches, or null when none does.
template <class Pred>
const FrameRate* findRate(Pred pred) {
    const auto* row = std::find_if(std::begin(kFrameRates), std::end(kFrameRates), pred);
    return row == std::end(kFrameRates) ? nullptr : row;
}

}  // namespace

const FrameRate* FrameRateOfRate(double rate) {
    // An exact comparison of doubles: 23.98 finds no row here, though FrameRateNear does not find
    // it either.
    return findRate([&](const FrameRate& r) { return r.rate == rate; });
}

const FrameRate* FrameRateNear(double rate) {
    return findRate([&](const FrameRate& r) { return std::fabs(r.rate - rate) < kNearTolerance; });
}

const FrameRate* FrameRateOfAvgTimePerFrame(int64_t avgTimePerFrame) {
    return findRate([&](const FrameRate& r) { return r.avgTimePerFrame == avgTimePerFrame; });
}

const FrameRate* FrameRateOfCode(int32_t code) {
    return findRate([&](const FrameRate& r) { return r.code == code; });
}

}  // namespace fmt
