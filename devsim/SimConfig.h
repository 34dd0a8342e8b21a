// The simulated provider's configuration: an INI file named by PIVREX_SIM, one section per
// device. Keys (names compare without regard to case):
//   Name      friendly name (default: the section name)
//   Bus       avc | usb | other          (device path characters 4..6 are "avc" or "usb")
//   Kind      dv | hdv | yuy2 | mjpeg | pcm
//   Source    file to replay (relative to the INI file's folder); absent: a synthesised stream
//   Speed     multiple of real time (default 1; 0 = as fast as possible)
//   Loop      0 | 1 (default 0)
//   Avc       deck | camera | tavrin-pro | tavrin-mini | kessa | none (default: deck on the avc
//             bus, none elsewhere; only units on the avc bus answer AV/C)
//   Firmware  the converter's version text (its first five characters are reported)
// Stream parameters, for synthesised streams and for raw YUY2/PCM files:
//   Width, Height, FrameRate (yuy2, mjpeg; FrameRate 25 or 50 also picks 625/50 for dv and hdv),
//   SampleRate, Channels (pcm and the companion audio of yuy2/mjpeg), Frames (length of a
//   synthesised stream, at most 3000: it is held in memory), Preset (hdv: the generator's video preset, by
//   default 1080i60 or 1080i50), Audio (yuy2/mjpeg: 1 adds the companion audio input "<Name> Audio", the
//   default), AudioSource (a raw 16-bit PCM file for that input; absent: synthesised).
// Every number is strict (the whole value, finite, in range). A section with a bad value is
// skipped with an error that names the file, the key and the value; unknown keys and sections
// without any device key are warnings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "IniFile.h"

namespace plat::devices::sim {

enum class SimBus { Avc, Usb, Other };
enum class SimKind { Dv, Hdv, Yuy2, Mjpeg, Pcm };
enum class SimAvcRole { None, Deck, Camera, TavrinPro, TavrinMini, Kessa };

struct SimDeviceConfig {
    std::string section;
    std::string name;
    SimBus bus = SimBus::Other;
    SimKind kind = SimKind::Dv;
    std::string source;  // empty: synthesised
    double speed = 1.0;
    bool loop = false;
    SimAvcRole avc = SimAvcRole::None;
    std::string firmware = "1.00A";
    int32_t width = 720;
    int32_t height = 480;
    double frameRate = 29.97;
    int32_t sampleRate = 48000;
    int32_t channels = 2;
    int32_t frames = 150;
    std::string preset;
    bool companionAudio = true;
    std::string audioSource;

    bool is50Hz() const { return frameRate == 25.0 || frameRate == 50.0; }
};

struct SimConfig {
    std::vector<SimDeviceConfig> devices;
    std::vector<std::string> errors;    // the file refused, or sections skipped, with the reason
    std::vector<std::string> warnings;  // keys ignored, sections that describe no device
};

// Relative Source paths are taken from `baseFolder`; messages name `source` (the file) when given.
SimConfig parseSimConfig(const IniFile& ini, const std::string& baseFolder, std::string_view source = {});
// False, with the reason in out->errors, when the file cannot be read, is empty or names no
// section, or is not text. Also refuses (skips) a device whose Source or AudioSource is empty, a
// folder, an empty file or missing.
bool loadSimConfig(const std::string& path, SimConfig* out);

std::optional<SimBus> busByName(std::string_view name);
std::optional<SimKind> kindByName(std::string_view name);
std::optional<SimAvcRole> avcRoleByName(std::string_view name);
// The configuration's names of a bus and a kind.
std::string_view busName(SimBus bus);
std::string_view kindName(SimKind kind);

}  // namespace plat::devices::sim
