#include "DurationEstimate.h"

#include <algorithm>
#include <array>
#include <vector>

#include "MediaData.h"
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
constexpr double kScanSeconds = 2.0;              // closer than this at the rate: scan packet by packet
constexpr uint64_t kStartWalk = 4 * 1024 * 1024;  // bytes searched for every track's first time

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

// Narrows [a, b] around the jump, then, once it is short, walks it time by time and records the
// first jump found as a check point. Without a finding the jump is put at b, as the rate expects. The times
// are corrected by the check points found before a.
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
        if (Continuous(a, mid, rate))
            a = mid;
        else
            b = mid;
    }
    Probe previous = a;
    // Only a short stretch is walked packet by packet; the file is read at few places.
    const bool close = double(b.position - a.position) < kScanSeconds * rate;
    if (close && points.GetParser()->SetPosition(a.position + 1) == UMC_OK) {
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

// Each track's PES start times (corrected) from the parser's packets between `from` and `to`,
// until `enough` says so.
using PesTimes = std::array<std::vector<double>, StreamParser::kMaxTracks>;

template <class Enough>
void GatherPesTimes(CheckPoints& points, uint64_t from, uint64_t to, PesTimes& times, Enough enough) {
    StreamParser* parser = points.GetParser();
    if (parser->SetPosition(from) != UMC_OK) return;
    SplMediaData packet;
    uint32_t track = 0;
    while (parser->GetPosition() < to && !enough() && parser->CheckNextData(&packet, &track) == UMC_OK) {
        if ((packet.m_uiFlags & StreamPacket::kPesStart) && packet.GetTime() >= 0 && track < times.size())
            times[track].push_back(points.Correct(packet.GetAbsPos(), packet.GetTime()));
        if (parser->MoveToNextHeader() != UMC_OK) break;
    }
}

// The presented span: from the earliest first time stamp of the tracks to the latest last one
// plus that track's frame step (the smallest gap between its time stamps near the end). -1 when
// the file shows none.
double PresentationDuration(CheckPoints& points, uint64_t size, uint64_t window) {
    StreamParser* parser = points.GetParser();
    PesTimes head;
    const auto everyTrackStarted = [&] {
        const uint32_t count = parser->GetNumberOfTracks();
        for (uint32_t i = 0; i < count; ++i)
            if (head[i].empty()) return false;
        return count > 0;
    };
    GatherPesTimes(points, 0, std::min(size, kStartWalk), head, everyTrackStarted);
    double start = -1.0;
    for (const auto& times : head)
        if (!times.empty() && (start < 0 || times.front() < start)) start = times.front();
    if (start < 0) return -1.0;

    PesTimes tail;
    for (;;) {
        tail = PesTimes{};
        const uint64_t from = size > window ? size - window : 0;
        GatherPesTimes(points, from, size, tail, [] { return false; });
        bool enough = true;
        for (uint32_t i = 0; i < tail.size(); ++i)
            if (!head[i].empty() && tail[i].size() < 2) enough = false;
        if (enough || from == 0) break;
        window *= 2;
    }
    double end = -1.0;
    for (auto& times : tail) {
        if (times.empty()) continue;
        std::sort(times.begin(), times.end());
        double step = 0;
        for (size_t i = 1; i < times.size(); ++i)
            if (const double gap = times[i] - times[i - 1]; gap > 0 && (step == 0 || gap < step)) step = gap;
        end = std::max(end, times.back() + step);
    }
    return end > start ? end - start : -1.0;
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
    uint64_t lastWindow = kLastWindow;
    if (ProbeAt(points, 0, size, first)) {
        first.time = points.Adjust(first.position, first.time);
        const int32_t type = parser->GetSystemType();
        lastWindow =
            (type == SYSTEM_MPEG1_PS || type == SYSTEM_MPEG2_PS) ? kProgramStreamLastWindow : kLastWindow;
        uint64_t window = lastWindow;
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
            const bool jump = p.time < previous.time ||
                              (previousRate > 0 && previousRate > kRateRatio * rate) ||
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
            // The clock's span differs from what is presented by the multiplex delay at either
            // end; the presented span is the duration when the PES show it.
            span.duration = PresentationDuration(points, size, lastWindow);
            if (span.duration < 0) span.duration = timeSpan;
        }
    }
    parser->SetPosition(saved);
}

}  // namespace UMC
