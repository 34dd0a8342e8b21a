#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "InputTestBytes.h"
#include "StreamRingBuffer.h"

using namespace UMC;
using namespace inputtest;

namespace {

std::unique_ptr<StreamRingBuffer> WrappingRing(uint32_t size) {
    auto ring = StreamRingBuffer::Create(size);
    ring->SetMode(true);
    return ring;
}

// Moves both offsets to `offset` of a fresh wrapping ring (one byte written ahead of the reader,
// which the take rule keeps back).
void Advance(StreamRingBuffer& ring, uint32_t offset) {
    std::vector<uint8_t> fill(offset + 1, 0x11);
    ASSERT_TRUE(ring.Write(fill.data(), offset + 1));
    uint32_t len = offset;
    std::vector<uint8_t> sink(offset);
    ASSERT_TRUE(ring.Read(sink.data(), &len));
}

std::vector<uint8_t> ReadSpan(StreamRingBuffer& ring, uint32_t capacity = 1000) {
    std::vector<uint8_t> dst(capacity);
    int32_t n = -1;
    if (!ring.ReadBetweenMarkers(kSoi, kEoi, dst.data(), &n, capacity)) return {};
    dst.resize(n);
    return dst;
}

}  // namespace

TEST(StreamRingBuffer, ReadNeverTakesTheLastReadableByte) {
    auto ring = WrappingRing(100);
    const auto data = Counting(10);
    ASSERT_TRUE(ring->Write(data.data(), 10));
    std::vector<uint8_t> dst(10, 0xEE);
    uint32_t len = 10;
    EXPECT_FALSE(ring->Read(dst.data(), &len));
    EXPECT_EQ(len, 10u);
    EXPECT_EQ(dst, std::vector<uint8_t>(10, 0xEE));  // a refusal leaves the destination alone
    len = 9;
    ASSERT_TRUE(ring->Read(dst.data(), &len));
    EXPECT_EQ(len, 9u);
    EXPECT_TRUE(std::equal(dst.begin(), dst.begin() + 9, data.begin()));
    EXPECT_EQ(ring->GetAvailable(), 1u);
    EXPECT_FALSE(ring->Consume(1));
}

// A whole unit may take every readable byte, on one lap, across the end of the data, or a full lap;
// never more than is there. What comes after is read on as usual.
TEST(StreamRingBuffer, ReadWholeTakesTheLastReadableByteToo) {
    struct Case {
        const char* name;
        uint32_t readerAt;  // the reader's offset, one byte already written there
        uint32_t written;   // written after that byte, in wrapping mode
    } const cases[] = {
        {"one lap", 40, 9},
        {"across the end of the data", 95, 14},
        {"ending at the end of the data", 89, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto ring = WrappingRing(100);
        Advance(*ring, c.readerAt);
        const auto data = Counting(c.written, 1);
        ASSERT_TRUE(ring->Write(data.data(), c.written));
        const uint32_t readable = c.written + 1;
        std::vector<uint8_t> dst(readable + 1, 0xEE);
        uint32_t len = readable + 1;
        EXPECT_FALSE(ring->ReadWhole(dst.data(), &len));
        EXPECT_EQ(len, readable + 1);
        len = readable;
        ASSERT_TRUE(ring->ReadWhole(dst.data(), &len));
        EXPECT_EQ(len, readable);
        EXPECT_EQ(dst[0], 0x11);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), dst.begin() + 1));
        EXPECT_EQ(ring->GetReadPosition(), uint64_t{c.readerAt} + readable);
        EXPECT_EQ(ring->GetAvailable(), 0u);
        len = 1;
        EXPECT_FALSE(ring->ReadWhole(dst.data(), &len));

        const uint8_t next[3] = {0xA0, 0xA1, 0xA2};
        ASSERT_TRUE(ring->Write(next, 3));
        len = 3;
        ASSERT_TRUE(ring->ReadWhole(dst.data(), &len));
        EXPECT_TRUE(std::equal(next, next + 3, dst.begin()));
    }
    // A first push that filled the ring in linear mode is a full lap, taken whole.
    auto ring = StreamRingBuffer::Create(100);
    const auto data = Counting(100);
    ASSERT_TRUE(ring->Write(data.data(), 100));
    ring->SetMode(true);
    std::vector<uint8_t> dst(100);
    uint32_t len = 100;
    ASSERT_TRUE(ring->ReadWhole(dst.data(), &len));
    EXPECT_EQ(dst, data);
    EXPECT_EQ(ring->GetReadPosition(), 100u);
}

