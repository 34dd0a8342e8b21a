// A bound on the clean end of a run: armed before the recording closes, it ends the process with
// a clear word when the close has not returned in time, so that a hung close never leaves a
// process waiting without saying why. A thread waits for the disarm; nothing polls.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

namespace capturerun {

class ClosingBound {
public:
    // After `bound`, writes "capture-run: <what> did not end within N s; ..." and exits with `exitCode`.
    ClosingBound(std::chrono::seconds bound, std::string what, int exitCode);
    ~ClosingBound();  // disarms
    ClosingBound(const ClosingBound&) = delete;
    ClosingBound& operator=(const ClosingBound&) = delete;

private:
    std::mutex m_Lock;
    std::condition_variable m_Done;
    bool m_Disarmed = false;  // guarded by m_Lock
    std::thread m_Thread;
};

}  // namespace capturerun
