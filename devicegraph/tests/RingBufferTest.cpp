/*
 * Tests the CRingBuffer sink on its own, without a graph. Samples arrive through Receive and are
 * copied into a ring installed by the caller. In stride mode each 192-byte packet loses its 4-byte
 * prefix and stores 188 bytes. WriteOffset, WrapCount and Total then report the position in the
 * ring, the number of laps completed, and the bytes received. Further tests cover the media types
 * the input pin accepts in each mode, interface queries, and how the filter keeps its owner alive.
 */
#include "RingBuffer.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "IPivrex.h"
#include "MediaType.h"

using namespace pivrex;
using namespace plat::devices;

namespace {

// The constructor reports failure through its HRESULT argument, which is checked here for every
// sink a test makes.
std::shared_ptr<CRingBuffer> makeSink() {
    HRESULT hr = S_OK;
    auto sink = std::make_shared<CRingBuffer>(&hr);
    EXPECT_EQ(hr, S_OK);
    return sink;
}

// The count runs in uint8_t, so it wraps after 255, and longer vectors repeat the pattern.
std::vector<uint8_t> counting(size_t n, uint8_t first = 1) {
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), first);
    return v;
}

// 192-byte packets: a 4-byte prefix of 0xEE, then 188 bytes counting from `first`.
std::vector<uint8_t> stridePackets(size_t packets, uint8_t first) {
    std::vector<uint8_t> v;
    for (size_t p = 0; p < packets; ++p) {
        v.insert(v.end(), 4, 0xEE);
        // first + p × 188 is truncated to a byte, so each packet body continues the count of the
        // packet before it, modulo 256.
        auto body = counting(188, static_cast<uint8_t>(first + p * 188));
        v.insert(v.end(), body.begin(), body.end());
    }
    return v;
}

// A ring with a guard zone on both sides that must stay untouched.
struct GuardedRing {
    // GUARD zero bytes sit on each side of the ring. Any write outside the ring's bounds turns one
    // of them nonzero.
    explicit GuardedRing(size_t size) : bytes(size + 2 * GUARD, 0) {}
    uint8_t* ring() { return bytes.data() + GUARD; }
    bool guardsIntact() const {
        for (size_t i = 0; i < GUARD; ++i)
            if (bytes[i] != 0 || bytes[bytes.size() - 1 - i] != 0) return false;
        return true;
    }
    static constexpr size_t GUARD = 64;
    std::vector<uint8_t> bytes;
};