// Writes that end at or cross the end of the data wrap with one more lap.
TEST(StreamRingBuffer, WritesWrapAtTheEndOfTheData) {
    struct Case {
        uint32_t writeLen;
        uint32_t availableAfter;  // reader at 89, writer at 90 before the write
        uint64_t positionAfterReadingAll;
    } const cases[] = {
        {20, 21, 109},  // 10 bytes at the end, 10 at the start: write offset 10
        {10, 11, 99},   // ends exactly at the end: write offset 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.writeLen);
        auto ring = WrappingRing(100);
        Advance(*ring, 89);
        const auto data = Counting(c.writeLen, 100);
        ASSERT_TRUE(ring->Write(data.data(), c.writeLen));
        EXPECT_EQ(ring->GetAvailable(), c.availableAfter);
        std::vector<uint8_t> dst(c.availableAfter - 1);
        uint32_t len = c.availableAfter - 1;
        ASSERT_TRUE(ring->Read(dst.data(), &len));
        EXPECT_EQ(dst[0], 0x11);  // the byte already there, then the written ones in order
        EXPECT_TRUE(std::equal(dst.begin() + 1, dst.end(), data.begin()));
        EXPECT_EQ(ring->GetReadPosition(), c.positionAfterReadingAll);
    }
}

TEST(StreamRingBuffer, ReaderALapBehindReadsAcrossTheEnd) {
    auto ring = WrappingRing(100);
    Advance(*ring, 95);  // reader 95, writer 96
    const auto data = Counting(14, 1);
    ASSERT_TRUE(ring->Write(data.data(), 14));  // writer at 10 on the next lap
    EXPECT_EQ(ring->GetAvailable(), 15u);
    std::vector<uint8_t> dst(15);
    uint32_t len = 15;
    EXPECT_FALSE(ring->Read(dst.data(), &len));
    len = 14;
    ASSERT_TRUE(ring->Read(dst.data(), &len));
    EXPECT_EQ(dst[0], 0x11);
    EXPECT_TRUE(std::equal(dst.begin() + 1, dst.begin() + 14, data.begin()));  // 5 + 9 bytes
    EXPECT_EQ(ring->GetReadPosition(), 109u);                                  // offset 9, lap 1
    EXPECT_EQ(ring->GetAvailable(), 1u);
}

TEST(StreamRingBuffer, WriterThatOvertookTheReaderReportsNothingAvailable) {
    auto ring = WrappingRing(100);
    Advance(*ring, 10);  // reader 10, writer 11
    const auto data = Counting(100);
    ASSERT_TRUE(ring->Write(data.data(), 100));  // writer at 11 on the next lap: unread bytes lost
    EXPECT_EQ(ring->GetAvailable(), 0u);
}

