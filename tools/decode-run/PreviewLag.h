// How far the preview of a pushed stream runs behind its pushes: at each picture shown while the
// pushes went on, the stream time of the newest byte pushed by then less the stream time of the
// picture on screen. The capture side shows the time code of its newest bytes, so this is how far
// the picture trails the time code.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "RecordingPreviewSurface.h"

namespace decoderun {

struct PushMark {
    int64_t ns;            // when the portion was pushed (clock nanoseconds)
    double streamSeconds;  // the stream time at the end of everything pushed by then
};

struct LagFigures {
    size_t pictures = 0;  // pictures measured: those shown while the pushes went on
    double medianMs = 0;
    double maxMs = 0;
};

// `pictureSeconds` is one picture's stream time; the n-th picture shown (blue back left out) is
// taken as the stream's n-th. None when no picture came while pushing.
std::optional<LagFigures> previewLag(const std::vector<RecordingPreviewSurface::Present>& presents,
                                     const std::vector<PushMark>& pushes, double pictureSeconds);
// The same with each picture's own stream time (`pictureStarts`, in stream order): the n-th picture
// shown is the stream's n-th, so a stream whose picture rate changes part-way is measured right.
// Pictures shown past the last start are not measured.
std::optional<LagFigures> previewLag(const std::vector<RecordingPreviewSurface::Present>& presents,
                                     const std::vector<PushMark>& pushes,
                                     const std::vector<double>& pictureStarts);

}  // namespace decoderun
