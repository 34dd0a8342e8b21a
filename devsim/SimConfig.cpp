// Reading the simulated provider's INI file.
#include "SimConfig.h"

#include <cstdlib>

#include "File.h"
#include "Log.h"

namespace plat::devices::sim {
namespace {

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
constexpr Named<SimAvcRole> AVC_ROLES[] = {{"deck", SimAvcRole::Deck},
                                           {"camera", SimAvcRole::Camera},
                                           {"tavrin-pro", SimAvcRole::TavrinPro},
                                           {"tavrin-mini", SimAvcRole::TavrinMini},
                                           {"kessa", SimAvcRole::Kessa},
                                           {"none", SimAvcRole::None}};

template <class T, size_t N>
std::optional<T> lookup(const Named<T> (&table)[N], std::string_view name) {
    for (const auto& row : table) {
        if (equalsNoCase(row.name, name)) return row.value;
    }
    return std::nullopt;
}

std::optional<double> number(const IniFile& ini, const std::string& section, std::string_view key) {
    auto text = ini.value(section, key);
    if (!text || text->empty()) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(text->c_str(), &end);
    if (end == text->c_str()) return std::nullopt;
    return v;
}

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

SimConfig parseSimConfig(const IniFile& ini, const std::string& baseFolder) {
    SimConfig config;
    for (const std::string& section : ini.sections()) {
        SimDeviceConfig d;
        d.section = section;
        d.name = ini.getString(section, "Name", section);
        auto skip = [&](const std::string& why) { config.errors.push_back("[" + section + "] " + why); };

        const auto bus = busByName(ini.getString(section, "Bus", "other"));
        if (!bus) {
            skip("unknown Bus");
            continue;
        }
        d.bus = *bus;
        const auto kind = kindByName(ini.getString(section, "Kind", "dv"));
        if (!kind) {
            skip("unknown Kind");
            continue;
        }
        d.kind = *kind;
        const auto avc = avcRoleByName(ini.getString(section, "Avc", d.bus == SimBus::Avc ? "deck" : "none"));
        if (!avc) {
            skip("unknown Avc");
            continue;
        }
        d.avc = d.bus == SimBus::Avc ? *avc : SimAvcRole::None;

        auto path = [&](std::string_view key) {
            std::string p = ini.getString(section, key);
            if (!p.empty() && p.front() != '/' && !baseFolder.empty()) p = baseFolder + "/" + p;
            return p;
        };
        d.source = path("Source");
        d.audioSource = path("AudioSource");
        d.preset = ini.getString(section, "Preset");
        d.speed = number(ini, section, "Speed").value_or(1.0);
        if (d.speed < 0) {
            skip("negative Speed");
            continue;
        }
        d.loop = ini.getInt(section, "Loop", 0) != 0;
        d.firmware = ini.getString(section, "Firmware", d.firmware);
        d.width = static_cast<int32_t>(ini.getInt(section, "Width", d.width));
        d.height = static_cast<int32_t>(ini.getInt(section, "Height", d.height));
        d.frameRate = number(ini, section, "FrameRate").value_or(d.frameRate);
        d.sampleRate = static_cast<int32_t>(ini.getInt(section, "SampleRate", d.sampleRate));
        d.channels = static_cast<int32_t>(ini.getInt(section, "Channels", d.channels));
        d.frames = static_cast<int32_t>(ini.getInt(section, "Frames", d.frames));
        d.companionAudio = ini.getInt(section, "Audio", 1) != 0;
        if (d.width <= 0 || d.height <= 0 || d.width > 4096 || d.height > 4096 || d.frameRate <= 0 ||
            d.frameRate > 240 || d.sampleRate <= 0 || d.sampleRate > 192000 || d.channels <= 0 ||
            d.channels > 8 || d.frames <= 0) {
            skip("stream parameter out of range");
            continue;
        }
        config.devices.push_back(std::move(d));
    }
    return config;
}

bool loadSimConfig(const std::string& path, SimConfig* out) {
    IniFile ini;
    if (!ini.load(path)) {
        log(LogLevel::Error, "sim", "cannot read %s", path.c_str());
        return false;
    }
    *out = parseSimConfig(ini, folderOf(path));
    for (const auto& error : out->errors) log(LogLevel::Warn, "sim", "%s: %s", path.c_str(), error.c_str());
    return true;
}

}  // namespace plat::devices::sim
