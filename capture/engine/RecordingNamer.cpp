// Recording file names.
#include "RecordingNamer.h"

#include <cstdio>

#include "Utf16.h"

namespace capture {
namespace {

// The folder rules in NextFreeName, IsRecordingPath and FolderPart all key on the last occurrence
// of this character.
constexpr char16_t kSeparator = u'/';
constexpr char16_t kDot = u'.';

// Formats one number with a printf format into a 32-byte buffer, then converts it to UTF-16; for
// example "_%02ld" with 3 gives "_03", and with 123 gives "_123".
std::u16string formatNumber(const char* format, long value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return plat::fromUtf8(text);
}

}  // namespace

// Each local-time field is zero-padded to its width, so normal times give 14 digits; a field wider
// than its width makes the string longer.
std::u16string RecordingNamer::Timestamp(int64_t wallSeconds) const {
    const plat::LocalTime t = m_Clock.localTime(wallSeconds);
    char text[32];
    std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return plat::fromUtf8(text);
}

// The plain stem plus ending is tried first; after that, stem_00, stem_01 and so on are tried
// until m_Exists reports a free name, so the third name taken becomes stem_01 plus ending.
std::u16string RecordingNamer::UniqueName(const std::u16string& stem, const std::u16string& ending) const {
    std::u16string path = stem + ending;
    for (long collision = 0; m_Exists(path); ++collision)
        path = stem + formatNumber("_%02ld", collision) + ending;
    return path;
}

std::u16string RecordingNamer::UniquePath(const std::u16string& stem, const std::u16string& extension) const {
    // The dot is added here rather than in UniqueName, so that NextFreeName can pass its own
    // ending, including an empty one.
    return UniqueName(stem, kDot + extension);
}

std::u16string RecordingNamer::TimestampedName(const std::u16string& base,
                                               const std::u16string& extension) const {
    // The clock is read once per call; if that stamped name is taken, the suffix goes after the
    // stamp, as base, stamp, "_00", ".", extension.
    return UniquePath(base + Timestamp(m_Clock.wallSeconds()), extension);
}

std::u16string RecordingNamer::NumberedName(const std::u16string& base, int32_t& counter,
                                            const std::u16string& extension) const {
    // The lambda captures counter by reference, so each call sees the latest increment; the
    // caller's counter is left at the number of the returned name, and a counter past 9999 prints
    // five or more digits.
    auto name = [&] { return base + formatNumber("%04ld", counter) + kDot + extension; };
    std::u16string path = name();
    while (m_Exists(path)) {
        ++counter;
        path = name();
    }
    return path;
}

std::u16string RecordingNamer::NextFreeName(const std::u16string& path) const {
    // For "/a/c.mov" the stem is "/a/c" and the ending is ".mov", giving "/a/c_00.mov" when the
    // path is taken; for "/a.b/c" the only dot lies before the last '/', so the ending is empty
    // and the suffix goes at the very end.
    size_t lastDot = path.rfind(kDot);
    const size_t lastSeparator = path.rfind(kSeparator);
    if (lastDot == std::u16string::npos || (lastSeparator != std::u16string::npos && lastDot < lastSeparator))
        lastDot = path.size();
    return UniqueName(path.substr(0, lastDot), path.substr(lastDot));
}

// True only for a leading '/' whose last '/' lies past index 0: "/f/x" and "/f/" pass, while "/x"
// and "" fail.
bool IsRecordingPath(const std::u16string& path) {
    const size_t lastSeparator = path.rfind(kSeparator);
    return !path.empty() && path.front() == kSeparator && lastSeparator != std::u16string::npos &&
           lastSeparator > 0;
}

// "/f/x" gives "/f"; with no '/' at all, rfind gives npos and substr returns the whole path.
std::u16string FolderPart(const std::u16string& path) { return path.substr(0, path.rfind(kSeparator)); }

}  // namespace capture
