// A simulator that only replays files never loads the synthesis module, and with it no FFmpeg
// library; the first device that synthesises loads it. One test in a process of its own, so
// nothing before it has synthesised.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "DeviceCategory.h"
#include "File.h"
#include "Moniker.h"
#include "SimModule.h"

namespace plat::devices {
namespace {

bool mapped(const std::string& library) {
    std::ifstream maps("/proc/self/maps");
    const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    return text.find(library) != std::string::npos;
}

std::u16string onlyDeviceName() {
    std::vector<Moniker> devices;
    if (enumerateCategory(CLSID_VideoInputDeviceCategory, &devices) != S_OK || devices.size() != 1)
        return u"";
    std::u16string name;
    devices[0].readString("FriendlyName", &name);
    return name;
}

TEST(SimReplayModule, SynthesisIsLoadedOnlyWhenADeviceSynthesises) {
    const auto folder = std::filesystem::temp_directory_path() / ("simreplay_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "tape.dv") << std::string(4000, 'x');
    std::ofstream(folder / "replay.ini") << "[Camera]\nBus=avc\nKind=dv\nAvc=camera\nSource=tape.dv\n";
    std::ofstream(folder / "synth.ini") << "[Deck]\nBus=avc\nKind=dv\nFrames=2\n";

    ::setenv(SIM_ENVIRONMENT_VARIABLE, (folder / "replay.ini").c_str(), 1);
    EXPECT_EQ(onlyDeviceName(), u"Camera");
    EXPECT_TRUE(mapped(SIM_MODULE_FILE));
    EXPECT_FALSE(mapped("libpivrex_sim_synth.so"));
    EXPECT_FALSE(mapped("libavcodec"));

    ::setenv(SIM_ENVIRONMENT_VARIABLE, (folder / "synth.ini").c_str(), 1);
    std::string error;
    EXPECT_TRUE(loadSimModule(programFolder() + "/" + SIM_MODULE_FILE, ProviderRegistry::instance(), &error))
        << error;
    ::unsetenv(SIM_ENVIRONMENT_VARIABLE);
    std::filesystem::remove_all(folder);
    EXPECT_EQ(onlyDeviceName(), u"Deck");
    EXPECT_TRUE(mapped("libpivrex_sim_synth.so"));
}

}  // namespace
}  // namespace plat::devices
