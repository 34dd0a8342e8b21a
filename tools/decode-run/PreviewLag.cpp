/*
 * For each non-black present, takes the stream time of the newest push made at or before it, less
 * that picture's start time. The push cursor only moves forward, so both presents and pushes must
 * be in ascending time. The second overload builds the starts from a fixed picture interval.
 */
#include "PreviewLag.h"

#include <algorithm>

namespace decoderun {

std::optional<LagFigures> previewLag(const std::vector<RecordingPreviewSurface::Present>& presents,
                                     const std::vector<PushMark>& pushes,
                                     const std::vector<double>& pictureStarts) {
    if (pushes.empty()) return std::nullopt;
    std::vector<double> lagsMs;
    size_t shown = 0;
    auto newest = pushes.begin();
    for (const auto& present : presents) {
        if (!present.picture) continue;
        // Every picture shown takes the next start, even outside the push window, so indexes stay
        // aligned with the stream.
        const size_t index = shown++;
        if (index >= pictureStarts.size()) break;
        // Only pictures shown between the first and last push are measured.
        if (present.ns < pushes.front().ns || present.ns > pushes.back().ns) continue;
        while (std::next(newest) != pushes.end() && std::next(newest)->ns <= present.ns) ++newest;
        // For example, newest push at 2.5 s and picture start 2.1 s give 400 ms.
        lagsMs.push_back((newest->streamSeconds - pictureStarts[index]) * 1000.0);
    }
    if (lagsMs.empty()) return std::nullopt;
    LagFigures figures;
    figures.pictures = lagsMs.size();
    figures.maxMs = *std::max_element(lagsMs.begin(), lagsMs.end());
    // nth_element reorders lagsMs, so the maximum is read first; with four lags this takes the
    // third smallest.
    std::nth_element(lagsMs.begin(), lagsMs.begin() + lagsMs.size() / 2, lagsMs.end());
    figures.medianMs = lagsMs[lagsMs.size() / 2];
    return figures;
}

std::optional<LagFigures> previewLag(const std::vector<RecordingPreviewSurface::Present>& presents,
                                     const std::vector<PushMark>& pushes, double pictureSeconds) {
    const auto pictures = static_cast<size_t>(
        std::count_if(presents.begin(), presents.end(), [](const auto& p) { return p.picture; }));
    std::vector<double> starts(pictures);
    // With 0.04 s pictures, the starts are 0, 0.04, 0.08 and so on.
    for (size_t i = 0; i < pictures; ++i) starts[i] = static_cast<double>(i) * pictureSeconds;
    return previewLag(presents, pushes, starts);
}

}  // namespace decoderun
