// What a stream parser found that the program is told about: status codes with their values in
// the order the parser met them. Parsers only fill it; the engine's format announcer posts it.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "CaptureNotify.h"

namespace capture {

class FormatFindings {
public:
    using Finding = std::pair<int32_t, int32_t>;  // status code, value

    void add(CaptureNotify code, int64_t value) {
        m_Findings.emplace_back(static_cast<int32_t>(code), static_cast<int32_t>(value));
    }
    const std::vector<Finding>& all() const { return m_Findings; }
    bool empty() const { return m_Findings.empty(); }
    // Keeps the capacity: the capture thread fills it again every poll.
    void clear() { m_Findings.clear(); }

private:
    std::vector<Finding> m_Findings;
};

}  // namespace capture