// Bytes already consumed come back, across the end of the data too, while no write has reached
// their place; a position ahead of the reader, one whose byte was written over, or one a whole lap
// back is refused and nothing moves.
TEST(StreamRingBuffer, RewindGivesConsumedBytesBackWhileTheyAreIntact) {
    struct Case {
        const char* name;
        uint64_t position;
        bool rewound;
    } const cases[] = {
        {"within the lap", 105, true},  // consumed bytes 5 to 14 of the data written
        {"across the end", 92, true},   // the last 8 bytes of the first lap, then 9 of the next
        {"at the reader", 109, true},   // nothing to give back
        {"ahead of the reader", 110, false},
        {"written over", 10, false},  // its place holds a byte of the second lap
        {"a whole lap back", 11, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ring = WrappingRing(100);
        Advance(*ring, 90);  // reader 90, writer 91
        const auto data = Counting(20, 1);
        ASSERT_TRUE(ring->Write(data.data(), 20));  // writer at 11 on the next lap
        std::vector<uint8_t> sink(19);
        uint32_t len = 19;
        ASSERT_TRUE(ring->Read(sink.data(), &len));  // reader at 9 on the next lap: position 109
        ASSERT_EQ(ring->GetReadPosition(), 109u);

        EXPECT_EQ(ring->Rewind(c.position), c.rewound);
        const uint64_t position = c.rewound ? c.position : 109;
        EXPECT_EQ(ring->GetReadPosition(), position);
        const uint32_t unread = static_cast<uint32_t>(111 - position);
        EXPECT_EQ(ring->GetAvailable(), unread);
        std::vector<uint8_t> again(unread);
        len = unread;
        ASSERT_TRUE(ring->ReadWhole(again.data(), &len));
        EXPECT_EQ(len, unread);
        // Position 91 holds the first byte written after the filler.
        for (uint32_t i = 0; i < unread; ++i) {
            const uint64_t at = position + i;
            EXPECT_EQ(again[i], at < 91 ? 0x11 : data[at - 91]) << "position " << at;
        }
    }
}

TEST(StreamRingBuffer, RewindIsRefusedInLinearModeAndAfterAnOvertakingWrite) {
    auto linear = StreamRingBuffer::Create(100);
    const auto data = Counting(50, 1);
    ASSERT_TRUE(linear->Write(data.data(), 50));
    std::vector<uint8_t> sink(100);
    uint32_t len = 20;
    ASSERT_TRUE(linear->Read(sink.data(), &len));
    EXPECT_FALSE(linear->Rewind(0));

    auto ring = WrappingRing(100);
    Advance(*ring, 10);
    const auto lap = Counting(100);
    ASSERT_TRUE(ring->Write(lap.data(), 100));  // overtook the reader
    EXPECT_FALSE(ring->Rewind(5));
    EXPECT_EQ(ring->GetReadPosition(), 10u);
}

// A write longer than the ring used to overrun the array; it is refused whole.
TEST(StreamRingBuffer, OverLongWriteIsRefusedAndChangesNothing) {
    for (bool wrapping : {false, true}) {
        SCOPED_TRACE(wrapping);
        auto ring = StreamRingBuffer::Create(100);
        ring->SetMode(wrapping);
        const auto first = Counting(20);
        ASSERT_TRUE(ring->Write(first.data(), 20));
        const std::vector<uint8_t> tooLong(101, 0xAB);
        EXPECT_FALSE(ring->Write(tooLong.data(), 101));
        std::vector<uint8_t> dst(19);
        uint32_t len = 19;
        ASSERT_TRUE(ring->Read(dst.data(), &len));
        EXPECT_EQ(len, 19u);
        EXPECT_TRUE(std::equal(dst.begin(), dst.end(), first.begin()));
        const std::vector<uint8_t> whole(100, 0xCD);
        EXPECT_TRUE(ring->Write(whole.data(), 100));  // the size itself fits
    }
}

TEST(StreamRingBuffer, LinearModeReadsUpToWhatWasWritten) {
    auto ring = StreamRingBuffer::Create(100);
    EXPECT_FALSE(ring->GetMode());
    const auto data = Counting(50);
    ASSERT_TRUE(ring->Write(data.data(), 50));
    std::vector<uint8_t> dst(30);
    const uint32_t expected[] = {30, 20, 0};
    for (uint32_t want : expected) {
        uint32_t len = 30;
        EXPECT_TRUE(ring->Read(dst.data(), &len));
        EXPECT_EQ(len, want);
    }
    EXPECT_EQ(dst[19], 49);
    uint8_t marker[6];
    int32_t n = 7;
    EXPECT_FALSE(ring->ReadBetweenMarkers(kSoi, kEoi, marker, &n, sizeof marker));  // linear: no spans
    EXPECT_EQ(n, 0);
}

TEST(StreamRingBuffer, LinearPeekDeliversWhatLiesBeforeTheEnd) {
    auto ring = StreamRingBuffer::Create(100);
    const auto data = Counting(50);
    ASSERT_TRUE(ring->Write(data.data(), 50));
    std::vector<uint8_t> dst(20);
    uint32_t len = 20;
    ASSERT_TRUE(ring->Peek(40, dst.data(), &len));
    EXPECT_EQ(len, 10u);
    EXPECT_EQ(dst[0], 40);
    len = 5;
    EXPECT_FALSE(ring->Peek(50, dst.data(), &len));
    EXPECT_EQ(len, 0u);
    EXPECT_FALSE(ring->Consume(50));
    EXPECT_TRUE(ring->Consume(49));
}

TEST(StreamRingBuffer, PeekCopiesWithoutConsumingUnderTheTakeRule) {
    auto ring = WrappingRing(100);
    Advance(*ring, 95);
    const auto data = Counting(14, 1);
    ASSERT_TRUE(ring->Write(data.data(), 14));
    uint8_t dst[8] = {};
    uint32_t len = 8;
    ASSERT_TRUE(ring->Peek(3, dst, &len));  // from 98 across the end of the data
    EXPECT_TRUE(std::equal(dst, dst + 8, data.begin() + 2));
    len = 12;
    EXPECT_FALSE(ring->Peek(3, dst, &len));  // would take the last readable byte
    EXPECT_EQ(len, 12u);
    len = 1;
    EXPECT_FALSE(ring->Peek(-1, dst, &len));
    EXPECT_EQ(ring->GetReadPosition(), 95u);
    EXPECT_EQ(ring->GetAvailable(), 15u);
}

TEST(StreamRingBuffer, SpanNeedsOneMoreByteAfterTheEndMarker) {
    auto ring = WrappingRing(100);
    const uint8_t frame[] = {0xFF, 0xD8, 0x01, 0x02, 0xFF, 0xD9};
    ASSERT_TRUE(ring->Write(frame, sizeof frame));
    EXPECT_TRUE(ReadSpan(*ring).empty());
    const uint8_t more = 0x00;
    ASSERT_TRUE(ring->Write(&more, 1));
    EXPECT_EQ(ReadSpan(*ring), std::vector<uint8_t>(frame, frame + 6));
    EXPECT_EQ(ring->GetReadPosition(), 6u);
}

// Garbage before the start marker used to stay in the ring (the read offset fell behind the
// span); it is consumed with the span.
TEST(StreamRingBuffer, GarbageBeforeTheStartMarkerGoesWithTheSpan) {
    auto ring = WrappingRing(100);
    const uint8_t bytes[] = {0x07, 0xFF, 0x09, 0xFF, 0xD8, 0x01, 0xFF, 0xD9,
                             0x55, 0xFF, 0xD8, 0x02, 0xFF, 0xD9, 0x66};
    ASSERT_TRUE(ring->Write(bytes, sizeof bytes));
    EXPECT_EQ(ReadSpan(*ring), (std::vector<uint8_t>{0xFF, 0xD8, 0x01, 0xFF, 0xD9}));
    EXPECT_EQ(ring->GetReadPosition(), 8u);
    EXPECT_EQ(ReadSpan(*ring), (std::vector<uint8_t>{0xFF, 0xD8, 0x02, 0xFF, 0xD9}));
    EXPECT_EQ(ring->GetReadPosition(), 14u);
    EXPECT_TRUE(ReadSpan(*ring).empty());
}

TEST(StreamRingBuffer, SpanAcrossTheEndOfTheDataComesInOnePiece) {
    struct Case {
        const char* name;
        uint32_t readerAt;  // the byte there is garbage; `bytes` follow it
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> span;
    } const cases[] = {
        {"end marker on the next lap",
         95,
         {0xFF, 0xD8, 0xA1, 0xA2, 0xA3, 0xA4, 0xFF, 0xD9, 0x00},
         {0xFF, 0xD8, 0xA1, 0xA2, 0xA3, 0xA4, 0xFF, 0xD9}},
        {"end marker split by the end",
         95,
         {0xFF, 0xD8, 0xA1, 0xFF, 0xD9, 0x00},
         {0xFF, 0xD8, 0xA1, 0xFF, 0xD9}},
        {"start marker split by the end",
         98,
         {0xFF, 0xD8, 0xA1, 0xFF, 0xD9, 0x00},
         {0xFF, 0xD8, 0xA1, 0xFF, 0xD9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ring = WrappingRing(100);
        Advance(*ring, c.readerAt);
        ASSERT_TRUE(ring->Write(c.bytes.data(), static_cast<uint32_t>(c.bytes.size())));
        EXPECT_EQ(ReadSpan(*ring), c.span);
        EXPECT_EQ(ring->GetAvailable(), 1u);
    }
}

TEST(StreamRingBuffer, EqualMarkersNeverFrameASpan) {
    auto ring = WrappingRing(100);
    const uint8_t bytes[] = {0xFF, 0xD8, 0x01, 0xFF, 0xD8, 0x02};
    ASSERT_TRUE(ring->Write(bytes, sizeof bytes));
    uint8_t dst[16];
    int32_t n = -1;
    EXPECT_FALSE(ring->ReadBetweenMarkers(kSoi, kSoi, dst, &n, sizeof dst));
    EXPECT_EQ(ring->GetReadPosition(), 0u);
}

// A span longer than the destination used to be copied whole; it is refused, nothing is written
// past the capacity, and the reader resumes at the next start marker inside it.
TEST(StreamRingBuffer, SpanLongerThanTheDestinationIsRefusedAndSkipped) {
    auto ring = WrappingRing(100);
    // The first picture lost its end marker, so its span runs to the end of the second.
    const uint8_t bytes[] = {0xFF, 0xD8, 1, 2, 3, 4, 5, 6, 0xFF, 0xD8, 7, 0xFF, 0xD9, 0x00};
    ASSERT_TRUE(ring->Write(bytes, sizeof bytes));
    std::vector<uint8_t> dst(8 + 4, 0xEE);
    int32_t n = -1;
    EXPECT_FALSE(ring->ReadBetweenMarkers(kSoi, kEoi, dst.data(), &n, 8));
    EXPECT_EQ(n, 0);
    EXPECT_EQ(dst, std::vector<uint8_t>(12, 0xEE));
    EXPECT_EQ(ReadSpan(*ring, 5), (std::vector<uint8_t>{0xFF, 0xD8, 7, 0xFF, 0xD9}));  // exactly fits
}

TEST(StreamRingBuffer, OverLongSpanWithoutAnotherStartIsDropped) {
    auto ring = WrappingRing(100);
    const uint8_t bytes[] = {0xFF, 0xD8, 1, 2, 3, 0xFF, 0xD9, 0xFF, 0xD8, 4, 0xFF, 0xD9, 0x00};
    ASSERT_TRUE(ring->Write(bytes, sizeof bytes));
    uint8_t dst[6];
    int32_t n = -1;
    EXPECT_FALSE(ring->ReadBetweenMarkers(kSoi, kEoi, dst, &n, 6));
    EXPECT_EQ(ring->GetReadPosition(), 7u);
    EXPECT_EQ(ReadSpan(*ring, 6), (std::vector<uint8_t>{0xFF, 0xD8, 4, 0xFF, 0xD9}));
}

// A reader waiting for a picture's end searches on where its last round stopped; a marker whose
// bytes arrive in different pushes, also across the end of the data, is still found.
TEST(StreamRingBuffer, MarkersSplitBetweenPushesAreFound) {
    const std::vector<uint8_t> bytes = {0x07, 0xFF, 0xD8, 0xA1, 0xFF, 0xA2, 0xFF, 0xD9, 0x00};
    const std::vector<uint8_t> span(bytes.begin() + 1, bytes.end() - 1);
    for (uint32_t readerAt : {0u, 95u}) {
        for (size_t piece = 1; piece <= bytes.size(); ++piece) {
            SCOPED_TRACE("reader at " + std::to_string(readerAt) + ", pieces of " + std::to_string(piece));
            auto ring = WrappingRing(100);
            if (readerAt) Advance(*ring, readerAt);
            std::vector<std::vector<uint8_t>> spans;
            for (size_t at = 0; at < bytes.size(); at += piece) {
                const size_t n = std::min(piece, bytes.size() - at);
                ASSERT_TRUE(ring->Write(bytes.data() + at, static_cast<uint32_t>(n)));
                if (auto got = ReadSpan(*ring); !got.empty()) spans.push_back(std::move(got));
            }
            ASSERT_EQ(spans.size(), 1u);
            EXPECT_EQ(spans[0], span);
            EXPECT_EQ(ring->GetAvailable(), 1u);  // the byte after the span
        }
    }
}

// Long garbage and a long picture, full of bytes that begin a marker without completing one, pushed
// in small pieces with a read after each: the span comes out whole, at its place, once.
TEST(StreamRingBuffer, LongSpanPushedInSmallPiecesIsCutAtItsMarkers) {
    auto filler = [](size_t n) {
        std::vector<uint8_t> v(n);
        for (size_t i = 0; i < n; ++i) v[i] = i % 5 == 0 ? 0xFF : static_cast<uint8_t>(i % 0xC0);
        return v;
    };
    const auto garbage = filler(3001);
    std::vector<uint8_t> span = {0xFF, 0xD8};
    const auto body = filler(20000);
    span.insert(span.end(), body.begin(), body.end());
    span.insert(span.end(), {0xFF, 0xD9});
    std::vector<uint8_t> stream = garbage;
    stream.insert(stream.end(), span.begin(), span.end());
    stream.insert(stream.end(), {0xFF, 0xD8});  // the next picture's start
    auto ring = WrappingRing(1 << 15);
    Advance(*ring, 30000);  // the stream crosses the end of the data
    std::vector<std::vector<uint8_t>> spans;
    size_t pushedWhenCut = 0;
    for (size_t at = 0; at < stream.size(); at += 13) {
        const size_t n = std::min<size_t>(13, stream.size() - at);
        ASSERT_TRUE(ring->Write(stream.data() + at, static_cast<uint32_t>(n)));
        if (auto got = ReadSpan(*ring, 1 << 15); !got.empty()) {
            spans.push_back(std::move(got));
            pushedWhenCut = at + n;
        }
    }
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0], span);
    EXPECT_GT(pushedWhenCut, garbage.size() + span.size());  // not before a byte after the span
    EXPECT_LE(pushedWhenCut, garbage.size() + span.size() + 13);
    EXPECT_EQ(ring->GetReadPosition(), 30001 + garbage.size() + span.size());  // and Advance's byte
}

// What a round searched no longer holds once the ring is emptied, the reader moves or rewinds, or
// other markers are asked for: the next round finds what a first search would.
TEST(StreamRingBuffer, SearchStartsOverWhenTheRingChangesBetweenRounds) {
    const uint8_t kSos[2] = {0xFF, 0xDA};
    std::vector<uint8_t> head = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xFF, 0xD8};
    const auto filler = Counting(40, 0x20);
    head.insert(head.end(), filler.begin(), filler.end());
    struct Case {
        const char* name;
        void (*change)(StreamRingBuffer&);
        std::vector<uint8_t> then;  // pushed after the change
        const uint8_t* endMarker;   // for the second round
        std::vector<uint8_t> span;  // the second round's
        uint64_t readPosition;      // after it
    } const cases[] = {
        {"reset",
         [](StreamRingBuffer& r) { r.Reset(); },
         {0xFF, 0xD8, 0x01, 0xFF, 0xD9, 0x00},
         kEoi,
         {0xFF, 0xD8, 0x01, 0xFF, 0xD9},
         5},
        {"reader moved",
         [](StreamRingBuffer& r) { ASSERT_TRUE(r.Consume(4)); },
         {0xFF, 0xD9, 0x00},
         kEoi,
         {},
         54},
        {"rewound",
         [](StreamRingBuffer& r) {
             ASSERT_TRUE(r.Consume(4));
             ASSERT_TRUE(r.Rewind(2));
         },
         {0xFF, 0xD9, 0x00},
         kEoi,
         {},
         54},
        {"other end marker", [](StreamRingBuffer&) {}, {0xFF, 0xDA, 0x00}, kSos, {}, 54},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto ring = WrappingRing(100);
        ASSERT_TRUE(ring->Write(head.data(), static_cast<uint32_t>(head.size())));
        EXPECT_TRUE(ReadSpan(*ring).empty());
        c.change(*ring);
        ASSERT_TRUE(ring->Write(c.then.data(), static_cast<uint32_t>(c.then.size())));
        std::vector<uint8_t> expected = c.span;
        if (expected.empty()) {  // the start marker in the head, the end marker pushed after it
            expected.assign(head.begin() + 10, head.end());
            expected.insert(expected.end(), c.then.begin(), c.then.end() - 1);
        }
        std::vector<uint8_t> dst(100);
        int32_t n = -1;
        ASSERT_TRUE(ring->ReadBetweenMarkers(kSoi, c.endMarker, dst.data(), &n, 100));
        dst.resize(n);
        EXPECT_EQ(dst, expected);
        EXPECT_EQ(ring->GetReadPosition(), c.readPosition);
    }
}

