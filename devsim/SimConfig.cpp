// Reading the simulated provider's INI file.
#include "SimConfig.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "File.h"
#include "ParseNumber.h"

namespace plat::devices::sim {
namespace {

// A row of a name table: the text a key's value must match, without regard to case, and the enum
// value it stands for.
template <class T>
struct Named {
    std::string_view name;
    T value;
};

constexpr Named<SimBus> BUSES[] = {{"avc", SimBus::Avc}, {"usb", SimBus::Usb}, {"other", SimBus::Other}};
constexpr Named<SimKind> KINDS[] = {{"dv", SimKind::Dv},
                                    {"hdv", SimKind::Hdv},
                                    {"yuy2", SimKind::Yuy2},
                                    {"mjpeg", SimKind::Mjpeg},
                                    {"pcm", SimKind::Pcm}};
// The Avc names of the converter roles; a row with None lets a section on the avc bus answer no
// AV/C at all.
constexpr Named<SimAvcRole> AVC_ROLES[] = {{"deck", SimAvcRole::Deck},
                                           {"camera", SimAvcRole::Camera},
                                           {"tavrin-pro", SimAvcRole::TavrinPro},
                                           {"tavrin-mini", SimAvcRole::TavrinMini},
                                           {"kessa", SimAvcRole::Kessa},
                                           {"none", SimAvcRole::None}};

// Returns the value of the first row whose name equals the text without regard to case, so "AVC"
// and "avc" both give SimBus::Avc; nothing when no row matches.
template <class T, size_t N>
std::optional<T> lookup(const Named<T> (&table)[N], std::string_view name) {
    for (const auto& row : table) {
        if (equalsNoCase(row.name, name)) return row.value;
    }
    return std::nullopt;
}

// The numbers a section may set: their member and the range that makes sense for a device.
template <class T, class Member = T>
struct NumberKey {
    std::string_view key;
    Member SimDeviceConfig::*member;
    T low;
    T high;
};

// Member is the field's own type unless given apart. FLAG_KEYS parse an int32_t in 0..1 and store
// it into a bool member, so "Loop=2" is refused rather than read as true.
constexpr NumberKey<double> REAL_KEYS[] = {
    {"Speed", &SimDeviceConfig::speed, 0.0, 1000.0},  // 0: as fast as possible
    {"FrameRate", &SimDeviceConfig::frameRate, 5.0, 240.0},
};
constexpr NumberKey<int32_t> WHOLE_KEYS[] = {
    {"Width", &SimDeviceConfig::width, 1, 4096},
    {"Height", &SimDeviceConfig::height, 1, 4096},
    {"SampleRate", &SimDeviceConfig::sampleRate, 1, 192000},
    {"Channels", &SimDeviceConfig::channels, 1, 8},
    // A synthesised stream is held in memory whole (Loop=1 repeats it): 100 s at 30 frames/s of DV
    // is 360 MB, and its companion sound at most 600 s of 8 channels at 192 kHz.
    {"Frames", &SimDeviceConfig::frames, 1, 3000},
};
constexpr NumberKey<int32_t, bool> FLAG_KEYS[] = {
    {"Loop", &SimDeviceConfig::loop, 0, 1},
    {"Audio", &SimDeviceConfig::companionAudio, 0, 1},
};
// Keys that are read as text, not through a number table; they count as known keys so a section
// naming only these still describes a device.
constexpr std::string_view TEXT_KEYS[] = {"Name",        "Bus", "Kind",     "Source",
                                          "AudioSource", "Avc", "Firmware", "Preset"};

// A key is known when any of the four tables names it, compared without regard to case;
// parseSimConfig uses this only to warn and to decide whether a section describes a device.
bool isKnownKey(std::string_view key) {
    auto in = [&](const auto& table) {
        for (const auto& row : table)
            if (equalsNoCase(row.key, key)) return true;
        return false;
    };
    for (std::string_view name : TEXT_KEYS)
        if (equalsNoCase(name, key)) return true;
    return in(REAL_KEYS) || in(WHOLE_KEYS) || in(FLAG_KEYS);
}

// Sets every number of the table that the section gives; false with `why` at the first bad one.
template <class Table>
bool readNumbers(const IniFile& ini, const std::string& section, const Table& table, SimDeviceConfig& d,
                 const std::string& where, std::string& why) {
    // Keys the section leaves out keep the SimDeviceConfig default. The first value that fails the
    // strict parse stops the table, and later rows are not read.
    for (const auto& row : table) {
        const auto text = ini.value(section, row.key);
        if (!text) continue;
        const auto value = parseNumber(*text, row.low, row.high);
        if (!value) {
            why = numberRefusal(where, row.key, *text, row.low, row.high);
            return false;
        }
        d.*row.member = *value;
    }
    return true;
}

// Where a message points: "<file> [section]", or "[section]" for text parsed without a file.
std::string placeOf(std::string_view source, const std::string& section) {
    // Example: source "sim.ini" and section "cam" give "sim.ini [cam]"; with no source, "[cam]".
    return (source.empty() ? std::string() : std::string(source) + " ") + "[" + section + "]";
}

// Inverse of lookup: the table's name for a value, or an empty view when no row holds it.
template <class T, size_t N>
std::string_view nameOf(const Named<T> (&table)[N], T value) {
    for (const auto& row : table) {
        if (row.value == value) return row.name;
    }
    return {};
}

}  // namespace

std::string_view busName(SimBus bus) { return nameOf(BUSES, bus); }
std::string_view kindName(SimKind kind) { return nameOf(KINDS, kind); }

std::optional<SimBus> busByName(std::string_view name) { return lookup(BUSES, name); }
std::optional<SimKind> kindByName(std::string_view name) { return lookup(KINDS, name); }
std::optional<SimAvcRole> avcRoleByName(std::string_view name) { return lookup(AVC_ROLES, name); }

SimConfig parseSimConfig(const IniFile& ini, const std::string& baseFolder, std::string_view source) {
    SimConfig config;
    // A value given twice is a mistake the file's reader cannot see: the first one would win
    // silently. The section is refused, as for a bad value.
    const std::vector<IniFile::Repeat> repeats = ini.repeats();
    for (const IniFile::Repeat& r : repeats) {
        const std::string at = (source.empty() ? std::string("line ") : std::string(source) + ":") +
                               std::to_string(r.line) + " [" + r.section + "]";
        const std::string first = " (first given at line " + std::to_string(r.firstLine) + ")";
        config.errors.push_back(r.key.empty() ? at + ": the section is given again" + first
                                              : at + ": " + r.key + " is given again" + first);
    }
    for (const std::string& section : ini.sections()) {
        const std::string where = placeOf(source, section);
        // Any repeat in a section drops the whole section, not only the repeated key; the section
        // name compares without regard to case.
        if (std::any_of(repeats.begin(), repeats.end(),
                        [&](const IniFile::Repeat& r) { return equalsNoCase(r.section, section); }))
            continue;
        const std::vector<std::string> keys = ini.keys(section);
        bool describesDevice = false;
        // Each unknown key is warned about, but one known key is enough for the section to count
        // as a device.
        for (const std::string& key : keys) {
            if (isKnownKey(key))
                describesDevice = true;
            else
                config.warnings.push_back(where + ": unknown key " + key + " (ignored)");
        }
        if (!describesDevice) {
            config.warnings.push_back(where + ": no device key (Bus, Kind, Source ...); no device made");
            continue;
        }

        SimDeviceConfig d;
        d.section = section;
        // Name falls back to the section name.
        d.name = ini.getString(section, "Name", section);
        auto skip = [&](const std::string& why) { config.errors.push_back(where + ": " + why); };
        // Reads an enum key through its table with a default. An unknown value records an error
        // and returns false so the caller skips the section; the target keeps its earlier value.
        auto named = [&](std::string_view key, std::string_view fallback, auto byName, auto& into) {
            const std::string text = ini.getString(section, key, fallback);
            const auto value = byName(text);
            if (!value)
                skip("unknown " + std::string(key) + "=" + text);
            else
                into = *value;
            return value.has_value();
        };

        // The order matters: Bus is read before Avc because Avc's default depends on it (deck on
        // the avc bus, none elsewhere). The || stops at the first unknown name, so one error is
        // recorded per section.
        if (!named("Bus", "other", busByName, d.bus) || !named("Kind", "dv", kindByName, d.kind) ||
            !named("Avc", d.bus == SimBus::Avc ? "deck" : "none", avcRoleByName, d.avc))
            continue;
        // An Avc value off the avc bus is still checked by name above but is then forced to None,
        // because only avc units answer AV/C.
        if (d.bus != SimBus::Avc) d.avc = SimAvcRole::None;

        // Stays true unless a path key is present but empty. It also keeps a section with both
        // Source and AudioSource empty to a single error.
        bool pathsGiven = true;
        auto path = [&](std::string_view key) {
            const auto given = ini.value(section, key);
            // A key that is left out gives an empty path, which means a synthesised stream.
            if (!given) return std::string();
            if (given->empty()) {
                if (pathsGiven)
                    skip(std::string(key) + " is empty (leave the key out for a synthesised stream)");
                pathsGiven = false;
                return std::string();
            }
            std::string p = *given;
            // Only paths not starting with '/' are joined to the INI file's folder; example:
            // "clips/a.dv" under "/data" becomes "/data/clips/a.dv".
            if (p.front() != '/' && !baseFolder.empty()) p = baseFolder + "/" + p;
            return p;
        };
        d.source = path("Source");
        d.audioSource = path("AudioSource");
        if (!pathsGiven) continue;
        d.preset = ini.getString(section, "Preset");
        // Without a Firmware key the SimDeviceConfig default stays.
        d.firmware = ini.getString(section, "Firmware", d.firmware);
        std::string why;
        // Numbers are read after the text keys, and the first bad number in any table skips the
        // device with that one message.
        if (!readNumbers(ini, section, REAL_KEYS, d, where, why) ||
            !readNumbers(ini, section, WHOLE_KEYS, d, where, why) ||
            !readNumbers(ini, section, FLAG_KEYS, d, where, why)) {
            config.errors.push_back(why);
            continue;
        }
        config.devices.push_back(std::move(d));
    }
    return config;
}

namespace {

// Why a file named by Source or AudioSource cannot be replayed, or nothing when it can.
std::optional<std::string> unusableSource(const std::string& path) {
    // The path is checked with stat before any replay, so a missing file reports the system's
    // reason, for example "No such file or directory".
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return path + ": " + std::strerror(errno);
    if (S_ISDIR(info.st_mode)) return path + " is a folder, not a stream file";
    // A pipe or a device has no size and no start to loop back to.
    if (!S_ISREG(info.st_mode))
        return path + " is not a regular file (a pipe or a device), not a stream file";
    // An empty regular file has nothing to replay or loop.
    if (info.st_size == 0) return path + " is an empty file";
    return std::nullopt;
}

// Text is UTF-8 without NUL bytes: a stream or image named by mistake is refused, not read as
// an INI file without sections.
bool isText(std::string_view bytes) {
    // Walks the text one UTF-8 sequence at a time: the lead byte gives the length (below 0x80: 1;
    // 110xxxxx: 2; 1110xxxx: 3; 11110xxx: 4). Each following byte must be 10xxxxxx. Example: 0xC3
    // 0xA9 passes. A stray 0xA9 as a lead byte, or a sequence cut off by the end, fails.
    for (size_t i = 0; i < bytes.size();) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == 0) return false;
        const size_t length = c < 0x80           ? 1
                              : (c >> 5) == 0x6  ? 2
                              : (c >> 4) == 0xE  ? 3
                              : (c >> 3) == 0x1E ? 4
                                                 : 0;
        if (length == 0 || i + length > bytes.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) >> 6) != 0x2) return false;
        i += length;
    }
    return true;
}

}  // namespace

