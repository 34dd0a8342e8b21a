// Movie recording: the file header, the mdat size after each cycle, the sample tables, the
// side file, the user-data atom and crossing 4 GiB.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>

#include "JpegBuilder.h"
#include "MemoryFileSystem.h"
#include "MjpegFrameFixup.h"
#include "MovieFile.h"
#include "MovieFixture.h"
#include "SharedTypes.h"

namespace capture::test {
namespace {

constexpr char kMoviePath[] = "/rec/movie.mov";
constexpr char kSide[] = "/rec/movie.mov.mbf";

std::vector<uint8_t> Slice(const std::vector<uint8_t>& b, size_t from, size_t to) {
    return std::vector<uint8_t>(b.begin() + static_cast<ptrdiff_t>(from),
                                b.begin() + static_cast<ptrdiff_t>(to));
}

class MovieFileTest : public ::testing::Test {
protected:
    // The final file: header, media and the moov; only kept bytes are real.
    std::vector<uint8_t> Final() { return fs.contents(kMoviePath); }

    MemoryFileSystem fs;
    CMovieFile movie{fs};
};

TEST_F(MovieFileTest, FileHeaderAndMdatSizeAfterEachCycle) {
    ASSERT_TRUE(movie.Open(kMoviePath, MovieFormat(4, 2, 25.0), STREAM_YUV422, 0, 0));
    const uint8_t header[48] = {0,    0,    0,    32,   'f', 't', 'y', 'p', 'q', 't', ' ', ' ',
                                0x20, 0x05, 0x03, 0x00, 'q', 't', ' ', ' ', 0,   0,   0,   0,
                                0,    0,    0,    0,    0,   0,   0,   0,   0,   0,   0,   8,
                                'w',  'i',  'd',  'e',  0,   0,   0,   8,   'm', 'd', 'a', 't'};
    EXPECT_EQ(fs.contents(kMoviePath), std::vector<uint8_t>(header, header + 48));
    EXPECT_TRUE(fs.exists(kSide));

    const std::vector<uint8_t> frames(3 * 16, 0x80);  // 4 x 2 YUY2: 16 bytes a frame
    ASSERT_TRUE(movie.WriteVideoChunk(frames));
    ASSERT_TRUE(movie.FinishCycle());
    EXPECT_EQ(Be32(fs.read(kMoviePath, 40, 4), 0), 8u + 48u);
    const std::vector<uint8_t> audio(400, 0x11);
    ASSERT_TRUE(movie.WriteAudioChunk(audio));
    ASSERT_TRUE(movie.FinishCycle());
    EXPECT_EQ(Be32(fs.read(kMoviePath, 40, 4), 0), 8u + 48u + 400u);
    EXPECT_EQ(movie.fileSize(), 48u + 448u + fs.size(kSide));

    // The side file holds a complete header of what was written so far.
    const auto side = fs.contents(kSide);
    const auto tree = WalkAtoms(side);
    ASSERT_TRUE(tree.ok) << tree.error;
    ASSERT_EQ(tree.atoms.size(), 1u);
    EXPECT_EQ(tree.atoms[0].type, "moov");
    EXPECT_EQ(Be32(side, tree.find("moov/mvhd")->offset + 24), 300u);  // 3 frames x 100
    EXPECT_EQ(TableWords(side, tree.find("moov/trak#1/mdia/minf/stbl/stsc")),
              (std::vector<uint32_t>{1, 100, 1}));

    ASSERT_TRUE(movie.Close());
    EXPECT_FALSE(fs.exists(kSide));
    EXPECT_EQ(Be32(fs.read(kMoviePath, 40, 4), 0), 8u + 448u);
}

TEST_F(MovieFileTest, SixFramesAndOneAudioChunk) {
    constexpr uint32_t kFrame = 720 * 480 * 2;
    ASSERT_TRUE(movie.Open(kMoviePath, MovieFormat(720, 480, 29.97), STREAM_YUV422, 0, 0));
    std::vector<uint8_t> chunk(6 * kFrame + 1000, 0x10);  // the partial rest is not written
    ASSERT_TRUE(movie.WriteVideoChunk(chunk));
    ASSERT_TRUE(movie.WriteAudioChunk(std::vector<uint8_t>(32000, 0)));
    ASSERT_TRUE(movie.FinishCycle());
    ASSERT_TRUE(movie.Close());

    const auto file = Final();
    const auto tree = WalkAtoms(file);
    ASSERT_TRUE(tree.ok) << tree.error;
    ASSERT_EQ(tree.atoms.size(), 4u);
    EXPECT_EQ(tree.atoms[2].type, "mdat");
    EXPECT_EQ(tree.atoms[2].size, 8u + 6 * kFrame + 32000);
    const Atom* moov = tree.find("moov");
    ASSERT_TRUE(moov);
    EXPECT_EQ(moov->size, 1206u);
    EXPECT_EQ(moov->offset + moov->size, file.size()) << "no user text: nothing after the moov";

    const std::string v = "moov/trak#0/mdia/minf/stbl/", s = "moov/trak#1/mdia/minf/stbl/";
    EXPECT_EQ(TableWords(file, tree.find(v + "stsz"), 4), std::vector<uint32_t>(6, kFrame));
    EXPECT_EQ(TableWords(file, tree.find(v + "stsc")), (std::vector<uint32_t>{1, 6, 1}));
    EXPECT_EQ(TableWords(file, tree.find(v + "stco")), std::vector<uint32_t>{48});
    EXPECT_EQ(TableWords(file, tree.find(v + "stts")), (std::vector<uint32_t>{6, 100}));
    EXPECT_EQ(TableWords(file, tree.find(s + "stsc")), (std::vector<uint32_t>{1, 8000, 1}));
    EXPECT_EQ(TableWords(file, tree.find(s + "stco")), std::vector<uint32_t>{48 + 6 * kFrame});
    EXPECT_EQ(TableWords(file, tree.find(s + "stts")), (std::vector<uint32_t>{8000, 1}));
    const Atom* soundStsz = tree.find(s + "stsz");
    EXPECT_EQ(Be32(file, soundStsz->offset + 12), 1u);     // sample size
    EXPECT_EQ(Be32(file, soundStsz->offset + 16), 8000u);  // sample count
    EXPECT_EQ(Be32(file, tree.find("moov/mvhd")->offset + 24), 600u);
    EXPECT_EQ(Be32(file, tree.find("moov/trak#1/mdia/mdhd")->offset + 24), 8000u);
    const Atom* stsd = tree.find(v + "stsd");
    EXPECT_EQ(std::string(file.begin() + stsd->offset + 20, file.begin() + stsd->offset + 24), "yuvs");
    EXPECT_EQ(movie.videoFrames(), 6u);
    EXPECT_EQ(movie.largestCount(), 8000u);
}

TEST_F(MovieFileTest, AudioSampleCountsFollowTheFormat) {
    const struct {
        int channels;
        std::vector<uint32_t> chunks;
        std::vector<uint32_t> stsc;
        uint32_t samples;
    } cases[] = {
        {2, {32000, 32000, 16000, 32000}, {1, 8000, 1, 3, 4000, 1, 4, 8000, 1}, 28000},
        {1, {32000}, {1, 16000, 1}, 16000},
        {6, {1200}, {1, 100, 1}, 100},
    };
    for (const auto& c : cases) {
        fs.remove(kMoviePath);  // the case before left its movie; recording files are never overwritten
        CMovieFile m(fs);
        ASSERT_TRUE(m.Open(kMoviePath, MovieFormat(4, 2, 25.0, c.channels), STREAM_YUV422, 0, 0));
        for (uint32_t length : c.chunks) ASSERT_TRUE(m.WriteAudioChunk(std::vector<uint8_t>(length, 0)));
        EXPECT_EQ(m.audioSamples(), c.samples);
        EXPECT_EQ(m.header().sound.stsc.size() * 3, c.stsc.size());
        ASSERT_TRUE(m.Close());
        const auto file = Final();
        const auto tree = WalkAtoms(file);
        ASSERT_TRUE(tree.ok) << tree.error;
        const std::string s = "moov/trak#1/mdia/minf/stbl/";
        EXPECT_EQ(TableWords(file, tree.find(s + "stsc")), c.stsc) << c.channels << " channels";
        const Atom* stsd = tree.find(s + "stsd");
        EXPECT_EQ(Be32(file, stsd->offset + 16 + 24) >> 16, uint32_t(c.channels));
        EXPECT_EQ(Be32(file, stsd->offset + 16 + 44), uint32_t(2 * c.channels)) << "bytes per frame";
    }
}

TEST_F(MovieFileTest, RefusesSoundItCannotDescribe) {
    for (const auto& f :
         {MovieFormat(720, 480, 25, 2, 8), MovieFormat(720, 480, 25, 2, 24), MovieFormat(720, 480, 25, 0, 16),
          MovieFormat(720, 480, 25, 2, 16, 65536), MovieFormat(720, 480, 25, 2, 16, 96000)}) {
        EXPECT_FALSE(movie.Open(kMoviePath, f, STREAM_YUV422, 0, 0));
        EXPECT_TRUE(fs.paths().empty());
    }
}

// A full disk in the middle of a picture: the movie holds the whole pictures before it, its tables
// describe exactly those, and nothing of the cut picture is left after the header. When the room
// the cut picture frees is too small for the header, the side file is kept as the movie's only
// header.
TEST_F(MovieFileTest, WriteErrorKeepsTheMovieAndItsTablesConsistent) {
    constexpr uint64_t kFrame = 64 * 48 * 2;
    constexpr uint64_t kMedia = kMovMediaOffset + 3 * kFrame;  // three whole pictures
    for (const bool roomForTheHeader : {true, false}) {
        for (const char* left : {kMoviePath, kSide}) fs.remove(left);
        CMovieFile m{fs};
        ASSERT_TRUE(m.Open(kMoviePath, MovieFormat(64, 48, 25.0), STREAM_YUV422, 0, 0));
        ASSERT_TRUE(m.WriteVideoChunk(std::vector<uint8_t>(3 * kFrame, 0x80)));
        ASSERT_TRUE(m.FinishCycle());
        // Part of the next picture fits: more than its header needs, or less.
        fs.failWritesPast(kMoviePath, kMedia + (roomForTheHeader ? 5000 : 500));
        EXPECT_FALSE(m.WriteVideoChunk(std::vector<uint8_t>(2 * kFrame, 0x40)));
        ASSERT_TRUE(m.FinishCycle()) << "the side file and the mdat size are written";
        testing::internal::CaptureStderr();
        EXPECT_EQ(m.Close(), roomForTheHeader);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(m.videoFrames(), 3u);

        const auto file = Final();
        EXPECT_EQ(Be32(file, kMovMdatOffset), 8 + 3 * kFrame);
        EXPECT_EQ(fs.exists(kSide), !roomForTheHeader);
        // The header: after the media, or in the side file.
        const std::vector<uint8_t> moov =
            roomForTheHeader ? Slice(file, kMedia, file.size()) : fs.contents(kSide);
        if (!roomForTheHeader) {
            EXPECT_EQ(file.size(), kMedia) << "the cut picture is gone";
        }
        const auto tree = WalkAtoms(moov);
        ASSERT_TRUE(tree.ok) << tree.error;
        ASSERT_EQ(tree.atoms.size(), 1u) << "nothing but the moov after the media";
        EXPECT_EQ(TableWords(moov, tree.find("moov/trak#0/mdia/minf/stbl/stsz"), 4).size(), 3u);
        EXPECT_EQ(TableWords(moov, tree.find("moov/trak#0/mdia/minf/stbl/stco")).size(), 1u);
    }
}

TEST_F(MovieFileTest, FailedSideFileLeavesNoMovie) {
    fs.failOpen(kSide);
    EXPECT_FALSE(movie.Open(kMoviePath, MovieFormat(720, 480, 25), STREAM_MJPEG, 0, 0));
    EXPECT_FALSE(fs.exists(kMoviePath));
}

TEST_F(MovieFileTest, UserDataAtomIsUtf8AfterTheMoov) {
    const struct {
        std::string text;
        std::vector<uint8_t> atom;
    } cases[] = {
        {"abc", {0, 0, 0, 15, 'u', 'd', 't', 'a', 0, 0, 0, 3, 'a', 'b', 'c'}},
        {"\xC3\xA9", {0, 0, 0, 14, 'u', 'd', 't', 'a', 0, 0, 0, 2, 0xC3, 0xA9}},
    };
    for (const auto& c : cases) {
        fs.remove(kMoviePath);  // the case before left its movie; recording files are never overwritten
        CMovieFile m(fs);
        ASSERT_TRUE(m.Open(kMoviePath, MovieFormat(4, 2, 25.0), STREAM_YUV422, 0, 0));
        m.SetUserText(c.text);
        ASSERT_TRUE(m.FinishCycle());
        const auto side = fs.contents(kSide);
        EXPECT_EQ(std::vector<uint8_t>(side.end() - c.atom.size(), side.end()), c.atom);
        ASSERT_TRUE(m.Close());
        const auto file = Final();
        EXPECT_EQ(std::vector<uint8_t>(file.end() - c.atom.size(), file.end()), c.atom);
        EXPECT_TRUE(WalkAtoms(file).ok);
    }
}

TEST_F(MovieFileTest, MotionJpegPicturesAreStoredSelfContained) {
    ASSERT_TRUE(movie.Open(kMoviePath, MovieFormat(16, 16, 30.0), STREAM_MJPEG, 0, 0));
    std::vector<uint8_t> chunk;
    std::vector<uint32_t> sizes;
    for (const auto& [app0, dht, inserted] : {std::tuple{true, true, 0u}, std::tuple{false, false, 438u},
                                              std::tuple{false, true, 18u}, std::tuple{true, false, 420u}}) {
        const auto p = BuildJpeg(app0, dht);
        chunk.insert(chunk.end(), p.begin(), p.end());
        sizes.push_back(static_cast<uint32_t>(p.size()) + inserted);
    }
    ASSERT_TRUE(movie.WriteVideoChunk(chunk));
    ASSERT_TRUE(movie.FinishCycle());
    ASSERT_TRUE(movie.Close());
    const auto file = Final();
    const auto tree = WalkAtoms(file);
    ASSERT_TRUE(tree.ok) << tree.error;
    EXPECT_EQ(TableWords(file, tree.find("moov/trak#0/mdia/minf/stbl/stsz"), 4), sizes);
    const Atom* stsd = tree.find("moov/trak#0/mdia/minf/stbl/stsd");
    EXPECT_EQ(std::string(file.begin() + stsd->offset + 20, file.begin() + stsd->offset + 24), "jpeg");
    // The second stored picture: SOI, then the JFIF APP0.
    const size_t second = 48 + sizes[0];
    EXPECT_TRUE(std::equal(kJfifApp0Segment.begin(), kJfifApp0Segment.end(), file.begin() + second + 2));
}

// A read-only view of zero pages that costs no memory, so chunks of hundreds of megabytes can be
// handed to the writer; the file layer keeps only their extent.
class ZeroMapping {
public:
    explicit ZeroMapping(size_t size) : m_Size(size) {
        m_Data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    }
    ~ZeroMapping() {
        if (m_Data != MAP_FAILED) munmap(m_Data, m_Size);
    }
    bool ok() const { return m_Data != MAP_FAILED; }
    std::span<const uint8_t> span(size_t n) const { return {static_cast<const uint8_t*>(m_Data), n}; }

private:
    size_t m_Size;
    void* m_Data;
};

TEST(MovieFile4GiBTest, CrossingFourGigabytes) {
    constexpr uint32_t kPictureSide = 16384;
    constexpr size_t kFrame = size_t(kPictureSide) * kPictureSide * 2;  // 512 MiB, one picture per chunk
    constexpr size_t kAudio = 600u << 20;
    ZeroMapping zeros(kAudio);
    ASSERT_TRUE(zeros.ok());
    MemoryFileSystem fs(1u << 20);
    CMovieFile movie(fs);
    ASSERT_TRUE(movie.Open(kMoviePath, MovieFormat(kPictureSide, kPictureSide, 25.0), STREAM_YUV422, 0, 0));
    for (int i = 0; i < 7; ++i) {
        ASSERT_TRUE(movie.WriteVideoChunk(zeros.span(kFrame)));
        ASSERT_TRUE(movie.FinishCycle());
    }
    EXPECT_FALSE(movie.use64BitOffsets());
    EXPECT_EQ(Be32(fs.read(kMoviePath, 40, 8), 0), 8u + 7 * kFrame);

    // An audio chunk that starts below 4 GiB and ends above it: its offset still fits, but the
    // mdat size does not, so the header takes the 64-bit form over the 'wide' atom.
    const uint64_t audioOffset = 48 + 7 * uint64_t(kFrame);
    ASSERT_TRUE(movie.WriteAudioChunk(zeros.span(kAudio)));
    ASSERT_TRUE(movie.FinishCycle());
    EXPECT_FALSE(movie.use64BitOffsets());
    const uint64_t mdat = 8 + 7 * uint64_t(kFrame) + kAudio;
    auto header = fs.read(kMoviePath, 32, 16);
    EXPECT_EQ(Be32(header, 0), 1u);
    EXPECT_EQ(std::string(header.begin() + 4, header.begin() + 8), "mdat");
    EXPECT_EQ(Be64(header, 8), mdat + 8);

    // The next video chunk crosses: from here on the offsets go to co64 only.
    ASSERT_TRUE(movie.WriteVideoChunk(zeros.span(kFrame)));
    ASSERT_TRUE(movie.FinishCycle());
    EXPECT_TRUE(movie.use64BitOffsets());
    EXPECT_EQ(movie.header().video.stco.size(), 7u);
    ASSERT_TRUE(movie.Close());

    const uint64_t moovAt = 48 + 8 * uint64_t(kFrame) + kAudio;
    const auto moov = fs.read(kMoviePath, moovAt, fs.size(kMoviePath) - moovAt);
    const auto tree = WalkAtoms(moov);
    ASSERT_TRUE(tree.ok) << tree.error;
    EXPECT_EQ(tree.find("moov/trak#0/mdia/minf/stbl/stco"), nullptr);
    const Atom* videoCo64 = tree.find("moov/trak#0/mdia/minf/stbl/co64");
    const Atom* soundCo64 = tree.find("moov/trak#1/mdia/minf/stbl/co64");
    ASSERT_TRUE(videoCo64 && soundCo64);
    ASSERT_EQ(Be32(moov, videoCo64->offset + 12), 8u);
    for (uint32_t i = 0; i < 7; ++i)
        EXPECT_EQ(Be64(moov, videoCo64->offset + 16 + 8 * i), 48 + i * uint64_t(kFrame));
    EXPECT_EQ(Be64(moov, videoCo64->offset + 16 + 8 * 7), audioOffset + kAudio);
    EXPECT_EQ(Be64(moov, soundCo64->offset + 16), audioOffset);
    header = fs.read(kMoviePath, 32, 16);
    EXPECT_EQ(Be64(header, 8), mdat + kFrame + 8);
}

}  // namespace
}  // namespace capture::test
