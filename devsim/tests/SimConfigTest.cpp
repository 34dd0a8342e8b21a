/*
 * Checks that parseSimConfig turns an IniFile into a SimConfig of devices, errors and warnings,
 * and that loadSimConfig refuses files and sources it cannot use. Each test builds INI text or
 * files, parses or loads them, and compares device fields and the wording of each message. A
 * refused section adds its error and leaves the devices of the other sections in place. The last
 * two tests register a provider from the environment variable into the shared ProviderRegistry,
 * and load the shipped example files.
 */
#include "SimConfig.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

#include "DeviceCategory.h"
#include "Moniker.h"
#include "SimProvider.h"
#include "SimStreams.h"

using namespace plat::devices;
using namespace plat::devices::sim;
using simtest::TempFolder;

namespace {

// Five sections give three devices and two errors. [Bad] with the pci bus and [Slow] with a
// negative Speed are refused. The upper-case BUS key and the DV value are still read, so keys and
// kinds are matched without case.
TEST(SimConfig, ReadsDevicesFromTheIniFile) {
    plat::IniFile ini;
    ini.parse(
        "[Deck]\nname=Studio Deck\nBUS=avc\nKind=DV\nSource=tapes/a.dv\nSpeed=0\nLoop=1\n"
        "[Cam]\nBus=usb\nKind=mjpeg\nWidth=640\nHeight=480\nFrameRate=25\nAvc=deck\n"
        "[Box]\nBus=avc\nKind=dv\nAvc=Kessa\nFirmware=3.01C\n"
        "[Bad]\nBus=pci\n"
        "[Slow]\nKind=dv\nSpeed=-1\n");
    // The second argument is the folder that relative sources resolve against, so tapes/a.dv
    // becomes /srv/sim/tapes/a.dv.
    const SimConfig config = parseSimConfig(ini, "/srv/sim");
    ASSERT_EQ(config.devices.size(), 3u);
    EXPECT_EQ(config.errors.size(), 2u);
    const auto& deck = config.devices[0];
    EXPECT_EQ(deck.name, "Studio Deck");
    EXPECT_EQ(deck.bus, SimBus::Avc);
    EXPECT_EQ(deck.avc, SimAvcRole::Deck);  // the default on the avc bus
    EXPECT_EQ(deck.source, "/srv/sim/tapes/a.dv");
    EXPECT_EQ(deck.speed, 0.0);
    EXPECT_TRUE(deck.loop);
    const auto& cam = config.devices[1];
    EXPECT_EQ(cam.name, "Cam");
    EXPECT_EQ(cam.kind, SimKind::Mjpeg);
    EXPECT_EQ(cam.avc, SimAvcRole::None);  // only the avc bus answers AV/C
    // FrameRate=25 is what makes this camera a 50 Hz one.
    EXPECT_TRUE(cam.is50Hz());
    // Avc=Kessa picks that AV/C role by name on the avc bus.
    EXPECT_EQ(config.devices[2].avc, SimAvcRole::Kessa);
    EXPECT_EQ(config.devices[2].firmware, "3.01C");
}

// Gives the byte vector that TempFolder::write takes, from plain text.
std::vector<uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Each entry is appended to an otherwise valid [Deck] section, so that one value alone refuses
// [Deck] and leaves [Good] as the only device. Out-of-range values such as Channels=9, Frames=0 or
// Loop=2 use the same wording as nan or 720px. 4294967297 is 2^32 + 1, one past what 32 bits hold.
TEST(SimConfig, BadNumbersSkipTheSectionNamingFileKeyAndValue) {
    const char* cases[] = {"FrameRate=nan", "Speed=nan",     "Speed=inf",  "Width=abc",
                           "Width=720px",   "Height=1e3",    "Channels=9", "Frames=0",
                           "Loop=2",        "SampleRate=-1", "FrameRate=", "Frames=4294967297"};
    for (const char* entry : cases) {
        plat::IniFile ini;
        ini.parse(std::string("[Good]\nKind=dv\n[Deck]\nKind=yuy2\n") + entry + "\n");
        // The third argument is the file name that prefixes each message.
        const SimConfig config = parseSimConfig(ini, "/srv", "/srv/sim.ini");
        ASSERT_EQ(config.devices.size(), 1u) << entry;
        EXPECT_EQ(config.devices[0].section, "Good");
        ASSERT_EQ(config.errors.size(), 1u) << entry;
        // rfind with position 0 is a starts-with test: the message must begin with the file,
        // section and key=value exactly as written.
        EXPECT_EQ(
            config.errors[0].rfind(std::string("/srv/sim.ini [Deck]: ") + entry + " is not a number", 0), 0u)
            << config.errors[0];
    }
}

// A section or a key given twice: the first would win unseen, so the section is refused with the
// file and the line of the repeat.
TEST(SimConfig, RepeatedSectionsAndKeysAreRefusedWithTheirLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"[Good]\nKind=dv\n[Deck]\nSpeed=4\nspeed=abc\n",
         "/srv/sim.ini:5 [Deck]: speed is given again (first given at line 4)"},
        {"[Good]\nKind=dv\n[Deck]\nKind=dv\n[deck]\nKind=hdv\n",
         "/srv/sim.ini:5 [deck]: the section is given again (first given at line 3)"},
    };
    // The first case repeats a key in another case (Speed, speed) and the second repeats a section
    // ([Deck], [deck]), so names compare without case. The error quotes the repeat's spelling and
    // line. Only one error comes, even though speed=abc is also not a number.
    for (const auto& c : cases) {
        plat::IniFile ini;
        ini.parse(c.text);
        const SimConfig config = parseSimConfig(ini, "/srv", "/srv/sim.ini");
        ASSERT_EQ(config.devices.size(), 1u) << c.text;
        EXPECT_EQ(config.devices[0].section, "Good");
        ASSERT_EQ(config.errors.size(), 1u) << c.text;
        EXPECT_EQ(config.errors[0], c.error);
    }
}

