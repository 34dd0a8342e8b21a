// SIGINT and SIGTERM as a request to end cleanly: the first one sets a flag the main loop reads.
// What a later one does is the caller's choice: end the process at once (should the clean end
// hang), or only say that the clean end is still under way, so that a second Ctrl-C or a signal
// to the whole process group cannot cut a file short.
#pragma once

namespace runsupport {

enum class RepeatedInterrupt {
    EndsProcess,   // the default action of the signal
    StillClosing,  // the text given is written to stderr, nothing else happens
};

// `stillClosing` is the line written for each later signal (RepeatedInterrupt::StillClosing).
void catchInterrupts(RepeatedInterrupt repeated = RepeatedInterrupt::EndsProcess,
                     const char* stillClosing = nullptr);
bool interrupted();

}  // namespace runsupport
