// A 60 s tape recorded by capture-run from a simulated camera, as a person would run it: the tapes
// (ffmpeg-made PAL DV, a generated HDV 1080i transport stream), the simulator file that plays one
// at a pacing, a measured capture-run process, and the check that a recording is an unbroken run
// of the looping tape.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "MeasuredProcess.h"

namespace bench {

struct Tape {
    std::string id;         // "dv" or "hdv"
    std::string name;       // for the tables
    std::string kind;       // the simulator's Kind
    std::string extension;  // of recordings, with the dot
    std::string dvgrabFormat;
    std::string path;
    size_t unit = 0;     // a DV frame or a TS packet: recordings start and end on these
    double seconds = 0;  // playing time
    std::vector<char> bytes;
    double bytesPerSecond() const { return static_cast<double>(bytes.size()) / seconds; }
};

constexpr int kTapeSeconds = 60;

// Makes the tape of about `seconds` in `folder` and reads it in; an error text when it cannot.
std::optional<std::string> makeTape(Tape& tape, const std::string& id, const std::string& folder,
                                    int seconds = kTapeSeconds);

struct CaptureRunResult {
    MeasuredRun run;
    std::string output;  // capture-run's standard output and error
    bool has(const std::string& text) const { return output.find(text) != std::string::npos; }
};

// capture-run records the tape, played by a simulated camera at `speed` times real time (looping or
// once), to `recording` for `seconds` of wall-clock time.
CaptureRunResult runCaptureRun(const Tape& tape, double speed, bool loop, double seconds,
                               const std::string& recording, const std::string& folder);

// How a recording compares with the looping tape.
struct SliceCheck {
    size_t bytes = 0;    // the recording's size
    size_t matched = 0;  // bytes from its start that are an unbroken run of the tape
    bool startFound = false;
    // When the start lies nowhere at a unit boundary: how far into a unit of the tape the
    // recording's first bytes lie, if they lie anywhere (the frame alignment was lost).
    std::optional<size_t> startIntoUnit;
    bool exact() const { return startFound && matched == bytes; }
};

// Finds where the recording's first bytes lie in the tape (at a unit boundary), then compares the
// whole recording, block by block, with the tape from there on, running on from the tape's start
// after its end.
SliceCheck checkLoopedSlice(const Tape& tape, const std::string& recording);

}  // namespace bench