// Unknown keys and sections without a device key only warn, so [Deck] still becomes a device and
// errors stay empty. warnings[1] is not checked, and [Notes] and [Empty] are matched by substring.
TEST(SimConfig, UnknownKeysAndSectionsWithoutADeviceWarn) {
    plat::IniFile ini;
    ini.parse("[Deck]\nKind=dv\nColour=red\n[Notes]\nAuthor=me\n[Empty]\n");
    const SimConfig config = parseSimConfig(ini, "");
    ASSERT_EQ(config.devices.size(), 1u);
    EXPECT_TRUE(config.errors.empty());
    ASSERT_EQ(config.warnings.size(), 4u);
    EXPECT_EQ(config.warnings[0], "[Deck]: unknown key Colour (ignored)");
    EXPECT_NE(config.warnings[2].find("[Notes]: no device key"), std::string::npos);
    EXPECT_NE(config.warnings[3].find("[Empty]: no device key"), std::string::npos);
}

// loadSimConfig returns false with exactly one error in four cases: an empty file, a key outside
// any section, raw DV frames, or a section name holding the lone byte 0xE9, which is not valid
// UTF-8.
TEST(SimConfig, FilesThatDescribeNoDeviceAreRefused) {
    TempFolder folder;
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* why;
    } cases[] = {
        {"empty.ini", {}, "names no device"},
        {"comments.ini", bytesOf("; only a comment\nKind=dv\n"), "names no device"},
        {"tape.dv", simtest::difFrames(1, true), "is not a text file"},
        {"latin1.ini", bytesOf("[Caf\xe9]\nKind=dv\n"), "is not a text file"},
    };
    for (const auto& c : cases) {
        SimConfig config;
        EXPECT_FALSE(loadSimConfig(folder.write(c.name, c.bytes), &config)) << c.name;
        ASSERT_EQ(config.errors.size(), 1u) << c.name;
        EXPECT_NE(config.errors[0].find(c.why), std::string::npos) << config.errors[0];
    }
    // A folder and a missing path are refused as well. The same config is loaded twice, and
    // errors[0] must hold the second reason, so each load starts its error list over.
    SimConfig config;
    EXPECT_FALSE(loadSimConfig(folder.path(), &config));
    EXPECT_NE(config.errors.at(0).find("is a folder"), std::string::npos);
    EXPECT_FALSE(loadSimConfig(folder.path() + "/missing.ini", &config));
    EXPECT_NE(config.errors.at(0).find("cannot be read"), std::string::npos);
}