TEST(RingBuffer, StoresAcrossTheRingsEnd) {
    struct Case {
        const char* name;
        bool stride;
        uint32_t ringSize;
        uint32_t startOffset;  // reached by a first sample of this many bytes (plain) or packets x 188
        size_t sampleBytes;    // plain: bytes; stride: packets
        uint32_t offset, wraps;
        int64_t total;
    };
    // Worked cases. Split at the end: 900 + 300 puts 100 bytes at the end and 200 at the front,
    // giving offset 200, one wrap and a total of 1200. A stride packet at 940 puts 60 of its 188
    // bytes at the end and 128 at the front. A 188-byte packet in a 100-byte ring ends at offset
    // 88 after a single counted wrap.
    const Case cases[] = {
        {"plain, up to the end exactly", false, 1000, 100, 900, 0, 1, 1000},
        {"plain, split at the end", false, 1000, 900, 300, 200, 1, 1200},
        {"plain, inside the ring", false, 1000, 100, 50, 150, 0, 150},
        {"stride, two packets", true, 1000, 0, 2, 376, 0, 384},
        {"stride, packet split at the end", true, 1000, 940, 1, 128, 1, 940 + 192},
        {"plain, longer than the ring", false, 1000, 100, 2500, 600, 2, 2600},
        {"stride, ring smaller than a packet", true, 100, 0, 1, 88, 1, 192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sink = makeSink();
        sink->SetStrideMode(c.stride ? 1 : 0);
        GuardedRing memory(c.ringSize);
        sink->InstallRing(memory.ring(), c.ringSize);
        // Bring the offset to startOffset with a plain store first.
        std::vector<uint8_t> lead(c.startOffset, 0x55);
        if (!lead.empty()) {
            sink->SetStrideMode(0);
            MediaSample first(lead.data(), lead.size());
            ASSERT_EQ(sink->Receive(&first), S_OK);
            sink->SetStrideMode(c.stride ? 1 : 0);
        }
        const auto data = c.stride ? stridePackets(c.sampleBytes, 1) : counting(c.sampleBytes);
        MediaSample sample(data.data(), data.size());
        ASSERT_EQ(sink->Receive(&sample), S_OK);
        EXPECT_EQ(sink->WriteOffset(), c.offset);
        EXPECT_EQ(sink->WrapCount(), c.wraps);
        EXPECT_EQ(sink->Total(), c.total);
        EXPECT_TRUE(memory.guardsIntact());

        // The ring holds the stored bytes (without prefixes), ending at the write offset.
        std::vector<uint8_t> stored;
        if (c.stride) {
            for (size_t at = 0; at < data.size(); at += 192)
                stored.insert(stored.end(), data.begin() + at + 4, data.begin() + at + 192);
        } else {
            stored = data;
        }
        // Only the last min(stored, ringSize) bytes can still be in the ring, because earlier ones
        // were overwritten. Counting back from the offset, the split case starts at (200 + 1000 -
        // 300) % 1000 = 900.
        const size_t check = std::min<size_t>(stored.size(), c.ringSize);
        for (size_t i = 0; i < check; ++i) {
            const size_t at = (c.offset + c.ringSize - check + i) % c.ringSize;
            ASSERT_EQ(memory.ring()[at], stored[stored.size() - check + i]) << "ring byte " << at;
        }
    }
}

TEST(RingBuffer, CountsWithoutARingAndRefusesBadSamples) {
    auto sink = makeSink();
    const auto data = counting(500);
    MediaSample sample(data.data(), data.size());
    ASSERT_EQ(sink->Receive(&sample), S_OK);  // before any ring: counted, not stored
    EXPECT_EQ(sink->Total(), 500);
    EXPECT_EQ(sink->WriteOffset(), 0u);

    std::vector<uint8_t> memory(100, 0);
    // Besides storing nothing, a ring of zero bytes also leaves the total at 500 here.
    sink->InstallRing(memory.data(), 0);  // a ring of no bytes stores nothing
    ASSERT_EQ(sink->Receive(&sample), S_OK);
    EXPECT_EQ(memory, std::vector<uint8_t>(100, 0));
    EXPECT_EQ(sink->Total(), 500);

    EXPECT_EQ(sink->Receive(nullptr), E_POINTER);
    MediaSample noMemory(nullptr, 10);
    EXPECT_EQ(sink->Receive(&noMemory), E_POINTER);
    EXPECT_EQ(sink->Total(), 500);  // a failed sample is not counted

    // Stride mode: a trailing part shorter than a packet is not stored, nor read.
    sink->SetStrideMode(1);
    sink->InstallRing(memory.data(), 100);
    auto packet = stridePackets(1, 1);
    // One full packet plus 100 trailing bytes. Only the packet's 188 bytes are stored, wrapping
    // the 100-byte ring to offset 88, yet all 292 bytes are counted.
    packet.resize(192 + 100, 0x77);
    MediaSample partial(packet.data(), packet.size());
    ASSERT_EQ(sink->Receive(&partial), S_OK);
    EXPECT_EQ(sink->WriteOffset(), 88u);
    EXPECT_EQ(sink->Total(), 292);
}

TEST(RingBuffer, AcceptsTheCapturedKinds) {
    auto sink = makeSink();
    CRingBufferInputPin& pin = *sink->GetInputPin();
    struct Case {
        GUID major, sub;
        bool plain, stride;  // accepted without and with stride mode
    };
    const Case cases[] = {
        {MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT, true, false},
        {MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT_STRIDE, true, true},
        {MEDIATYPE_Video, MEDIASUBTYPE_dvsd, true, true},
        {MEDIATYPE_Video, MEDIASUBTYPE_YUY2, true, true},
        {MEDIATYPE_Video, MEDIASUBTYPE_MJPG, true, true},
        {MEDIATYPE_Audio, MEDIASUBTYPE_PCM, true, true},
        {MEDIATYPE_Audio, MEDIASUBTYPE_dvsd, false, false},
        {MEDIATYPE_Video, MEDIASUBTYPE_PCM, false, false},
    };
    for (const Case& c : cases) {
        // Each type is checked in both modes. A plain transport stream is refused in stride mode,
        // and mismatched major and sub types are refused in either mode.
        const MediaType type{c.major, c.sub, FORMAT_None, {}};
        sink->SetStrideMode(0);
        EXPECT_EQ(pin.checkMediaType(type), c.plain ? S_OK : E_FAIL);
        sink->SetStrideMode(1);
        EXPECT_EQ(pin.checkMediaType(type), c.stride ? S_OK : E_FAIL);
    }
    // Receive reports that it does not block.
    EXPECT_EQ(pin.receiveCanBlock(), S_FALSE);
    EXPECT_EQ(pin.name(), u"Input");
}

TEST(RingBuffer, QueriesAndLifetime) {
    std::weak_ptr<CRingBuffer> watch;
    std::shared_ptr<Filter> filter;
    {
        auto sink = makeSink();
        watch = sink;
        void* out = nullptr;
        EXPECT_EQ(sink->QueryInterface(IID_IBaseFilter, nullptr), E_POINTER);
        ASSERT_EQ(sink->QueryInterface(IID_IBaseFilter, &out), S_OK);
        EXPECT_EQ(out, static_cast<Filter*>(sink->GetFilter().get()));
        void* seeking = nullptr;
        void* again = nullptr;
        ASSERT_EQ(sink->QueryInterface(IID_IMediaSeeking, &seeking), S_OK);
        ASSERT_EQ(sink->QueryInterface(IID_IMediaPosition, &again), S_OK);
        // IMediaSeeking and IMediaPosition resolve to the same object.
        EXPECT_EQ(seeking, again);  // one pass-through, made once
        EXPECT_EQ(sink->QueryInterface(IID_IPIVREX, &out), E_NOINTERFACE);
        CRingBufferFilter* f = static_cast<CRingBufferFilter*>(sink->GetFilter().get());
        EXPECT_EQ(f->GetPinCount(), 1);
        EXPECT_EQ(f->GetPin(0), sink->GetInputPin());
        EXPECT_EQ(f->GetPin(1), nullptr);
        filter = sink->GetFilter();
    }
    // The weak pointer stays alive while only the filter is held, so the filter owns its
    // CRingBuffer. Dropping the filter destroys both.
    EXPECT_FALSE(watch.expired());  // the filter keeps its owner
    filter.reset();
    EXPECT_TRUE(watch.expired());
}

}  // namespace
