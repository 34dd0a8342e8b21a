/*
 * Checks a file reader against real temporary files filled with a byte pattern that depends only
 * on the offset. Any delivered bytes can therefore be compared with the pattern at the position
 * the reader reports. TempFile creates, fills and removes each file, Open passes a path and a
 * start offset to Init, and MatchesPattern compares a buffer with the pattern. The tests cover
 * reads at the end, reads crossing views, clamped moves, files read from a start offset, refused
 * opens, operations the file reader does not offer, and offsets beyond 4 GiB in a sparse file.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "FileReader.h"
#include "Utf16.h"

using namespace UMC;

namespace {

// The 64-bit product of the offset and the constant, shifted right by 24 and truncated to 8 bits,
// depends only on the offset. Writers and checkers share no buffer, and any window can be checked
// on its own.
uint8_t PatternAt(uint64_t offset) { return static_cast<uint8_t>((offset * 2654435761u) >> 24); }

// A file in the test's temporary folder, removed at the end of the test.
class TempFile {
public:
    // mkstemp replaces the trailing XXXXXX in place, so the path is copied only after the call. On
    // failure m_Fd is -1, and Made reports that.
    TempFile() {
        std::string pattern = ::testing::TempDir() + "FileReaderTest.XXXXXX";
        m_Fd = ::mkstemp(pattern.data());
        m_Path = pattern;
    }
    // Only a descriptor that was opened is closed, but the path is unlinked either way.
    ~TempFile() {
        if (m_Fd >= 0) ::close(m_Fd);
        ::unlink(m_Path.c_str());
    }
    // Copying is deleted so that two objects never close and unlink the same file.
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // Builds the whole pattern in one buffer of size bytes and writes it from offset 0, so it
    // suits only files that fit in memory.
    bool WritePattern(uint64_t size) {
        std::vector<uint8_t> bytes(size);
        for (uint64_t i = 0; i < size; ++i) bytes[i] = PatternAt(i);
        return WriteAt(0, bytes);
    }
    // pwrite writes at an explicit offset and leaves the descriptor's own offset alone. A short
    // write counts as a failure and is not retried.
    bool WriteAt(uint64_t offset, const std::vector<uint8_t>& bytes) {
        return ::pwrite(m_Fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)) ==
               static_cast<ssize_t>(bytes.size());
    }
    // ftruncate grows the file without writing data, so where the file system allows it the new
    // range is a hole that reads as zeros.
    bool Extend(uint64_t size) { return ::ftruncate(m_Fd, static_cast<off_t>(size)) == 0; }
    const std::string& Path() const { return m_Path; }
    bool Made() const { return m_Fd >= 0; }

private:
    int m_Fd = -1;
    std::string m_Path;
};

// Converts the UTF-8 path to the platform form and copies it, bounded by kPathCapacity, into the
// params. start becomes the file offset that the reader treats as its position 0.
Status Open(FileReader& reader, const std::string& path, uint64_t start = 0) {
    FileReaderParams params;
    plat::copyBounded(params.m_FileName, FileReaderParams::kPathCapacity, plat::fromUtf8(path));
    params.m_Start = start;
    return reader.Init(&params);
}

// bytes must hold at least count entries. Its first count bytes are compared with the pattern
// beginning at file offset from.
bool MatchesPattern(const std::vector<uint8_t>& bytes, uint64_t from, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (bytes[i] != PatternAt(from + i)) return false;
    return true;
}

}  // namespace

// A peek or read that runs past the end returns UMC_ERR_END_OF_STREAM and sets len to the bytes it
// delivered. Here that is 10,000 - 9500 = 500 for the peek, 10,000 - 9600 = 400 for the read, and
// then 0 once the position is at the end.
TEST(FileReader, AtTheEndDeliversWhatIsLeft) {
    TempFile file;
    ASSERT_TRUE(file.Made() && file.WritePattern(10'000));
    FileReader reader;
    ASSERT_EQ(Open(reader, file.Path()), UMC_OK);
    EXPECT_EQ(reader.GetSize(), 10'000u);
    std::vector<uint8_t> dst(1000);
    uint32_t len = 1000;
    ASSERT_EQ(reader.PeekData(dst.data(), &len, 9500), UMC_ERR_END_OF_STREAM);
    EXPECT_EQ(len, 500u);
    EXPECT_TRUE(MatchesPattern(dst, 9500, 500));
    // The peek did not move the position, so SetPosition starts from 0.
    ASSERT_EQ(reader.SetPosition(9600), UMC_OK);
    len = 1000;
    ASSERT_EQ(reader.ReadData(dst.data(), &len), UMC_ERR_END_OF_STREAM);
    EXPECT_EQ(len, 400u);
    EXPECT_TRUE(MatchesPattern(dst, 9600, 400));
    // A short read still advances the position by what it delivered, here up to the size.
    EXPECT_EQ(reader.GetPosition(), 10'000u);
    len = 1000;
    EXPECT_EQ(reader.ReadData(dst.data(), &len), UMC_ERR_END_OF_STREAM);
    EXPECT_EQ(len, 0u);
    // The end is no shortfall: the waiting read returns it at once.
    len = 10;
    EXPECT_EQ(DataReader::ReadWithRetry(&reader, dst.data(), &len), UMC_ERR_END_OF_STREAM);
}

// Reads and peeks of every size give the file's bytes wherever the views begin and end.
TEST(FileReader, DeliversTheFileAcrossViews) {
    // Three times 188 pages plus 12,345 bytes. Since 12,345 is odd, the size is not a multiple of
    // any page size, and the last read ends inside a page.
    const uint64_t size = 3 * 188 * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) + 12'345;
    TempFile file;
    ASSERT_TRUE(file.Made() && file.WritePattern(size));
    FileReader reader;
    ASSERT_EQ(Open(reader, file.Path()), UMC_OK);
    // The chunk sizes cycle between 1 and 777,777 bytes, so reads begin and end at many offsets
    // relative to page and view edges. dst is sized for the largest chunk.
    const uint32_t chunks[] = {1, 4099, 65'536, 777'777, 188};
    std::vector<uint8_t> dst(777'777);
    uint64_t position = 0;
    for (size_t i = 0; position < size; ++i) {
        uint32_t len = chunks[i % std::size(chunks)];
        const uint32_t wanted = len;
        const Status result = reader.ReadData(dst.data(), &len);
        // Only the read that would pass the size reports the end of the stream, and its len is
        // then the remainder.
        ASSERT_EQ(result, position + wanted <= size ? UMC_OK : UMC_ERR_END_OF_STREAM);
        ASSERT_TRUE(MatchesPattern(dst, position, len)) << position;
        position += len;
        ASSERT_EQ(reader.GetPosition(), position);
    }
    ASSERT_EQ(reader.SetPosition(1000), UMC_OK);  // back, through the start
    uint32_t len = 4000;
    // The peek offset counts from the current position, 1000 + 800,000 = 801,000, and the position
    // stays at 1000.
    ASSERT_EQ(reader.PeekData(dst.data(), &len, 800'000), UMC_OK);
    EXPECT_TRUE(MatchesPattern(dst, 801'000, 4000));
    EXPECT_EQ(reader.GetPosition(), 1000u);
    len = 4000;
    // A negative offset is refused with UMC_ERR_FAILED rather than clamped to the start.
    EXPECT_EQ(reader.PeekData(dst.data(), &len, -1), UMC_ERR_FAILED);
}

namespace {

// Moves of a reader over 1001 bytes end where they must, inside them.
void CheckMovesWithin1001Bytes(FileReader& reader) {
    // Each case sets from, moves by distance and expects the result clamped to 0..1001. For
    // example, 50 - 100 stops at 0, 50 + 951 lands exactly on 1001, and INT64_MAX or INT64_MIN
    // clamp without overflow.
    struct Case {
        uint64_t from;
        int64_t distance;
        uint64_t to;
    } const cases[] = {
        {50, -100, 0},         {50, -50, 0},       {50, 951, 1001},  {50, 2000, 1001},
        {50, INT64_MAX, 1001}, {50, INT64_MIN, 0}, {1001, -1, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        ASSERT_EQ(reader.SetPosition(c.from), UMC_OK);
        ASSERT_EQ(reader.MovePosition(c.distance), UMC_OK);
        EXPECT_EQ(reader.GetPosition(), c.to);
    }
    // The products 0.5 × 1001 = 500.5 and 0.9995 × 1001 = 1000.4995 are taken as 500 and 1000.
    // Fractions outside 0..1 clamp to the ends.
    const struct {
        double fraction;
        uint64_t to;
    } fractions[] = {{0.5, 500}, {0.9995, 1000}, {1.0, 1001}, {2.0, 1001}, {-1.0, 0}};
    for (const auto& f : fractions) {
        SCOPED_TRACE(f.fraction);
        ASSERT_EQ(reader.SetPositionFraction(f.fraction), UMC_OK);
        EXPECT_EQ(reader.GetPosition(), f.to);
    }
    // Reset returns to position 0, which is the reader's start and not necessarily the file's.
    ASSERT_EQ(reader.Reset(), UMC_OK);
    EXPECT_EQ(reader.GetPosition(), 0u);
}

}  // namespace

// Read from a start, the file is the bytes from there on: positions, moves and the size count from
// it, and no move reaches before it.
TEST(FileReader, MovesStayInsideTheFile) {
    // Past a page, so the start lies inside a view that begins before it.
    for (const uint64_t start : {0, 5000}) {
        SCOPED_TRACE(start);
        TempFile file;
        // The file holds start + 1001 bytes, so from start the reader sees exactly the 1001 bytes
        // that CheckMovesWithin1001Bytes assumes.
        ASSERT_TRUE(file.Made() && file.WritePattern(start + 1001));
        FileReader reader;
        ASSERT_EQ(Open(reader, file.Path(), start), UMC_OK);
        EXPECT_EQ(reader.GetSize(), 1001u);
        std::vector<uint8_t> dst(8);
        uint32_t len = 8;
        ASSERT_EQ(reader.ReadData(dst.data(), &len), UMC_OK);
        // Position 0 delivers the file byte at start.
        EXPECT_TRUE(MatchesPattern(dst, start, 8));
        CheckMovesWithin1001Bytes(reader);
        ASSERT_EQ(reader.SetPosition(900), UMC_OK);
        len = 8;
        ASSERT_EQ(reader.PeekData(dst.data(), &len, 50), UMC_OK);
        // Position 900 plus peek offset 50 is reader byte 950, which is file byte start + 950.
        EXPECT_TRUE(MatchesPattern(dst, start + 950, 8));
    }
    TempFile file;
    ASSERT_TRUE(file.Made() && file.WritePattern(1001));
    FileReader reader;
    // A start equal to the file's length leaves no bytes and is refused like an empty file, while
    // a start one byte short of it opens.
    EXPECT_EQ(Open(reader, file.Path(), 1001), UMC_ERR_OPEN_FAILED);
    EXPECT_EQ(Open(reader, file.Path(), 1000), UMC_OK);
}

// The same reader is reused after each refused open, so a failed Init must leave it able to open
// later.
TEST(FileReader, RefusesWhatItCannotOpenAndWorksOnlyWhenOpen) {
    TempFile empty;
    ASSERT_TRUE(empty.Made());
    FileReader reader;
    EXPECT_EQ(Open(reader, empty.Path()), UMC_ERR_OPEN_FAILED);
    EXPECT_EQ(Open(reader, empty.Path() + ".missing"), UMC_ERR_OPEN_FAILED);
    EXPECT_EQ(Open(reader, ::testing::TempDir()), UMC_ERR_OPEN_FAILED);
    DataReaderParams other;
    // Params of the base type, not the file reader's own, give UMC_ERR_INIT.
    EXPECT_EQ(reader.Init(&other), UMC_ERR_INIT);

    TempFile file;
    ASSERT_TRUE(file.Made() && file.WritePattern(100));
    ASSERT_EQ(Open(reader, file.Path()), UMC_OK);
    ASSERT_EQ(reader.Close(), UMC_OK);
    uint8_t dst[4];
    uint32_t len = 4;
    EXPECT_EQ(reader.ReadData(dst, &len), UMC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(reader.PeekData(dst, &len, 0), UMC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(reader.MovePosition(1), UMC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(reader.SetPositionFraction(0.5), UMC_ERR_NOT_INITIALIZED);
    EXPECT_EQ(reader.Reset(), UMC_ERR_NOT_INITIALIZED);
    // After Close the size reads as 0 rather than the old file's length.
    EXPECT_EQ(reader.GetSize(), 0u);
}

// Runs on a reader that was never opened. Push, paired and frame reads, and ring mode are not
// implemented, and the reader is not live and has nothing available. IsKindOf answers for both its
// own name and the DataReader base.
TEST(FileReader, OffersNeitherPushNorLiveOperations) {
    FileReader reader;
    uint8_t bytes[8] = {};
    uint32_t len = 4, len2 = 4;
    int32_t n = 0;
    EXPECT_EQ(reader.PutData(bytes, 4), UMC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(reader.PutBoth(bytes, 4, bytes, 4), UMC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(reader.ReadBoth(bytes, &len, bytes, &len2), UMC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(reader.ReadFrame(bytes, bytes, bytes, &n, 8), UMC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(reader.ReadFrameAndSecond(bytes, bytes, bytes, &n, 8, bytes, &len2), UMC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(reader.ReadSecond(bytes, &len), UMC_ERR_NOT_IMPLEMENTED);
    EXPECT_EQ(reader.SetRingMode(true), UMC_ERR_NOT_IMPLEMENTED);
    EXPECT_FALSE(reader.GetRingMode());
    EXPECT_FALSE(reader.IsLive());
    EXPECT_EQ(reader.GetAvailable(), 0u);
    EXPECT_TRUE(reader.IsKindOf("FileReader"));
    EXPECT_TRUE(reader.IsKindOf("DataReader"));
}

// Positions are 64-bit: bytes past 2 GiB and across 4 GiB of a sparse file come from where they lie.
TEST(FileReader, ReadsPastFourGiB) {
    const uint64_t fourGiB = uint64_t{1} << 32;
    // The size is 5 GiB + 777 bytes. Only the marks are written, and the rest stays a hole.
    const uint64_t size = fourGiB + (uint64_t{1} << 30) + 777;
    TempFile file;
    ASSERT_TRUE(file.Made());
    // Extend fails where the file system or quota refuses the size, and the test then skips
    // instead of failing.
    if (!file.Extend(size)) GTEST_SKIP() << "the temporary folder takes no sparse file of 5 GiB";
    const struct {
        uint64_t offset;
        uint32_t length;
    } marks[] = {{(uint64_t{3} << 30) - 5, 64}, {fourGiB - 10, 64}, {size - 16, 16}};
    for (const auto& m : marks) {
        std::vector<uint8_t> bytes(m.length);
        for (uint32_t i = 0; i < m.length; ++i) bytes[i] = PatternAt(m.offset + i);
        ASSERT_TRUE(file.WriteAt(m.offset, bytes));
    }
    FileReader reader;
    ASSERT_EQ(Open(reader, file.Path()), UMC_OK);
    EXPECT_EQ(reader.GetSize(), size);
    std::vector<uint8_t> dst(100);
    for (const auto& m : marks) {
        SCOPED_TRACE(m.offset);
        ASSERT_EQ(reader.SetPosition(m.offset), UMC_OK);
        uint32_t len = 100;
        const Status result = reader.ReadData(dst.data(), &len);
        // The last mark leaves only 16 bytes, so its 100-byte read ends the stream with len 16,
        // and the position advances by len.
        EXPECT_EQ(result, m.offset + 100 <= size ? UMC_OK : UMC_ERR_END_OF_STREAM);
        // Only the written length is compared, because the rest of each 100-byte read comes from
        // the hole.
        EXPECT_TRUE(MatchesPattern(dst, m.offset, m.length));
        EXPECT_EQ(reader.GetPosition(), m.offset + len);
    }
    // A fraction of 1.0 lands on the size itself, and moving back 16 bytes reaches the last mark.
    ASSERT_EQ(reader.SetPositionFraction(1.0), UMC_OK);
    EXPECT_EQ(reader.GetPosition(), size);
    ASSERT_EQ(reader.MovePosition(-16), UMC_OK);
    uint32_t len = 16;
    ASSERT_EQ(reader.PeekData(dst.data(), &len, 0), UMC_OK);
    EXPECT_TRUE(MatchesPattern(dst, size - 16, 16));
}