// Each section whose source cannot be replayed is skipped with one error, in section order,
// leaving only [Good]. [Yuy2] has no Source and is refused for its empty AudioSource.
TEST(SimConfig, SourcesThatCannotBeReplayedSkipTheDevice) {
    TempFolder folder;
    folder.write("tape.dv", simtest::difFrames(1, true));
    folder.write("blank.dv", {});
    const std::string ini =
        folder.write("sim.ini", bytesOf("[Good]\nSource=tape.dv\n[NoName]\nSource=\n[Folder]\nSource=.\n"
                                        "[Blank]\nSource=blank.dv\n[Missing]\nSource=gone.dv\n"
                                        "[Yuy2]\nKind=yuy2\nAudioSource=blank.dv\n[Pipe]\nSource=pipe\n"
                                        "[Random]\nSource=/dev/urandom\n"));
    const std::string pipe = folder.path() + "/pipe";
    // The fifo is made after sim.ini is written and removed right after loading. TempFolder only
    // deletes the files it wrote, so its rmdir would fail with the fifo left behind.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    SimConfig config;
    ASSERT_TRUE(loadSimConfig(ini, &config));
    std::remove(pipe.c_str());
    ASSERT_EQ(config.devices.size(), 1u);
    EXPECT_EQ(config.devices[0].section, "Good");
    // Each error must contain the ini path, a space and this prefix, and also the matching ending.
    // [NoName] has only its prefix checked. /dev/urandom is a character device, so it fails like
    // the fifo.
    const char* reasons[] = {"[NoName]: Source is empty",
                             "[Folder]: ",
                             "[Blank]: ",
                             "[Missing]: ",
                             "[Yuy2]: ",
                             "[Pipe]: ",
                             "[Random]: "};
    const char* endings[] = {"",
                             "is a folder, not a stream file",
                             "is an empty file",
                             ": No such file",
                             "is an empty file",
                             "is not a regular file",
                             "is not a regular file"};
    ASSERT_EQ(config.errors.size(), std::size(reasons));
    for (size_t i = 0; i < std::size(reasons); ++i) {
        EXPECT_NE(config.errors[i].find(ini + " " + reasons[i]), std::string::npos) << config.errors[i];
        EXPECT_NE(config.errors[i].find(endings[i]), std::string::npos) << config.errors[i];
    }
}

// The variable names an ini with CRLF line ends. Registering from it adds the sim provider, and
// enumerating video inputs then lists the deck under its section name.
TEST(SimConfig, EnvironmentRegistersTheProvider) {
    TempFolder folder;
    folder.write("d.dv", simtest::difFrames(1, true));
    const std::vector<uint8_t> ini_text = [] {
        const std::string t = "[Deck]\r\nBus=avc\r\nKind=dv\r\nSource=d.dv\r\n";
        return std::vector<uint8_t>(t.begin(), t.end());
    }();
    const std::string ini = folder.write("sim.ini", ini_text);
    setenv(SIM_ENVIRONMENT_VARIABLE, ini.c_str(), 1);
    ASSERT_TRUE(registerSimFromEnvironment(ProviderRegistry::instance()));
    // The variable is unset and the provider removed before any ASSERT can stop the test, so no
    // shared state leaks into later tests.
    unsetenv(SIM_ENVIRONMENT_VARIABLE);
    std::vector<Moniker> devices;
    EXPECT_EQ(enumerateCategory(CLSID_VideoInputDeviceCategory, &devices), S_OK);
    ProviderRegistry::instance().remove("sim");
    ASSERT_EQ(devices.size(), 1u);
    std::u16string name;
    EXPECT_EQ(devices[0].readString("FriendlyName", &name), S_OK);
    EXPECT_EQ(name, u"Deck");
    // environmentSimProvider still returns the provider after its removal from the registry, so
    // its device can be looked up by name.
    ASSERT_TRUE(environmentSimProvider());
    EXPECT_EQ(environmentSimProvider()->find("Deck")->mediaTypes()[0].format.size(), 88u);
}

// Each example file under PIVREX_SIM_CONFIGS must load with no errors and at least one device;
// warnings are allowed.
TEST(SimConfigExamples, EveryExampleFileIsValid) {
    for (const char* name : {"deck-and-camcorder.ini", "converters.ini", "usb.ini"}) {
        SimConfig config;
        ASSERT_TRUE(loadSimConfig(std::string(PIVREX_SIM_CONFIGS) + "/" + name, &config)) << name;
        EXPECT_TRUE(config.errors.empty()) << name;
        EXPECT_FALSE(config.devices.empty()) << name;
    }
}

}  // namespace
