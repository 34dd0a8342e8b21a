// What every device object (IPIVREX) does, whichever stands behind it: typed tests that a test
// executable instantiates for each implementation with a backend of this form:
//
//   struct Backend {
//       Backend();                  // a fresh object, one reference, the notify window set
//       IPIVREX* device();
//       WindowHandle window();
//       // `count` whole 625/50 DV frames (144,000 bytes each) whose bytes tell the frames apart.
//       static std::vector<uint8_t> frames(int count);
//       // Puts a 625/50 DV deck on the bus that plays `frames` (whole 144,000-byte frames) and
//       // holds them until delivered.
//       void addDeck(const std::vector<uint8_t>& frames);
//       // The deck delivers its next `count` frames into the running graph's ring.
//       void deliver(int count);
//   };
//
// The caller's side of the contract is in IPivrex.h; the rings are filled as the ring sink does.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "IPivrex.h"
#include "SharedTypes.h"

namespace contract {

constexpr size_t DV_FRAME_625 = 144'000;

template <class Backend>
class DeviceObjectContract : public testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(device()->Release(), 0u) << "the test holds the only reference"; }
    IPIVREX* device() { return backend.device(); }

    // Opens the deck with the DV mask and checks that the open succeeded.
    void openDeck(int frames) {
        source = Backend::frames(frames);
        ASSERT_EQ(source.size(), static_cast<size_t>(frames) * DV_FRAME_625);
        backend.addDeck(source);
        DeviceRecord record{};
        ASSERT_EQ(device()->SetFormatMask(STREAMMASK_DV), S_OK);
        ASSERT_EQ(device()->OpenVideoDevice(&record), S_OK);
    }

    Backend backend;
    std::vector<uint8_t> source;
};

TYPED_TEST_SUITE_P(DeviceObjectContract);

TYPED_TEST_P(DeviceObjectContract, WithoutAGraphEveryCallFailsAndWritesNothing) {
    IPIVREX* d = this->device();
    DeviceRecord* sentinel = reinterpret_cast<DeviceRecord*>(0x1);
    DeviceRecord* list = sentinel;
    EXPECT_EQ(d->GetDeviceList(&list, 0), 0);
    EXPECT_EQ(list, sentinel);

    // Opening needs a notify window and a format mask.
    DeviceRecord record{};
    d->SetNotifyWindow(nullptr);
    EXPECT_EQ(d->SetFormatMask(STREAMMASK_DV), S_OK);
    EXPECT_EQ(d->OpenVideoDevice(&record), E_FAIL);
    EXPECT_EQ(d->RegisterDeviceNotify(), E_FAIL);
    d->SetNotifyWindow(this->backend.window());
    EXPECT_EQ(d->RegisterDeviceNotify(), S_OK);
    d->UnregisterDeviceNotify();
    d->SetFormatMask(0);
    EXPECT_EQ(d->OpenVideoDevice(&record), E_FAIL);
    EXPECT_EQ(d->IsVideoOpen(), 0);

    int value = 1234;
    EXPECT_EQ(d->HasGraph(), 0);
    EXPECT_EQ(d->GetVideoWritePos(), E_FAIL);
    EXPECT_EQ(d->GetVideoWrapCount(), E_FAIL);
    EXPECT_EQ(d->GetAudioWrapCount(), E_FAIL);
    EXPECT_EQ(d->GetVideoTotalBytes(), int64_t{E_FAIL});
    EXPECT_LT(d->GetAudioTotalBytes(), 0);
    EXPECT_EQ(d->GetTimecode(&value), S_OK) << "no graph: S_OK and nothing written";
    EXPECT_EQ(d->GetDeckMode(&value), E_FAIL);
    EXPECT_EQ(d->SetDeckMode(DECK_PLAY), E_FAIL);
    EXPECT_EQ(d->GetVideoFormatType(&value), E_FAIL);
    EXPECT_EQ(d->GetDeviceType(&value), E_FAIL);
    EXPECT_EQ(d->GetVideoSystem(&value), E_FAIL);
    EXPECT_EQ(d->GetAudioProbeResult(&value), E_FAIL);
    EXPECT_EQ(value, 1234);
    StreamFormatRecord format{};
    EXPECT_EQ(d->GetAudioFormat(&format), E_FAIL);
    EXPECT_EQ(d->RunGraph(), E_FAIL);
    EXPECT_EQ(d->OpenAudioDevice(&record, nullptr), E_FAIL);
    EXPECT_EQ(d->IsAudioConnected(), 0);
    EXPECT_EQ(d->HasDeckControl(), E_FAIL) << "read as every operation that needs a graph";
    uint8_t frame[AVC_FRAME_CAPACITY] = {};
    int length = 8;
    EXPECT_EQ(d->SendRawCommand(frame, &length), E_FAIL);
    d->StopGraph();
    d->CloseDevice();
    EXPECT_EQ(d->HasGraph(), 0);
}

