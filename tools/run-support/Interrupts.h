// SIGINT and SIGTERM as a request to end cleanly: the first one sets a flag the main loop reads;
// a second one (the handler is then reset) ends the process at once, should the clean end hang.
#pragma once

namespace runsupport {

void catchInterrupts();
bool interrupted();

}  // namespace runsupport
