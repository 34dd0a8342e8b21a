// Vendor frames on the wire and the transaction's retries.
#include <functional>

#include "ConverterFixture.h"
#include "TavrinVendor.h"

namespace capture::avc::test {
namespace {

using Bytes = std::vector<uint8_t>;

// The vendor company ID split into three bytes, most significant first, as they follow the third
// byte of every expected frame; each cast to uint8_t keeps only that byte, so bits above the low
// 24 play no part.
constexpr uint8_t C0 = static_cast<uint8_t>(TAVRIN_VENDOR_COMPANY_ID >> 16);
constexpr uint8_t C1 = static_cast<uint8_t>(TAVRIN_VENDOR_COMPANY_ID >> 8);
constexpr uint8_t C2 = static_cast<uint8_t>(TAVRIN_VENDOR_COMPANY_ID);

// An empty subclass, so these cases get their own test-suite name over the shared converter
// fixture.
class VendorFrameBytes : public ConverterFixture {};

// Each case initialises the fixture for its model, runs one action and compares only the last
// frame the fake recorded, so any frames sent earlier by initialisation or by the action itself do
// not affect the result.
TEST_F(VendorFrameBytes, EachCommandGoesOutAsItsFrame) {
    struct Case {
        const char* name;
        // The model passed to initialize before the action runs; it decides which device the
        // converter talks to for that case.
        int model;
        std::function<void(VendorFrameBytes&)> action;
        Bytes expected;  // the last frame sent
    };
    const Case cases[] = {
        {"model query",
         MODEL_NONE,
         [](auto& t) { t.converter.QueryModel(); },
         {0x01, 0xFF, 0x00, C0, C1, C2, 0xFF, 0xFF}},
        {"firmware version",
         MODEL_TAVRIN_MINI,
         [](auto& t) { t.converter.QueryFirmwareVersion(MODEL_TAVRIN_MINI); },
         {0x01, 0xFF, 0x00, C0,   C1,   C2,   0x00, 0x02, 0x01, 0x00,
          0x00, 0x05, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"status read",
         MODEL_KESSA,
         [](auto& t) { t.converter.readChannel(TCH_FN1B); },
         {0x01, 0xFF, 0x00, C0, C1, C2, 0x00, 0x03, 0x01, 0x00, 0x1B, 0x01, 0xFF}},
        {"settings read",
         MODEL_TAVRIN_PRO,
         [](auto& t) { t.converter.readChannel(TCH_FN01); },
         {0x01, 0xFF, 0x00, C0, C1, C2, 0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0xFF}},
        {"settings write",
         MODEL_TAVRIN_MINI,
         [](auto& t) { t.converter.writeChannel(TCH_FN10, 4); },
         {0x00, 0xFF, 0x00, C0, C1, C2, 0x00, 0x02, 0x00, 0x00, 0x10, 0x01, 0x04}},
        {"store settings",
         MODEL_TAVRIN_PRO,
         [](auto& t) { t.converter.SaveParameters(); },
         {0x00, 0xFF, 0x00, C0, C1, C2, 0x00, 0x03, 0x00, 0x00, 0x3F, 0x01,
          TAVRIN_STORE_SETTINGS_CONFIRMATION}},
        {"deck command",
         MODEL_KESSA,
         [](auto& t) { t.deck.DeckCommand(DECK_PLAY); },
         {0x00, 0xFF, 0x00, C0, C1, C2, 0x00, 0x03, 0x00, 0x00, 0x30, 0x02, 0xC3, 0x75}},
        {"deck status",
         MODEL_KESSA,
         [](auto& t) {
             // The out-parameter only gives GetDeckStatus somewhere to write; the case checks the
             // frame sent, not the status read.
             int32_t s = 0;
             t.deck.GetDeckStatus(&s);
         },
         {0x01, 0xFF, 0x00, C0, C1, C2, 0x00, 0x03, 0x01, 0x00, 0x15, 0x02, 0xFF, 0xFF}},
        {"device mode",
         MODEL_KESSA,
         [](auto& t) { t.deck.GetDeviceMode(); },
         {0x01, 0xFF, 0x00, C0, C1, C2, 0x00, 0x03, 0x01, 0x00, 0x70, 0x04, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"device mode, second source",
         MODEL_KESSA,
         [](auto& t) {
             // With the simulator's deviceMode[1] set to 0x00, GetDeviceMode ends on a different,
             // shorter frame than in the plain device-mode case, as the expected bytes show.
             t.sim.deviceMode[1] = 0x00;
             t.deck.GetDeviceMode();
         },
         {0x01, 0xFF, 0x00, C0, C1, C2, 0x00, 0x03, 0x01, 0x00, 0x2C, 0x01, 0xFF}},
        {"time code",
         MODEL_KESSA,
         [](auto& t) { t.deck.GetKessaTimecode(); },
         {0x01, 0xFF, 0x00, C0, C1, C2, 0x00, 0x03, 0x01, 0x00, 0x08, 0x04, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    // All cases run on the same fixture object one after another; SCOPED_TRACE puts the case name
    // on any failure, since the loop itself shows no name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        initialize(c.model);
        c.action(*this);
        const auto frames = sentFrames();
        // ASSERT rather than EXPECT: calling back() on an empty vector would be undefined, so a
        // case that sent nothing ends the test here.
        ASSERT_FALSE(frames.empty());
        EXPECT_EQ(frames.back(), c.expected);
    }
}

// Sends single vendor frames straight through the converter's channel, so the retry rules of
// SendVendorCommand can be checked without a converter command wrapped around them.
class VendorTransaction : public ConverterFixture {
public:
    bool sendStatus() {
        AvcVendorFrame frame =
            AvcVendorFrame::statusRequest(MODEL_KESSA, fmt::VENDOR_PAGE_SETTINGS, 0x0A, 1, 13);
        return converter.channel().SendVendorCommand(frame);
    }
    bool sendModelQuery() {
        AvcVendorFrame frame = AvcVendorFrame::modelQuery();
        return converter.channel().SendVendorCommand(frame);
    }
    // Replaces the fake's raw handler with one that writes only the given response into the ctype
    // byte and reports S_OK, leaving the rest of the frame as it was sent.
    void answerWithResponse(uint8_t response) {
        fake.setRawHandler([response](uint8_t* f, int*) {
            f[fmt::VF_CTYPE] = response;
            return S_OK;
        });
    }
};

// The attempt counts show the limits: busy answers allow at most 9 sends and wrong echoes at most
// 10. For example, "busy 8 times" succeeds on the 9th send, while "busy always" gives up after 9.
TEST_F(VendorTransaction, RetriesBusyAndWrongEchoUpToTheirLimits) {
    using T = testsupport::FakePivrex;
    struct Case {
        const char* name;
        std::function<void(VendorTransaction&)> script;
        bool modelQuery;  // the 8-byte frame, which has no page or function to echo
        bool ok;
        // The number of SendRawCommand calls the fake must have logged for the case.
        size_t attempts;
    };
    const Case cases[] = {
        {"busy always", [](auto& t) { t.fake.setRawBusy(T::ALWAYS); }, false, false, 9},
        {"busy 8 times", [](auto& t) { t.fake.setRawBusy(8); }, false, true, 9},
        {"short frame busy always", [](auto& t) { t.fake.setRawBusy(T::ALWAYS); }, true, false, 9},
        {"short frame busy 8 times", [](auto& t) { t.fake.setRawBusy(8); }, true, true, 9},
        {"wrong echo always", [](auto& t) { t.fake.setRawWrongEcho(T::ALWAYS); }, false, false, 10},
        {"wrong echo 9 times", [](auto& t) { t.fake.setRawWrongEcho(9); }, false, true, 10},
        {"short frame has nothing to echo", [](auto& t) { t.fake.setRawWrongEcho(T::ALWAYS); }, true, true,
         1},
        {"busy then wrong echo share the count",
         [](auto& t) {
             // Five busy answers followed by endless wrong echoes still stop at 10 sends in all,
             // not 5 + 10, so both kinds of answer draw on one retry count.
             t.fake.setRawBusy(5);
             t.fake.setRawWrongEcho(T::ALWAYS);
         },
         false, false, 10},
        {"failure is final", [](auto& t) { t.fake.setRawFailures(1); }, false, false, 1},
        {"rejected is final", [](auto& t) { t.answerWithResponse(fmt::AVC_RESPONSE_REJECTED); }, false, false,
         1},
        {"not implemented is final", [](auto& t) { t.answerWithResponse(fmt::AVC_RESPONSE_NOT_IMPLEMENTED); },
         false, false, 1},
        {"short frame rejected", [](auto& t) { t.answerWithResponse(fmt::AVC_RESPONSE_REJECTED); }, true,
         false, 1},
        {"interim counts as busy", [](auto& t) { t.answerWithResponse(fmt::AVC_RESPONSE_INTERIM); }, false,
         false, 9},
        {"answer longer than the buffer",
         [](auto& t) {
             // The handler reports a length one byte past AVC_FRAME_CAPACITY with a stable
             // response; the send fails after that single attempt and is not retried.
             t.fake.setRawHandler([](uint8_t* f, int* length) {
                 f[fmt::VF_CTYPE] = fmt::AVC_RESPONSE_STABLE;
                 *length = AVC_FRAME_CAPACITY + 1;
                 return S_OK;
             });
         },
         false, false, 1},
    };
    // The fixture is shared by every case, so each case first clears the busy, wrong-echo and
    // failure counts, puts the simulator's handler back and empties the call log; otherwise a
    // previous script would carry over.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.setRawBusy(0);
        fake.setRawWrongEcho(0);
        fake.setRawFailures(0);
        fake.setRawHandler([this](uint8_t* f, int* length) { return sim.answer(f, length); });
        fake.clearCalls();
        c.script(*this);
        // The model query is the 8-byte frame with nothing to echo, which is why its wrong-echo
        // case succeeds on the first send.
        EXPECT_EQ(c.modelQuery ? sendModelQuery() : sendStatus(), c.ok);
        EXPECT_EQ(fake.callCount("SendRawCommand"), c.attempts);
    }
}

// For the first two calls the handler fills the whole buffer with 0xEE and reports S_FALSE (busy).
// Comparing the three recorded frames shows that each retry resends the original bytes rather than
// what the previous attempt left in the buffer.
TEST_F(VendorTransaction, EveryAttemptSendsTheOriginalFrame) {
    int calls = 0;
    fake.setRawHandler([&](uint8_t* f, int* length) {
        if (++calls < 3) {  // scribble over the buffer, then report busy
            for (int i = 0; i < AVC_FRAME_CAPACITY; ++i) f[i] = 0xEE;
            *length = 3;
            return S_FALSE;
        }
        return sim.answer(f, length);
    });
    EXPECT_TRUE(sendStatus());
    const auto frames = sentFrames();
    // Two busy answers and one success make three sends.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1], frames[0]);
    EXPECT_EQ(frames[2], frames[0]);
}

// Two separate preconditions are checked: without deck control, and with no device object in the
// guard, the send returns false before any raw command reaches the fake.
TEST_F(VendorTransaction, NothingIsSentWithoutPassThroughOrDevice) {
    fake.setHasDeckControl(false);
    EXPECT_FALSE(sendStatus());
    EXPECT_EQ(fake.callCount("SendRawCommand"), 0u);

    fake.setHasDeckControl(true);
    // The old device pointer that exchange returns is dropped here; the guard then holds null for
    // the rest of the test.
    guard.exchange(nullptr);
    EXPECT_FALSE(sendStatus());
    EXPECT_EQ(fake.callCount("SendRawCommand"), 0u);
}

}  // namespace
}  // namespace capture::avc::test
