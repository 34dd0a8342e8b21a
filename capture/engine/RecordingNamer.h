// Names of recording files: the time-stamped, numbered and suffixed forms and the next free name.
// Pure: what exists and what time it is come from the caller, so the rules are tested as a table.
//
// Paths are absolute POSIX paths; the rules keyed on a folder use the last '/'.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "Clock.h"

namespace capture {

class RecordingNamer {
public:
    using Exists = std::function<bool(const std::u16string& path)>;

    RecordingNamer(const plat::Clock& clock, Exists exists) : m_Clock(clock), m_Exists(std::move(exists)) {}

    // "YYYYMMDDhhmmss" of the given wall time, in local time.
    std::u16string Timestamp(int64_t wallSeconds) const;
    // stem + "." + extension, or the first free of stem + "_00", "_01" ... with it.
    std::u16string UniquePath(const std::u16string& stem, const std::u16string& extension) const;
    // base + the current time stamp, made unique as above.
    std::u16string TimestampedName(const std::u16string& base, const std::u16string& extension) const;
    // base + the four-digit counter + "." + extension; the counter moves past names that exist.
    std::u16string NumberedName(const std::u16string& base, int32_t& counter,
                                const std::u16string& extension) const;
    // The path itself when free, else the first free suffixed form, the suffix going before the
    // path's extension (a dot in a folder name is no extension).
    std::u16string NextFreeName(const std::u16string& path) const;

private:
    std::u16string UniqueName(const std::u16string& stem, const std::u16string& ending) const;

    const plat::Clock& m_Clock;
    Exists m_Exists;
};

// A recording path is absolute and names something inside a folder below the root.
bool IsRecordingPath(const std::u16string& path);
// The folder of a recording path (everything before its last '/').
std::u16string FolderPart(const std::u16string& path);

}  // namespace capture
