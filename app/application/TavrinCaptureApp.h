// The application object: lets one instance run per program file name, then runs the main dialog
// until it closes. A second instance ends at once, silently, before any window exists.
#pragma once

namespace app {

class TavrinCaptureApp {
public:
    // The program's exit status.
    int run(int argc, char** argv);
};

}  // namespace app