// Clears out first, so nothing from an earlier call remains when it returns early.
bool loadSimConfig(const std::string& path, SimConfig* out) {
    *out = SimConfig{};
    struct stat info {};
    // A folder is refused before opening; a stat failure is left for the open below to report.
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        out->errors.push_back(path + " is a folder, not an INI file");
        return false;
    }
    File file;
    std::string text;
    if (file.open(path, File::Mode::Read)) {
        char buffer[8192];
        // Reads in 8 KiB blocks until read returns 0, which is either the end or an error;
        // lastError below tells them apart.
        for (size_t n; (n = file.read(buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    }
    if (!file.isOpen() || file.lastError() != 0) {
        out->errors.push_back(path + ": cannot be read (" + std::strerror(file.lastError()) + ")");
        return false;
    }
    if (!isText(text)) {
        out->errors.push_back(path + " is not a text file");
        return false;
    }
    IniFile ini;
    ini.parse(text);
    // An empty file passes isText and reaches here with no sections.
    if (ini.sections().empty()) {
        out->errors.push_back(path + " names no device (no [section] in it)");
        return false;
    }
    *out = parseSimConfig(ini, folderOf(path), path);
    // Devices whose Source or AudioSource names no usable file are removed after parsing, each
    // with an error. The call still returns true even when no device is left.
    std::erase_if(out->devices, [&](const SimDeviceConfig& d) {
        for (const std::string* source : {&d.source, &d.audioSource}) {
            if (source->empty()) continue;
            if (const auto why = unusableSource(*source)) {
                out->errors.push_back(placeOf(path, d.section) + ": " + *why);
                return true;
            }
        }
        return false;
    });
    return true;
}

}  // namespace plat::devices::sim
