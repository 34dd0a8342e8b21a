/*
 * Tests the fake device object's own behaviours beyond the device-object contract: blocks longer
 * than the ring, a gone device, scripted raw commands, query answers, reference counting and
 * concurrent calls. Each test builds a RunningFake, which prepares the fake in the order opening
 * needs: notify window and format mask before OpenVideoDevice, and the ring before RunGraph.
 */
#include "FakePivrex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <thread>
#include <vector>

#include "SharedTypes.h"

namespace {

using testsupport::FakePivrex;
using testsupport::RawAnswer;

// A fake with an open device and a running graph over a ring of the given size.
struct RunningFake {
    explicit RunningFake(size_t ringSize) : ring(ringSize, 0) {
        fake.SetNotifyWindow(reinterpret_cast<WindowHandle>(uintptr_t{1}));
        fake.SetFormatMask(STREAMMASK_DV | STREAMMASK_MPEG2TS);
        DeviceRecord record{};
        EXPECT_EQ(fake.OpenVideoDevice(&record), S_OK);
        fake.SetVideoRing(ring.data(), static_cast<int>(ring.size()));
        EXPECT_EQ(fake.RunGraph(), S_OK);
    }
    FakePivrex fake;
    std::vector<uint8_t> ring;
};

// n bytes counting up from first and wrapping past 255, so ring positions can be matched against
// their source bytes.
std::vector<uint8_t> counting(size_t n, uint8_t first) {
    std::vector<uint8_t> bytes(n);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

// How the sink fills the ring, without a graph and with one, is the device-object contract
// (testsupport/contract); these are the fake's own behaviours.

TEST(FakePivrex, FeedsABlockLongerThanTheRingAsRingSizedSamples) {
    RunningFake f(1000);
    const auto sample = counting(2500, 1);
    // 2500 bytes into a 1000-byte ring are two full laps plus 500 bytes, giving write position 500
    // and wrap count 2; the kept bytes are sample[1500..2500), starting at ring[500].
    f.fake.feed(sample);
    EXPECT_EQ(f.fake.GetVideoWritePos(), 500);
    EXPECT_EQ(f.fake.GetVideoWrapCount(), 2);
    EXPECT_EQ(f.fake.GetVideoTotalBytes(), 2500);
    // The last ring's worth of the block ends just before the write offset.
    for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(f.ring[(500 + i) % 1000], sample[1500 + i]) << i;
}

TEST(FakePivrex, AGoneDeviceFailsEveryCall) {
    RunningFake f(1000);
    // Calls that succeeded on the running fake now fail; HasDeckControl answers 0 here, not the
    // E_FAIL it gives without a graph.
    f.fake.setDeviceGone(true);
    int value = 0;
    EXPECT_EQ(f.fake.GetDeckMode(&value), E_FAIL);
    EXPECT_EQ(f.fake.GetDeviceType(&value), E_FAIL);
    EXPECT_EQ(f.fake.RunGraph(), E_FAIL);
    EXPECT_EQ(f.fake.HasDeckControl(), 0);
    uint8_t frame[AVC_FRAME_CAPACITY] = {};
    int length = 13;
    EXPECT_EQ(f.fake.SendRawCommand(frame, &length), E_FAIL);
    EXPECT_EQ(f.fake.GetVideoWritePos(), E_FAIL);
}

TEST(FakePivrex, RawCommandsFollowTheScript) {
    RunningFake f(1000);
    auto& fake = f.fake;
    // The 0x10 at offset 10 is the byte the queued answers below are keyed on, and bytes 8 to 10
    // are what the wrong-echo check compares.
    const uint8_t command[13] = {0x01, 0xFF, 0x00, 0x00, 0x11, 0x22, 0x00,
                                 0x03, 0x00, 0x00, 0x10, 0x01, 0xFF};
    auto send = [&](uint8_t* frame, int& length) {
        // Refills the frame before each send, because the fake writes its reply into the same
        // buffer.
        std::fill(frame, frame + AVC_FRAME_CAPACITY, 0);
        std::copy(std::begin(command), std::end(command), frame);
        length = 13;
        return fake.SendRawCommand(frame, &length);
    };
    uint8_t frame[AVC_FRAME_CAPACITY];
    int length = 0;

    // Unscripted: the command comes back with a STABLE response code.
    EXPECT_EQ(send(frame, length), S_OK);
    // Byte 0 of the reply carries the response code, while byte 10 is echoed back unchanged.
    EXPECT_EQ(frame[0], 0x0C);
    EXPECT_EQ(frame[10], 0x10);

    // The next two sends report busy with S_FALSE; the third succeeds again.
    fake.setRawBusy(2);
    EXPECT_EQ(send(frame, length), S_FALSE);
    EXPECT_EQ(send(frame, length), S_FALSE);
    EXPECT_EQ(send(frame, length), S_OK);

    // Only the next reply has a wrong echo; the one after it echoes correctly again.
    fake.setRawWrongEcho(1);
    EXPECT_EQ(send(frame, length), S_OK);
    EXPECT_NE(std::vector<uint8_t>(frame + 8, frame + 11), std::vector<uint8_t>(command + 8, command + 11));
    EXPECT_EQ(send(frame, length), S_OK);
    EXPECT_EQ(std::vector<uint8_t>(frame + 8, frame + 11), std::vector<uint8_t>(command + 8, command + 11));

    fake.setRawFailures(1);
    EXPECT_EQ(send(frame, length), E_FAIL);

    // Answers are taken per function byte, in order; others fall back to the echo.
    fake.queueRawAnswer(0x10, RawAnswer{{0x05}});
    // The first 0x10 answer keeps the length at 13, while the second sets it to 14.
    fake.queueRawAnswer(0x10, RawAnswer{{0x06}, 12, 14});
    fake.queueRawAnswer(0x02, RawAnswer{{0x07}});
    fake.setRawResponseCode(0x0A);
    EXPECT_EQ(send(frame, length), S_OK);
    EXPECT_EQ(frame[12], 0x05);
    EXPECT_EQ(frame[0], 0x0A);
    EXPECT_EQ(length, 13);
    EXPECT_EQ(send(frame, length), S_OK);
    EXPECT_EQ(frame[12], 0x06);
    EXPECT_EQ(length, 14);
    // Both 0x10 answers are used up, and the 0x02 answer never matches this command, so byte 12
    // keeps the command's 0xFF.
    EXPECT_EQ(send(frame, length), S_OK);
    EXPECT_EQ(frame[12], 0xFF);

    // A handler takes over the reply completely, including its length.
    fake.setRawHandler([](uint8_t* reply, int* len) {
        reply[12] = 0x33;
        *len = 20;
        return S_OK;
    });
    EXPECT_EQ(send(frame, length), S_OK);
    EXPECT_EQ(frame[12], 0x33);
    EXPECT_EQ(length, 20);

    const auto calls = fake.calls();
    size_t raw = 0;
    // Every logged frame equals the command as sent, not the reply written over it.
    for (const auto& c : calls)
        if (c.name == "SendRawCommand") {
            ++raw;
            EXPECT_EQ(c.frame, std::vector<uint8_t>(std::begin(command), std::end(command)))
                << "logs what was sent";
        }
    EXPECT_EQ(raw, fake.callCount("SendRawCommand"));
    // Eleven sends, counting the busy, wrong-echo and failing ones.
    EXPECT_EQ(raw, 11u);
}

TEST(FakePivrex, AnswersQueriesAndDeckCommands) {
    RunningFake f(1000);
    auto& fake = f.fake;
    int value = -5;
    // With no mode mapped, GetDeckMode still returns S_OK but leaves the caller's value alone.
    fake.setDeckMode(std::nullopt);
    EXPECT_EQ(fake.GetDeckMode(&value), S_OK);
    EXPECT_EQ(value, -5) << "an unmapped mode leaves the caller's value";
    fake.SetDeckMode(DECK_PLAY);
    EXPECT_EQ(fake.lastDeckCommand(), DECK_PLAY);

    fake.setTimecode(0x01020304);
    EXPECT_EQ(fake.GetTimecode(&value), S_OK);
    EXPECT_EQ(value, 0x01020304);
    // The second argument is the result GetDeviceType returns; on E_FAIL the value is not written.
    fake.setDeviceType(0, E_FAIL);
    value = 9;
    EXPECT_EQ(fake.GetDeviceType(&value), E_FAIL);
    EXPECT_EQ(value, 9);

    DeviceRecord a{}, b{};
    a.FormatType = STREAM_DV;
    b.FormatType = STREAM_MPEG2TS;
    fake.setDeviceList({a, b});
    DeviceRecord* list = nullptr;
    // The list is a new array that the caller frees with delete[].
    ASSERT_EQ(fake.GetDeviceList(&list, 0), 2);
    EXPECT_EQ(list[1].FormatType, STREAM_MPEG2TS);
    delete[] list;
}

TEST(FakePivrex, CountsReferencesWithoutDeletingATestsObject) {
    // A stack object starts with one reference, and QueryInterface adds another; reaching 0 does
    // not delete it, since delete-on-last-release is off here.
    FakePivrex fake;
    void* out = nullptr;
    EXPECT_EQ(fake.QueryInterface(IID_IPIVREX, &out), S_OK);
    EXPECT_EQ(fake.refCount(), 2u);
    EXPECT_EQ(fake.Release(), 1u);
    EXPECT_EQ(fake.Release(), 0u);
    EXPECT_EQ(fake.refCount(), 0u);

    auto* owned = new FakePivrex;
    owned->setDeleteOnLastRelease(true);
    // With the flag set, the release to 0 deletes the object itself.
    EXPECT_EQ(owned->Release(), 0u);  // freed; ASan reports a leak otherwise
}

TEST(FakePivrex, ServesSeveralThreadsAtOnce) {
    // Two threads poll and send commands while the main thread feeds 200 blocks of 1000 bytes. The
    // totals are exact whatever the interleaving: 200,000 bytes make 48 laps of 4096 bytes, with
    // 3392 bytes left over.
    RunningFake f(4096);
    std::atomic<bool> stop{false};
    std::thread poller([&] {
        while (!stop.load()) {
            f.fake.GetVideoWritePos();
            f.fake.GetVideoWrapCount();
        }
    });
    std::thread status([&] {
        uint8_t frame[AVC_FRAME_CAPACITY] = {};
        int timecode = 0;
        while (!stop.load()) {
            int length = 13;
            f.fake.SendRawCommand(frame, &length);
            f.fake.GetTimecode(&timecode);
        }
    });
    const auto bytes = counting(1000, 0);
    for (int i = 0; i < 200; ++i) f.fake.feed(bytes);
    // Stops and joins both threads before the checks, so no call races with them.
    stop = true;
    poller.join();
    status.join();
    EXPECT_EQ(f.fake.GetVideoTotalBytes(), 200'000);
    EXPECT_EQ(f.fake.GetVideoWrapCount(), 200'000 / 4096);
    EXPECT_EQ(f.fake.GetVideoWritePos(), 200'000 % 4096);
}

}  // namespace
