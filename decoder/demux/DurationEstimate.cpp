#include "DurationEstimate.h"

#include "StreamParser.h"

namespace UMC {

namespace {

constexpr uint32_t kProbes = 10;
constexpr uint64_t kLastWindow = 100000;
constexpr uint64_t kProgramStreamLastWindow = 10000;
constexpr double kRateRatio = 100.0;     // a rate this many times another marks a jump
constexpr double kSlowestRate = 1000.0;  // bytes per second; slower is a jump forward
constexpr double kDefaultRate = 500000.0;
constexpr int kBisections = 3;
constexpr double kScanSeconds = 2.0;  // closer than this at the rate: scan packet by packet

struct Probe {
    uint64_t position = 0;
    double time = -1.0;
};

bool ProbeAt(CheckPoints& points, uint64_t from, uint64_t limit, Probe& out) {
    if (points.GetParser()->SetPosition(from) != UMC_OK) return false;
    return points.ReadTime(limit, out.time, out.position) == UMC_OK;
}

double Rate(const Probe& a, const Probe& b) {
    return b.time > a.time ? double(b.position - a.position) / (b.time - a.time) : 0.0;
}

// The times between a and b run on at about `rate` (neither backwards nor far off it).
bool Continuous(const Probe& a, const Probe& b, double rate) {
    if (b.time < a.time) return false;
    const double r = Rate(a, b);
    if (r <= 0) return b.position - a.position < rate;  // the same time within a second's bytes
    return r * kRateRatio >= rate && r <= rate * kRateRatio;
}

// Narrows [a, b] around the jump, then walks it time by time and records the first jump found as
// a check point. Without a finding the jump is put at b, as the rate expects it. The times are
// corrected by the check points found before a.
void FindDiscontinuity(CheckPoints& points, Probe a, Probe b, double rate) {
    if (rate <= 0) rate = kDefaultRate;
    const auto read = [&](uint64_t limit, Probe& p) {
        if (points.ReadTime(limit, p.time, p.position) != UMC_OK) return false;
        p.time = points.Correct(p.position, p.time);
        return true;
    };
    for (int i = 0; i < kBisections && double(b.position - a.position) >= kScanSeconds * rate; ++i) {
        Probe mid;
        if (points.GetParser()->SetPosition(a.position + (b.position - a.position) / 2) != UMC_OK ||
            !read(b.position, mid))
            break;
        if (Continuous(a, mid, rate)) a = mid;
        else b = mid;
    }
    Probe previous = a;
    if (points.GetParser()->SetPosition(a.position + 1) == UMC_OK) {
        Probe next;
        while (read(b.position + 1, next)) {
            if (!Continuous(previous, next, rate)) {
                b = next;
                break;
            }
            previous = next;
        }
    }
    const double expected = previous.time + double(b.position - previous.position) / rate;
    points.Add(b.position, b.time - expected);
}

}  // namespace

void EstimateDuration(CheckPoints& points, TimeSpan& span) {
    span = TimeSpan{};
    StreamParser* parser = points.GetParser();
    if (!parser) return;
    const uint64_t size = parser->GetSize();
    const uint64_t step = size / kProbes;
    if (size == 0 || step == 0) return;
    const uint64_t saved = parser->GetPosition();
    const auto corrected = [&](Probe p) {
        p.time = points.Correct(p.position, p.time);
        return p;
    };

    Probe first;
    Probe last;
    if (ProbeAt(points, 0, size, first)) {
        first.time = points.Adjust(first.position, first.time);
        const int32_t type = parser->GetSystemType();
        uint64_t window = (type == SYSTEM_MPEG1_PS || type == SYSTEM_MPEG2_PS) ? kProgramStreamLastWindow
                                                                                : kLastWindow;
        for (;;) {
            const uint64_t from = size > window ? size - window : 0;
            Probe p;
            if (ProbeAt(points, from, size, p)) {
                do last = p;
                while (points.ReadTime(size, p.time, p.position) == UMC_OK);
            }
            if (last.time >= 0 || from == 0) break;
            window *= 2;
        }
    }
    if (last.time >= 0 && last.position > first.position) {
        // Walk the file; every jump found corrects the times read after it.
        Probe previous = first;
        double previousRate = -1.0;
        for (uint64_t at = first.position + step; at < last.position; at += step) {
            Probe raw;
            if (!ProbeAt(points, at, last.position, raw)) break;
            Probe p = corrected(raw);
            const double rate = Rate(previous, p);
            const bool jump = p.time < previous.time || (previousRate > 0 && previousRate > kRateRatio * rate) ||
                              (previousRate < 0 && rate < kSlowestRate);
            if (jump) {
                FindDiscontinuity(points, previous, p, previousRate);
                p = corrected(raw);
            }
            if (const double r = Rate(previous, p); r > 0) previousRate = r;
            previous = p;
        }
        last = corrected(last);
        const double timeSpan = last.time - first.time;
        if (timeSpan > 0) {
            span = {first.time, first.position, last.time, last.position, -1.0, -1.0};
            span.byteRate = double(last.position - first.position) / timeSpan;
            // The bytes before the first and after the last time stamp play too.
            span.duration = timeSpan + double(size - (last.position - first.position)) / span.byteRate;
        }
    }
    parser->SetPosition(saved);
}

}  // namespace UMC
