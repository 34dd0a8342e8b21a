#include "ExternalDevice.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace plat::devices;

namespace {

// A transport whose unit answers with a scripted outcome and response.
class ScriptedTransport : public Transport {
public:
    HRESULT getMode(int32_t*) override { return E_NOTIMPL; }
    HRESULT putMode(int32_t) override { return E_NOTIMPL; }
    AvcOutcome outcome = AvcOutcome::Answered;
    std::vector<uint8_t> answer;
    size_t calls = 0;

protected:
    AvcOutcome avcTransaction(std::span<const uint8_t>, std::span<uint8_t> response,
                              size_t* length) override {
        ++calls;
        std::copy(answer.begin(), answer.end(), response.begin());
        *length = answer.size();
        return outcome;
    }
};

TEST(Transport, RawCommandsStayWithinTheFrameCapacity) {
    ScriptedTransport transport;
    transport.answer = {fmt::AVC_RESPONSE_STABLE, 0xFF, 0x00};
    std::array<uint8_t, fmt::AVC_FRAME_CAPACITY> frame{};
    frame[0] = fmt::AVC_CTYPE_STATUS;

    struct Case {
        int32_t length;
        HRESULT expected;
    };
    for (const Case c : {Case{fmt::AVC_FRAME_CAPACITY + 1, E_INVALIDARG}, Case{2, E_INVALIDARG},
                         Case{-1, E_INVALIDARG}, Case{fmt::AVC_FRAME_CAPACITY, S_OK}, Case{3, S_OK}}) {
        int32_t length = c.length;
        EXPECT_EQ(transport.getTransportBasicParameters(ED_RAW_EXT_DEV_CMD, &length, frame.data()),
                  c.expected)
            << c.length;
    }
    EXPECT_EQ(transport.calls, 2u);  // refused commands reach no unit
    int32_t length = 8;
    EXPECT_EQ(transport.getTransportBasicParameters(ED_RAW_EXT_DEV_CMD, nullptr, frame.data()), E_POINTER);
    EXPECT_EQ(transport.getTransportBasicParameters(ED_RAW_EXT_DEV_CMD + 1, &length, frame.data()),
              E_NOTIMPL);
}

TEST(Transport, AnswersMapToResults) {
    struct Case {
        AvcOutcome outcome;
        uint8_t code;
        HRESULT expected;
        bool written;
    };
    const Case cases[] = {
        {AvcOutcome::Answered, fmt::AVC_RESPONSE_ACCEPTED, S_OK, true},
        {AvcOutcome::Answered, fmt::AVC_RESPONSE_STABLE, S_OK, true},
        {AvcOutcome::Answered, fmt::AVC_RESPONSE_REJECTED, E_FAIL, true},
        {AvcOutcome::Answered, fmt::AVC_RESPONSE_NOT_IMPLEMENTED, E_FAIL, true},
        {AvcOutcome::Busy, fmt::AVC_RESPONSE_STABLE, S_FALSE, false},
        {AvcOutcome::Failed, fmt::AVC_RESPONSE_STABLE, E_FAIL, false},
    };
    for (const Case& c : cases) {
        ScriptedTransport transport;
        transport.outcome = c.outcome;
        transport.answer = {c.code, 0xFF, 0x00, 0x11, 0x22};
        std::array<uint8_t, fmt::AVC_FRAME_CAPACITY> frame{};
        frame.fill(0xEE);
        frame[0] = fmt::AVC_CTYPE_CONTROL;
        int32_t length = 8;
        EXPECT_EQ(transport.getTransportBasicParameters(ED_RAW_EXT_DEV_CMD, &length, frame.data()),
                  c.expected);
        EXPECT_EQ(length, c.written ? 5 : 8);
        EXPECT_EQ(frame[0], c.written ? c.code : fmt::AVC_CTYPE_CONTROL);
        EXPECT_EQ(frame[5], 0xEE);  // bytes past the answer are left alone
    }
}

}  // namespace
