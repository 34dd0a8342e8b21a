// INI profile files (see IniFile.h for the rules).
#include "IniFile.h"

#include <algorithm>
#include <cctype>

#include "File.h"

namespace plat {
namespace {

// A file that starts with these three bytes has them skipped by parse. text() never writes them
// back.
constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";
constexpr std::string_view BLANKS = " \t";

// Strips spaces and tabs only, so "  a b\t" gives "a b". An empty or all-blank text gives an empty
// view.
std::string_view trim(std::string_view s) {
    const size_t first = s.find_first_not_of(BLANKS);
    if (first == std::string_view::npos) return {};
    const size_t last = s.find_last_not_of(BLANKS);
    return s.substr(first, last - first + 1);
}

// Drops one pair of equal quotes that enclose the whole text: "\"x\"" and 'x' both give x. "\"x'"
// and a lone quote stay as they are.
std::string_view unquote(std::string_view s) {
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front())
        return s.substr(1, s.size() - 2);
    return s;
}

}  // namespace

// Compares byte by byte through tolower. The cast to unsigned char keeps bytes above 0x7F from
// reaching tolower as negative values.
bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

bool IniFile::load(const std::string& utf8Path) {
    // Cleared first, so every failure below leaves the contents empty.
    m_Lines.clear();
    File file;
    if (!file.open(utf8Path, File::Mode::Read)) return false;
    std::string text;
    char buffer[8192];
    // Appends in 8 kB chunks until read gives 0, so the whole file is held in memory before
    // parsing.
    for (size_t n; (n = file.read(buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    // A nonzero error after the loop makes the load fail with nothing parsed.
    if (file.lastError() != 0) return false;
    parse(text);
    return true;
}

void IniFile::parse(std::string_view text) {
    m_Lines.clear();
    if (text.substr(0, UTF8_BOM.size()) == UTF8_BOM) text.remove_prefix(UTF8_BOM.size());
    // Splits on LF. A last line without LF still becomes a line, while a final LF adds no empty
    // line, so "a\nb" and "a\nb\n" both give two lines.
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // A CR left before the LF is dropped, so CRLF files are written back with LF only.
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);

        Line line;
        // The raw line is kept for writing, so lines that setString does not touch are saved as
        // they were read.
        line.text = raw;
        const std::string_view body = trim(raw);
        // Any trimmed line framed by brackets is a header, even "[]" with an empty name. The name
        // inside the brackets is trimmed too.
        if (body.size() >= 2 && body.front() == '[' && body.back() == ']') {
            line.kind = Line::Kind::Section;
            line.name = trim(body.substr(1, body.size() - 2));
        } else if (!body.empty() && body.front() != ';' && body.front() != '#') {
            const size_t eq = body.find('=');
            // A line with no '=', or with '=' first, stays Other, as blank lines and ';' or '#'
            // comments do. The value keeps everything after the first '=', inline comments
            // included.
            if (eq != std::string_view::npos && eq > 0) {
                line.kind = Line::Kind::Entry;
                line.name = trim(body.substr(0, eq));
                line.value = trim(body.substr(eq + 1));
            }
        }
        // Each input line gives exactly one element, whatever its kind, so an index is the file
        // line number minus one.
        m_Lines.push_back(std::move(line));
    }
}

std::string IniFile::text() const {
    std::string out;
    for (const Line& line : m_Lines) {
        out += line.text;
        // Every line ends in LF, so the result ends with LF unless there are no lines.
        out += '\n';
    }
    return out;
}

bool IniFile::save(const std::string& utf8Path) const {
    File file;
    if (!file.open(utf8Path, File::Mode::CreateTruncate)) return false;
    const std::string body = text();
    // Both the write and the close are checked, and either one failing gives false; by then the
    // file has already been truncated.
    const bool written = file.write(body.data(), body.size());
    const bool closed = file.close();
    return written && closed;
}

size_t IniFile::findSection(std::string_view section) const {
    for (size_t i = 0; i < m_Lines.size(); ++i) {
        if (m_Lines[i].kind == Line::Kind::Section && equalsNoCase(m_Lines[i].name, section)) return i;
    }
    // The size of m_Lines means "not found", and callers compare against it.
    return m_Lines.size();
}

size_t IniFile::sectionEnd(size_t header) const {
    size_t i = header + 1;
    while (i < m_Lines.size() && m_Lines[i].kind != Line::Kind::Section) ++i;
    return i;
}

// Only the first matching section is searched, so keys under a later repeat of it are never read.
// The quotes are dropped here, while the stored value keeps them.
std::optional<std::string> IniFile::value(std::string_view section, std::string_view key) const {
    const size_t header = findSection(section);
    if (header == m_Lines.size()) return std::nullopt;
    const size_t end = sectionEnd(header);
    for (size_t i = header + 1; i < end; ++i) {
        if (m_Lines[i].kind == Line::Kind::Entry && equalsNoCase(m_Lines[i].name, key))
            return std::string(unquote(m_Lines[i].value));
    }
    return std::nullopt;
}

std::string IniFile::getString(std::string_view section, std::string_view key,
                               std::string_view fallback) const {
    auto v = value(section, key);
    return v ? *v : std::string(fallback);
}

int64_t IniFile::getInt(std::string_view section, std::string_view key, int64_t fallback) const {
    auto v = value(section, key);
    if (!v) return fallback;
    std::string_view s = *v;
    bool negative = false;
    // One leading sign is taken. "+5" gives 5 and "-12abc" gives -12, while "abc" or an empty
    // value gives 0, not the fallback.
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int64_t result = 0;
    // Reading stops at the first character that is not a digit.
    for (char c : s) {
        if (c < '0' || c > '9') break;
        if (result > (INT64_MAX - (c - '0')) / 10) break;  // saturate rather than overflow
        result = result * 10 + (c - '0');
    }
    return negative ? -result : result;
}

std::vector<std::string> IniFile::sections() const {
    std::vector<std::string> out;
    for (const Line& line : m_Lines) {
        if (line.kind != Line::Kind::Section) continue;
        bool seen = false;
        // Compares against every name kept so far, so a repeat is skipped and the spelling of the
        // first occurrence is returned. The cost grows with the square of the number of sections.
        for (const auto& name : out) seen = seen || equalsNoCase(name, line.name);
        if (!seen) out.push_back(line.name);
    }
    return out;
}

std::vector<std::string> IniFile::keys(std::string_view section) const {
    std::vector<std::string> out;
    const size_t header = findSection(section);
    if (header == m_Lines.size()) return out;
    const size_t end = sectionEnd(header);
    for (size_t i = header + 1; i < end; ++i) {
        if (m_Lines[i].kind != Line::Kind::Entry) continue;
        bool seen = false;
        // The same check per key, within the first matching section only.
        for (const auto& name : out) seen = seen || equalsNoCase(name, m_Lines[i].name);
        if (!seen) out.push_back(m_Lines[i].name);
    }
    return out;
}

std::vector<IniFile::Repeat> IniFile::repeats() const {
    struct Seen {
        std::string name;
        size_t line;
    };
    // Looks up an earlier name through equalsNoCase.
    auto find = [](const std::vector<Seen>& seen, const std::string& name) {
        return std::find_if(seen.begin(), seen.end(),
                            [&](const Seen& s) { return equalsNoCase(s.name, name); });
    };
    std::vector<Repeat> out;
    std::vector<Seen> sections;
    std::vector<Seen> keys;  // of the current section
    std::string section;
    bool repeatedSection = false;  // its keys are read by nobody; the section's own repeat says so
    // Line numbers are the index plus one. Entries before the first header are checked among
    // themselves under an empty section name.
    for (size_t i = 0; i < m_Lines.size(); ++i) {
        const Line& line = m_Lines[i];
        if (line.kind == Line::Kind::Section) {
            section = line.name;
            keys.clear();
            const auto first = find(sections, line.name);
            repeatedSection = first != sections.end();
            if (repeatedSection)
                out.push_back({i + 1, first->line, line.name, {}});
            else
                sections.push_back({line.name, i + 1});
        } else if (line.kind == Line::Kind::Entry && !repeatedSection) {
            const auto first = find(keys, line.name);
            if (first != keys.end())
                out.push_back({i + 1, first->line, section, line.name});
            else
                keys.push_back({line.name, i + 1});
        }
    }
    return out;
}

void IniFile::setString(std::string_view section, std::string_view key, std::string_view value) {
    Line entry;
    entry.kind = Line::Kind::Entry;
    entry.name = key;
    entry.value = value;
    // The new line is written as key=value with no blanks and no quoting, whatever the value
    // holds.
    entry.text = std::string(key) + "=" + std::string(value);

    size_t header = findSection(section);
    // An unknown section gets its header and the entry appended at the end of the file.
    if (header == m_Lines.size()) {
        Line head;
        head.kind = Line::Kind::Section;
        head.name = section;
        head.text = "[" + std::string(section) + "]";
        m_Lines.push_back(std::move(head));
        m_Lines.push_back(std::move(entry));
        return;
    }
    const size_t end = sectionEnd(header);
    // Stays at the header when the section has no entries, so the key then goes directly below the
    // header.
    size_t lastEntry = header;
    for (size_t i = header + 1; i < end; ++i) {
        if (m_Lines[i].kind != Line::Kind::Entry) continue;
        if (equalsNoCase(m_Lines[i].name, key)) {
            entry.name = m_Lines[i].name;  // the key keeps the spelling it had
            entry.text = entry.name + "=" + std::string(value);
            // The whole line is replaced, so the old spacing and any quotes around the value are
            // lost.
            m_Lines[i] = std::move(entry);
            return;
        }
        // For the lines "[s]", "a=1", a blank line and "[t]", this ends at 1, and a new key is
        // inserted at 2, above the blank line.
        lastEntry = i;
    }
    // After the section's last entry, so blank lines and comments that close it stay below.
    m_Lines.insert(m_Lines.begin() + static_cast<std::ptrdiff_t>(lastEntry + 1), std::move(entry));
}

}  // namespace plat