TYPED_TEST_P(DeviceObjectContract, AnswersForItsInterfacesAndCountsReferences) {
    IPIVREX* d = this->device();
    for (const GUID* iid : {&IID_IUnknown, &IID_IPIVREX}) {
        void* out = nullptr;
        EXPECT_EQ(d->QueryInterface(*iid, &out), S_OK);
        EXPECT_EQ(out, static_cast<void*>(d));
        EXPECT_EQ(d->Release(), 1u);
    }
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(d->QueryInterface(GUID_NULL, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(d->AddRef(), 2u);
    EXPECT_EQ(d->Release(), 1u);
}

TYPED_TEST_P(DeviceObjectContract, OpensADeckListsItAndDrivesItsTransport) {
    ASSERT_NO_FATAL_FAILURE(this->openDeck(1));
    IPIVREX* d = this->device();
    EXPECT_EQ(d->IsVideoOpen(), 1);
    EXPECT_EQ(d->HasGraph(), 1);
    int value = -9;
    EXPECT_EQ(d->GetVideoFormatType(&value), S_OK);
    EXPECT_EQ(value, STREAM_DV);
    EXPECT_EQ(d->GetVideoSystem(&value), S_OK);
    EXPECT_EQ(value, 1) << "625/50";
    EXPECT_EQ(d->GetDeviceType(&value), S_OK);
    EXPECT_EQ(value, 1) << "a VCR";
    EXPECT_EQ(d->HasDeckControl(), 1);
    EXPECT_EQ(d->GetDeckMode(&value), S_OK);
    EXPECT_EQ(value, DECK_PLAY);
    EXPECT_EQ(d->SetDeckMode(DECK_STOP), S_OK);
    EXPECT_EQ(d->GetDeckMode(&value), S_OK);
    EXPECT_EQ(value, DECK_STOP);
    EXPECT_EQ(d->SetDeckMode(3), E_FAIL) << "a code without a transport mode";
    EXPECT_EQ(d->SetDeckMode(DECK_PLAY), S_OK);
    EXPECT_EQ(d->GetDeckMode(&value), S_OK);
    EXPECT_EQ(value, DECK_PLAY);

    DeviceRecord* list = nullptr;
    ASSERT_EQ(d->GetDeviceList(&list, 0), 1);
    EXPECT_EQ(list[0].FormatType, STREAM_DV);
    EXPECT_EQ(list[0].Bus, BUS_AVC);
    ASSERT_EQ(d->GetDeviceList(&list, 1), 0) << "the earlier array is freed and replaced";
    delete[] list;

    d->CloseDevice();
    EXPECT_EQ(d->HasGraph(), 0);
    EXPECT_EQ(d->IsVideoOpen(), 0);
    EXPECT_EQ(d->GetVideoWritePos(), E_FAIL);
}

TYPED_TEST_P(DeviceObjectContract, FillsTheRingAcrossItsEndLikeTheSink) {
    struct Case {
        size_t ring;  // bytes
        int before;   // frames delivered first
        int then;     // then this many more
        int offset;   // where the next byte goes
        int wraps;
    };
    constexpr int F = static_cast<int>(DV_FRAME_625);
    const Case cases[] = {
        {2 * DV_FRAME_625, 1, 1, 0, 1},          // reaches the end exactly
        {DV_FRAME_625 * 7 / 2, 3, 1, F / 2, 1},  // half a frame at the end, half at the start
        {DV_FRAME_625 * 7 / 2, 0, 2, 2 * F, 0},  // short of the end
        {DV_FRAME_625 * 3 / 2, 1, 3, F, 2},      // two laps, each write shorter than the ring
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ring << " bytes, " << c.before << "+" << c.then << " frames");
        ASSERT_NO_FATAL_FAILURE(this->openDeck(c.before + c.then));
        IPIVREX* d = this->device();
        std::vector<uint8_t> ring(c.ring);
        d->SetVideoRing(ring.data(), static_cast<int>(ring.size()));
        ASSERT_EQ(d->RunGraph(), S_OK);
        EXPECT_EQ(d->GetVideoWritePos(), 0);
        this->backend.deliver(c.before);
        this->backend.deliver(c.then);
        EXPECT_EQ(d->GetVideoWritePos(), c.offset);
        EXPECT_EQ(d->GetVideoWrapCount(), c.wraps);
        const size_t total = static_cast<size_t>(c.before + c.then) * DV_FRAME_625;
        EXPECT_EQ(d->GetVideoTotalBytes(), static_cast<int64_t>(total));
        // The last ring's worth of what was delivered ends just before the write offset.
        const size_t kept = std::min(total, ring.size());
        for (size_t i = 0; i < kept; ++i) {
            const size_t pos = (static_cast<size_t>(c.offset) + ring.size() - kept + i) % ring.size();
            ASSERT_EQ(ring[pos], this->source[total - kept + i]) << "ring byte " << pos;
        }

        // Each run installs the ring afresh and starts the counters again.
        d->StopGraph();
        ASSERT_EQ(d->RunGraph(), S_OK);
        EXPECT_EQ(d->GetVideoWritePos(), 0);
        EXPECT_EQ(d->GetVideoWrapCount(), 0);
        EXPECT_EQ(d->GetVideoTotalBytes(), 0);
        d->StopGraph();
        d->CloseDevice();
    }
}

REGISTER_TYPED_TEST_SUITE_P(DeviceObjectContract, WithoutAGraphEveryCallFailsAndWritesNothing,
                            AnswersForItsInterfacesAndCountsReferences,
                            OpensADeckListsItAndDrivesItsTransport, FillsTheRingAcrossItsEndLikeTheSink);

}  // namespace contract
