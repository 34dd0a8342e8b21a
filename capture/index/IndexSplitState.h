// The per-recording state of the recording index and its split decisions, held by the engine.
// The plain members belong to the capture thread's hand-off; a recording start resets them under
// the engine's hand-off lock while no recording runs. The atomics are also set (manual-split
// request) and read (frame count) by API threads at any time.
#pragma once

#include <atomic>
#include <cstdint>

#include "FrameIndexList.h"

namespace capture {

struct IndexSplitState {
    bool autoSplit = false;                       // started by the automatic-split start
    bool skipFirstNode = false;                   // the next complete node only sets the reference time
    int64_t prevRecTime = 0;                      // time of the complete node examined last
    IndexPosition lastSplit;                      // the split point set last; {-1, -1} for none
    IndexPosition lastExamined;                   // the split walk has settled every node up to here
    std::atomic<uint64_t> framesRecorded{0};      // DV frame starts and video PES starts so far
    std::atomic<bool> manualSplitPending{false};  // a manual split waits for a frame or GOP start

    // A new recording: automatic split on or off. Leaves a manual-split request alone.
    void reset(bool automatic) {
        autoSplit = automatic;
        skipFirstNode = automatic;
        prevRecTime = 0;
        lastSplit = {};
        lastExamined = {};
        framesRecorded = 0;
    }
};

}  // namespace capture