// A writer that came round onto the searched bytes: the same outcome as a single search.
TEST(StreamRingBuffer, SearchOverBytesWrittenOverMatchesASingleSearch) {
    const std::vector<uint8_t> first = {0xFF, 0xD8, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    const std::vector<uint8_t> second = {0x30, 0x31, 0xFF, 0xD9, 0x00, 0xFF, 0xD8, 0x40, 0xFF, 0xD9, 0x00};
    auto searched = WrappingRing(16);
    auto fresh = WrappingRing(16);
    ASSERT_TRUE(searched->Write(first.data(), static_cast<uint32_t>(first.size())));
    ASSERT_TRUE(fresh->Write(first.data(), static_cast<uint32_t>(first.size())));
    EXPECT_TRUE(ReadSpan(*searched).empty());
    ASSERT_TRUE(searched->Write(second.data(), static_cast<uint32_t>(second.size())));
    ASSERT_TRUE(fresh->Write(second.data(), static_cast<uint32_t>(second.size())));
    EXPECT_EQ(ReadSpan(*searched), ReadSpan(*fresh));
    EXPECT_EQ(searched->GetReadPosition(), fresh->GetReadPosition());
}

TEST(StreamRingBuffer, ResetEmptiesButKeepsTheMode) {
    auto ring = WrappingRing(100);
    const auto data = Counting(30, 1);
    ASSERT_TRUE(ring->Write(data.data(), 30));
    ring->Reset();
    EXPECT_TRUE(ring->GetMode());
    EXPECT_EQ(ring->GetAvailable(), 0u);
    EXPECT_EQ(ring->GetReadPosition(), 0u);
    const uint8_t two[2] = {0, 0};
    ASSERT_TRUE(ring->Write(two, 2));
    uint8_t dst[2] = {9, 9};
    uint32_t len = 1;
    ASSERT_TRUE(ring->Peek(0, dst, &len));
    EXPECT_EQ(dst[0], 0);
    len = 2;
    EXPECT_FALSE(ring->Read(dst, &len));  // the count restarted too
}

TEST(StreamRingBuffer, RefusesBadArguments) {
    EXPECT_EQ(StreamRingBuffer::Create(0), nullptr);
    auto ring = WrappingRing(100);
    const auto data = Counting(50);
    ASSERT_TRUE(ring->Write(data.data(), 50));
    uint8_t dst[10];
    uint32_t len = 0;
    EXPECT_FALSE(ring->Read(dst, &len));
    len = 0x80000000u;  // negative when taken as signed
    EXPECT_FALSE(ring->Read(dst, &len));
    len = 5;
    EXPECT_FALSE(ring->Read(nullptr, &len));
    EXPECT_FALSE(ring->Consume(0));
    EXPECT_FALSE(ring->Consume(-1));
    EXPECT_FALSE(ring->Consume(101));
    EXPECT_TRUE(ring->Write(nullptr, 10));  // nothing to write
    EXPECT_EQ(ring->GetAvailable(), 50u);
}

// A two-step read takes its bytes at the commit, and nothing when a reset emptied them meanwhile.
TEST(StreamRingBuffer, CommitTakesTheReadBytesUnlessAResetCameBetween) {
    auto ring = WrappingRing(100);
    const auto data = Counting(30, 1);
    ASSERT_TRUE(ring->Write(data.data(), 30));
    uint8_t dst[10];
    uint32_t len = 10, ticket = 0;
    ASSERT_TRUE(ring->ReadUncommitted(dst, &len, &ticket));
    EXPECT_EQ(ring->GetReadPosition(), 0u);
    ring->CommitRead(len, ticket);
    EXPECT_EQ(ring->GetReadPosition(), 10u);

    ASSERT_TRUE(ring->ReadUncommitted(dst, &len, &ticket));
    ring->Reset();
    ASSERT_TRUE(ring->Write(data.data(), 30));
    ring->CommitRead(len, ticket);
    EXPECT_EQ(ring->GetReadPosition(), 0u);
    EXPECT_EQ(ring->GetAvailable(), 30u);
}

// A stream's first chunk is pushed while the ring is still linear, then the splitter switches it to
// wrapping: those bytes must stay readable, in order with what follows, once and only once, and the
// last readable byte stays behind as always.
TEST(StreamRingBuffer, BytesWrittenBeforeTheSwitchToWrappingStayReadable) {
    struct Case {
        const char* name;
        uint32_t firstChunk;   // written in linear mode
        uint32_t readLinear;   // taken before the switch
        uint32_t pushedAfter;  // written in wrapping mode
    } const cases[] = {
        {"first chunk alone", 40, 0, 0},
        {"part read before the switch", 40, 15, 0},
        {"more pushed after", 40, 10, 30},
        {"more pushed across the end of the data", 90, 20, 25},
        {"first chunk fills the ring", 100, 0, 0},
        {"full ring half read, then more", 100, 50, 30},
        {"full ring read whole, then more", 100, 100, 10},
    };
    using Take = bool (*)(StreamRingBuffer&, uint8_t*, uint32_t*);
    const std::pair<const char*, Take> takes[] = {
        {"Read", [](StreamRingBuffer& r, uint8_t* dst, uint32_t* len) { return r.Read(dst, len); }},
        {"ReadUncommitted and commit",
         [](StreamRingBuffer& r, uint8_t* dst, uint32_t* len) {
             uint32_t ticket = 0;
             if (!r.ReadUncommitted(dst, len, &ticket)) return false;
             r.CommitRead(*len, ticket);
             return true;
         }},
    };
    for (const Case& c : cases) {
        for (const auto& [takeName, take] : takes) {
            SCOPED_TRACE(std::string(c.name) + " / " + takeName);
            const auto all = Counting(c.firstChunk + c.pushedAfter);
            auto ring = StreamRingBuffer::Create(100);
            ASSERT_TRUE(ring->Write(all.data(), c.firstChunk));
            std::vector<uint8_t> sink(c.readLinear + 1);
            uint32_t len = c.readLinear;
            ASSERT_TRUE(ring->Read(sink.data(), &len));
            ASSERT_EQ(len, c.readLinear);
            ring->SetMode(true);
            ASSERT_TRUE(ring->Write(all.data() + c.firstChunk, c.pushedAfter));
            ring->SetMode(true);  // a second switch counts nothing again

            const uint32_t readable = c.firstChunk - c.readLinear + c.pushedAfter;
            // The amount buffered reports a whole lap as a reader overtaken.
            EXPECT_EQ(ring->GetAvailable(), readable == ring->GetSize() ? 0u : readable);
            const std::vector<uint8_t> expected(all.begin() + c.readLinear, all.end() - 1);
            std::vector<uint8_t> dst(readable, 0xEE);
            len = readable;
            EXPECT_FALSE(ring->Peek(0, dst.data(), &len));
            EXPECT_FALSE(take(*ring, dst.data(), &len));  // the last readable byte stays
            len = readable - 1;
            ASSERT_TRUE(ring->Peek(0, dst.data(), &len));
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), dst.begin()));
            std::fill(dst.begin(), dst.end(), 0xEE);
            ASSERT_TRUE(take(*ring, dst.data(), &len));
            ASSERT_EQ(len, readable - 1);
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), dst.begin()));
            EXPECT_EQ(ring->GetReadPosition(), c.firstChunk + c.pushedAfter - 1);
            EXPECT_EQ(ring->GetAvailable(), 1u);
            len = 1;
            EXPECT_FALSE(take(*ring, dst.data(), &len));
            // The next write follows the bytes already there.
            const uint8_t next[2] = {0xA0, 0xA1};
            ASSERT_TRUE(ring->Write(next, 2));
            len = 2;
            ASSERT_TRUE(take(*ring, dst.data(), &len));
            EXPECT_EQ(dst[0], all.back());
            EXPECT_EQ(dst[1], 0xA0);
        }
    }
}

