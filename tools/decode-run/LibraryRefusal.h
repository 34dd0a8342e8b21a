// Why the library refused what it was given: the first error it logged (an unknown container, a
// track nothing decodes, a path too long), kept for decode-run's last line. libav's own complaints
// about the data are not reasons.
#pragma once

#include <optional>
#include <string>

namespace decoderun {

// From now on, notes the library's first logged error (the platform log's observer).
void watchLibraryErrors();
std::optional<std::string> firstLibraryError();

}  // namespace decoderun
