// The whole capture chain over the IEEE 1394 provider: the real libcapture.so, loaded as the
// program loads it, records from a DV deck on a scripted bus that replays a tape's frames; the
// file holds the tape byte for byte.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "AvcFrame.h"
#include "CaptureSession.h"
#include "DeviceCategory.h"
#include "DeviceProvider.h"
#include "DvStreamGenerator.h"
#include "FakeFireWireBus.h"
#include "File.h"
#include "FireWireProvider.h"
#include "FireWireSourceFilter.h"
#include "TempFolder.h"
#include "Utf16.h"
#include "Watchdog.h"

namespace {

using fakefw::Frame;
using plat::devices::ProviderRegistry;
using plat::devices::firewire::DV_FRAME_SIZE_525;
using plat::devices::firewire::FireWireProvider;

constexpr auto WAIT = std::chrono::seconds(20);
constexpr uint64_t GUID = 0x0080'45AB'0099'0001ull;

// A deck in VCR mode, playing its tape: how it answers the commands the capture library sends.
std::vector<Frame> playingDeck(const Frame& command) {
    Frame answer = fakefw::respond(command, fmt::AVC_RESPONSE_STABLE);
    switch (command[2]) {
        case 0x18:  // output plug signal format: 525/60 DV
            answer[4] = 0x80;
            answer[5] = 0x00;
            break;
        case 0x31:  // subunit info: a tape subunit
            answer[4] = 0x20;
            break;
        case 0xD0:  // transport state: playing forward
            answer[2] = 0xC3;
            answer[3] = 0x75;
            break;
        case 0x51:  // time code
            std::fill(answer.begin() + 4, answer.begin() + 8, 0x00);
            break;
        default:
            answer[0] = fmt::AVC_RESPONSE_NOT_IMPLEMENTED;
    }
    return {answer};
}

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FireWireChainTest, ADvTapeFromADeckOnTheBusIsRecordedByteForByte) {
    testsupport::Watchdog watchdog{std::chrono::seconds(120)};
    integration::TempFolder folder("firewirechain");
    ASSERT_TRUE(folder.valid());
    unsetenv("PIVREX_SIM");

    fakefw::FakeFireWireBus bus;
    fakefw::FakeNode deck;
    deck.guid = GUID;
    deck.vendorId = 0x008045;
    deck.modelId = 0x000120;
    deck.label = "Velmora DV Deck";
    deck.answer = playingDeck;
    bus.plug(deck);
    auto provider = FireWireProvider::create(bus.seam(), "fwchain");
    ASSERT_TRUE(provider->refresh());
    ProviderRegistry::instance().providers();  // the built-in providers first, so that ours is not replaced
    ProviderRegistry::instance().add(provider->descriptor());

    streamgen::DvStreamOptions options;
    options.system = streamgen::DvSystem::System525_60;
    options.frames = 30;
    const std::vector<uint8_t> tape = streamgen::DvStreamGenerator(options).generate();
    ASSERT_EQ(tape.size(), 30 * DV_FRAME_SIZE_525);

    std::vector<std::string> lines;
    auto find = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    {
        capturerun::CaptureSession session([&](const std::string& line) { lines.push_back(line); });
        std::string error;
        ASSERT_TRUE(session.load(plat::programFolder() + "/libcapture.so", error)) << error;
        capturerun::OpenOptions open;
        open.devicePath =
            *provider->enumerate(plat::devices::CLSID_VideoInputDeviceCategory).front().devicePath;
        ASSERT_TRUE(session.open(open, error)) << error;
        EXPECT_EQ(plat::toUtf8(plat::fixedText(session.device().FriendlyName, DEVICE_NAME_CHARS)),
                  "Velmora DV Deck");
        EXPECT_EQ(session.device().Bus, 0);  // the AV/C bus, from the device path

        const std::string path = folder.file("tape");  // the engine adds ".dv"
        ASSERT_TRUE(session.record(plat::fromUtf8(path)));
        for (size_t at = 0; at < tape.size(); at += DV_FRAME_SIZE_525)
            bus.sendDvFrame(Frame(tape.begin() + at, tape.begin() + at + DV_FRAME_SIZE_525), true);
        ASSERT_TRUE(session.pumpUntil([&] { return find("status 36 30"); }, WAIT));
        ASSERT_TRUE(session.stopRecording());
        ASSERT_TRUE(session.pumpUntil([&] { return find("status 29 1"); }, WAIT));
        session.end();
        EXPECT_EQ(fileBytes(path + ".dv"), tape);
    }
    ProviderRegistry::instance().remove("fwchain");
}

}  // namespace
