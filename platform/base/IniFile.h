// INI profile files with the rules of the classic profile API: section and key names compare
// without regard to ASCII case and the first match wins; a write replaces the first matching key
// in place, appends a new key at the end of its section and a new section at the end of the file.
// Files are written as UTF-8 without BOM with LF line ends; reads tolerate a BOM and CRLF.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "PlatformExport.h"

namespace plat {

class PLAT_BASE_API IniFile {
public:
    IniFile() = default;

    // Replaces the contents with the file's; false (contents empty) when it cannot be read.
    bool load(const std::string& utf8Path);
    // Replaces the contents with the given text.
    void parse(std::string_view text);
    // Writes the contents; false when any write or the close failed.
    bool save(const std::string& utf8Path) const;
    std::string text() const;

    // The value of the first matching key of the first matching section. Surrounding blanks are
    // dropped, and one pair of matching quotes around the whole value.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    std::string getString(std::string_view section, std::string_view key,
                          std::string_view fallback = {}) const;
    // The leading decimal integer of the value (an optional sign, then digits; 0 when there are
    // none), or the fallback when the key is missing.
    int64_t getInt(std::string_view section, std::string_view key, int64_t fallback) const;

    // Section names in file order; a repeated section is named once.
    std::vector<std::string> sections() const;
    // Keys of the first matching section, in order; a repeated key is named once.
    std::vector<std::string> keys(std::string_view section) const;

    void setString(std::string_view section, std::string_view key, std::string_view value);

    // A section, or a key within one section, given again: the first one wins, so the later one
    // is read by nobody. Lines count from 1; key is empty for a section.
    struct Repeat {
        size_t line = 0;
        size_t firstLine = 0;
        std::string section;
        std::string key;
    };
    std::vector<Repeat> repeats() const;

private:
    struct Line {
        enum class Kind { Other, Section, Entry } kind = Kind::Other;
        std::string text;   // the line as it will be written
        std::string name;   // section name or key
        std::string value;  // entry value as read
    };

    // Index of the header line of the first matching section, or lines.size().
    size_t findSection(std::string_view section) const;
    // One past the last line belonging to the section whose header is at `header`.
    size_t sectionEnd(size_t header) const;

    std::vector<Line> m_Lines;
};

// ASCII case-insensitive equality, as the profile API compares names.
PLAT_BASE_API bool equalsNoCase(std::string_view a, std::string_view b);

}  // namespace plat
