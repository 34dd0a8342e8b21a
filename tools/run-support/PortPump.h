// Handling a queued message port's messages until a condition holds, as a headless driver waits
// for what a library reports.
#pragma once

#include <chrono>
#include <functional>

#include "MessagePort.h"

namespace runsupport {

// Handles messages until done() holds; false when the time-out passed first. Owner thread only.
bool pumpUntil(plat::MessagePort& port, const std::function<bool()>& done, std::chrono::milliseconds timeout);

}  // namespace runsupport