// A linear rewrite shorter than what had been read leaves the read offset beyond its end: nothing is
// readable then, and after the switch the reader gets the new bytes, never the stale ones after it.
TEST(StreamRingBuffer, SwitchAfterAShorterLinearRewriteDeliversNoStaleBytes) {
    auto ring = StreamRingBuffer::Create(100);
    const std::vector<uint8_t> old(60, 0x5A);
    ASSERT_TRUE(ring->Write(old.data(), 60));
    std::vector<uint8_t> dst(60);
    uint32_t len = 40;
    ASSERT_TRUE(ring->Read(dst.data(), &len));
    const auto rewrite = Counting(20);
    ASSERT_TRUE(ring->Write(rewrite.data(), 20));  // read offset 40, write offset 20
    ring->SetMode(true);
    EXPECT_EQ(ring->GetAvailable(), 0u);
    const auto fresh = Counting(80, 100);  // crosses the end of the data
    ASSERT_TRUE(ring->Write(fresh.data(), 80));
    EXPECT_EQ(ring->GetAvailable(), 80u);
    len = 79;
    std::vector<uint8_t> got(79);
    ASSERT_TRUE(ring->Read(got.data(), &len));
    EXPECT_TRUE(std::equal(got.begin(), got.end(), fresh.begin()));
    EXPECT_EQ(ring->GetReadPosition(), 40u + 79u);
}
