// The AVI and MP4/QuickTime splitters on files ffmpeg makes at test time: their tracks and stream
// descriptions, every sample equal to what libavformat reads from the same file, the steps of the
// index-driven reading at other rates, the seek to a key entry, and files that are cut or broken.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AVISplitter.h"
#include "AvcNalFraming.h"
#include "ByteVectorReader.h"
#include "FfmpegInput.h"
#include "FfmpegLavfiRecording.h"
#include "MP4Splitter.h"
#include "SplitterTestSupport.h"
#include "Watchdog.h"

namespace UMC {
namespace {

using Bytes = std::vector<uint8_t>;
// The picture rate the tests expect of every generated file; sample times are turned into picture
// numbers with it, and the reported frame rate is checked against it.
constexpr double kFrameRate = 25.0;

// A folder of its own under the system temp directory, made by mkdtemp, naming one file "file"
// plus the suffix. The file is not created here. The destructor removes the whole folder, and the
// file with it.
class TempFile {
public:
    explicit TempFile(const std::string& suffix) {
        // mkdtemp rewrites the trailing XXXXXX in place, so the pattern has to be a writable
        // buffer, which data() of a non-const std::string gives.
        std::string pattern = (std::filesystem::temp_directory_path() / "containerXXXXXX").string();
        if (mkdtemp(pattern.data())) m_folder = pattern;
        m_path = m_folder + "/file" + suffix;
    }
    ~TempFile() {
        // The error_code overload of remove_all reports failure through `ignored` instead of
        // throwing out of the destructor.
        std::error_code ignored;
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder, ignored);
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_folder;
    std::string m_path;
};

// The whole file as bytes; a file that cannot be opened gives an empty vector, which callers check
// for.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Two seconds of a test picture at 25 pictures a second with a tone, encoded with `options` in the
// format of the suffix.
Bytes MakeFile(const std::vector<std::string>& options, const std::string& suffix) {
    // The file lives only inside this function: its bytes are read back before the folder is
    // removed on return.
    TempFile file(suffix);
    testsupport::FfmpegLavfiRecording r;
    r.size = "320x240";
    // 1.92 s at 25 pictures a second is 48 pictures, the count the other tests rely on (0 to 47,
    // and key entries 0, 12, 24, 36).
    r.seconds = "1.92";
    r.videoCodec = r.audioCodec = r.format = "";
    r.options = options;
    // EXPECT rather than ASSERT, since the function has to return a value; on a failed run,
    // whatever bytes were written are returned, possibly none.
    EXPECT_EQ(testsupport::makeFfmpegLavfiRecording(r, file.path()), 0);
    return ReadFile(file.path());
}

// libavformat's packets of the file, per stream, as the reference of what each track delivers.
std::vector<std::vector<Bytes>> ReferencePackets(const Bytes& bytes, const std::string& suffix,
                                                 const char* format) {
    TempFile file(suffix);
    // libavformat opens a path, so the bytes go to a temporary file first; the unnamed ofstream is
    // closed at the end of this statement, before openAvInput reads the file.
    std::ofstream(file.path(), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::vector<std::vector<Bytes>> packets;
    testsupport::AvInputPtr input = testsupport::openAvInput(file.path(), format);
    // A file libavformat cannot open gives no streams, and the caller's check for two streams
    // fails.
    if (!input) return packets;
    // One list per stream, indexed by the packet's stream_index.
    packets.resize(input->nb_streams);
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(input.get(), pkt) >= 0) {
        packets[pkt->stream_index].emplace_back(pkt->data, pkt->data + pkt->size);
        // Each packet is unreferenced before the next av_read_frame fills it again.
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    return packets;
}

// Every sample of a track until its end; the status that ended it.
Status Drain(Splitter& splitter, uint32_t track, std::vector<MediaData>* samples, std::vector<Bytes>* bytes) {
    // Takes samples until NextSample returns anything but UMC_OK and returns that status,
    // UMC_ERR_END_OF_STREAM on a normal end. Either output may be null, so a track can be drained
    // without keeping anything.
    for (;;) {
        MediaData data;
        const Status status = test::NextSample(splitter, track, data);
        if (status != UMC_OK) return status;
        if (samples) samples->push_back(data);
        if (bytes) bytes->push_back(test::BytesOf(data));
    }
}

// The splitter keeps a raw pointer to the reader through its params. Members are destroyed in
// reverse order, so the splitter goes before the reader it reads from. `info` is only set when
// Init succeeds.
struct Opened {
    std::unique_ptr<ByteVectorReader> reader;
    std::unique_ptr<FileSplitter> splitter;
    Status init = UMC_ERR_FAILED;
    SplitterInfo* info = nullptr;
};

template <class SplitterClass>
Opened Open(Bytes bytes) {
    Opened o;
    o.reader = std::make_unique<ByteVectorReader>(std::move(bytes), false);
    o.splitter = std::make_unique<SplitterClass>();
    SplitterParams params;
    params.m_pDataReader = o.reader.get();
    params.m_lFlags = 3;
    // The status of Init is kept, not asserted, so the bad-input tests can check the refusal.
    o.init = o.splitter->Init(&params, nullptr, false);
    // GetInfo is called only after a successful Init; on failure `info` stays null, so callers
    // check `init` first.
    if (o.init == UMC_OK) o.splitter->GetInfo(&o.info);
    return o;
}

Opened OpenAny(const Bytes& bytes, SystemStreamType type) {
    // Every type other than AVI_STREAM is opened with the MP4 splitter.
    return type == AVI_STREAM ? Open<AVISplitter>(bytes) : Open<MP4Splitter>(bytes);
}

// One encoded file, and what the splitter must report for it: the container type, the picture
// size, and the track type and coding of the video (track 0) and the sound (track 1).
struct FileCase {
    const char* name;
    std::vector<std::string> encode;
    const char* suffix;
    SystemStreamType type;
    int width;
    int height;
    uint32_t videoTrack;
    int32_t videoCoding;
    uint32_t audioTrack;
    int32_t audioCoding;
};

class ContainerFiles : public ::testing::TestWithParam<FileCase> {};

// What a track delivers is the container's sample, in the form its decoder takes.
Bytes Expected(const Bytes& packet, uint32_t trackType, const MediaData* decSpec) {
    // Starts from libavformat's packet. H.264 samples have their length prefixes replaced, and AAC
    // samples get an ADTS header made from the track's decoder-specific info. Every other track
    // type is compared as the packet stands. If the config does not parse or no header can be
    // written, no header is added.
    Bytes expected = packet;
    if (trackType == TRACK_H264) fmt::ReplaceLengthPrefixes(expected);
    if (trackType == TRACK_AAC && decSpec) {
        const auto config =
            fmt::ParseAudioSpecificConfig({decSpec->GetDataPointer(), decSpec->GetDataSize()});
        uint8_t header[fmt::ADTS_HEADER_SIZE];
        if (config && fmt::WriteAdtsHeader(*config, packet.size(), header))
            expected.insert(expected.begin(), header, header + fmt::ADTS_HEADER_SIZE);
    }
    return expected;
}

TEST_P(ContainerFiles, TracksAndEverySampleAsTheFileHasThem) {
    // Sets a limit of 120 seconds on this test.
    testsupport::Watchdog watchdog(std::chrono::seconds(120));
    const FileCase& c = GetParam();
    const Bytes bytes = MakeFile(c.encode, c.suffix);
    ASSERT_FALSE(bytes.empty());
    // libavformat's "mov" demuxer reads both the .mp4 and the .mov cases.
    const auto reference = ReferencePackets(bytes, c.suffix, c.type == AVI_STREAM ? "avi" : "mov");
    ASSERT_EQ(reference.size(), 2u);

    Opened o = OpenAny(bytes, c.type);
    ASSERT_EQ(o.init, UMC_OK);
    ASSERT_EQ(o.info->m_SystemType, c.type);
    ASSERT_EQ(o.info->m_nOfTracks, 2u);
    // Track 0 is the picture and track 1 the sound, in the order of the file's streams.
    TrackInfo& video = *o.info->m_ppTrackInfo[0];
    TrackInfo& audio = *o.info->m_ppTrackInfo[1];
    EXPECT_EQ(video.m_Type, c.videoTrack);
    EXPECT_EQ(audio.m_Type, c.audioTrack);
    ASSERT_TRUE(video.GetVideoInfo() && audio.GetAudioInfo());
    EXPECT_EQ(video.GetVideoInfo()->CodingType, c.videoCoding);
    EXPECT_EQ(video.GetVideoInfo()->Width, c.width);
    EXPECT_EQ(video.GetVideoInfo()->Height, c.height);
    EXPECT_NEAR(video.GetVideoInfo()->FrameRate, kFrameRate, 0.01);
    EXPECT_EQ(audio.GetAudioInfo()->CodingType, c.audioCoding);
    EXPECT_EQ(audio.GetAudioInfo()->Channels, 2);
    EXPECT_EQ(audio.GetAudioInfo()->SamplesPerSec, 48000);
    // The sum is 2 only when both tracks are selected.
    EXPECT_EQ(video.m_isSelected.load() + audio.m_isSelected.load(), 2);

    ASSERT_EQ(o.splitter->Run(), UMC_OK);
    for (uint32_t track = 0; track < 2; ++track) {
        SCOPED_TRACE(track);
        std::vector<MediaData> samples;
        std::vector<Bytes> delivered;
        // Track 0 is drained to its end before track 1 is read at all.
        EXPECT_EQ(Drain(*o.splitter, track, &samples, &delivered), UMC_ERR_END_OF_STREAM);
        const TrackInfo& t = *o.info->m_ppTrackInfo[track];
        // The counts must match before any bytes are compared, so a missing or extra sample fails
        // at once.
        ASSERT_EQ(delivered.size(), reference[track].size());
        for (size_t i = 0; i < delivered.size(); ++i)
            ASSERT_EQ(delivered[i], Expected(reference[track][i], t.m_Type, t.m_pDecSpecInfo.get())) << i;
        if (track == 0) {
            EXPECT_EQ(samples.front().GetFrameType(), I_PICTURE);
            // The last picture's time is its index over the rate: 48 pictures end at 47 / 25 =
            // 1.88 s, within 0.05 s.
            EXPECT_NEAR(samples.back().GetTime(), (samples.size() - 1) / kFrameRate, 0.05);
        }
    }
}

// The DV case sets 720x576 with "-s", since dvvideo encodes only DV picture sizes. The other cases
// keep the recording's 320x240.
const FileCase kFileCases[] = {
    {"AviDvPcm",
     {"-s", "720x576", "-c:v", "dvvideo", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le", "-ac", "2"},
     ".avi",
     AVI_STREAM,
     720,
     576,
     TRACK_DVSD,
     DIGITAL_VIDEO_SD,
     TRACK_PCM,
     PCM_AUDIO},
    {"AviMpeg4Mp3",
     {"-c:v", "mpeg4", "-c:a", "libmp3lame", "-ac", "2"},
     ".avi",
     AVI_STREAM,
     320,
     240,
     TRACK_MPEG4V,
     MPEG4_VIDEO,
     TRACK_MPEGA,
     MPEG1_AUDIO_L3},
    {"Mp4H264Aac",
     {"-c:v", "libx264", "-c:a", "aac", "-ac", "2"},
     ".mp4",
     MP4_STREAM,
     320,
     240,
     TRACK_H264,
     H264_VIDEO,
     TRACK_AAC,
     AAC_AUDIO},
    {"MovMjpegPcm",
     {"-c:v", "mjpeg", "-c:a", "pcm_s16le", "-ac", "2"},
     ".mov",
     MP4_STREAM,
     320,
     240,
     TRACK_MJPEG,
     MJPEG_VIDEO,
     TRACK_PCM,
     PCM_AUDIO},
};

// Each case's name becomes the suffix of its test name.
INSTANTIATE_TEST_SUITE_P(Files, ContainerFiles, ::testing::ValuesIn(kFileCases),
                         [](const auto& test) { return std::string(test.param.name); });

// 48 pictures with a key picture every 12th: entries 0, 12, 24 and 36.
class KeyLayout : public ::testing::Test {
protected:
    // One file is made for the whole suite and shared by its tests. "-g 12" puts a key picture
    // every 12th, and "-bf 0" leaves out B pictures, so the file order is the display order.
    static void SetUpTestSuite() {
        s_file = new Bytes(
            MakeFile({"-c:v", "mpeg4", "-g", "12", "-bf", "0", "-c:a", "pcm_s16le", "-ac", "2"}, ".avi"));
    }
    static void TearDownTestSuite() { delete s_file; }

    // The pictures a run at `rate` delivers, by number, from the current position.
    static std::vector<int> Pictures(Splitter& splitter) {
        std::vector<MediaData> samples;
        EXPECT_EQ(Drain(splitter, 0, &samples, nullptr), UMC_ERR_END_OF_STREAM);
        std::vector<int> pictures;
        for (const MediaData& s : samples)
            pictures.push_back(static_cast<int>(std::lround(s.GetTime() * kFrameRate)));
        return pictures;
    }

    // Each test of the suite gets its own 120-second limit.
    testsupport::Watchdog m_watchdog{std::chrono::seconds(120)};
    static Bytes* s_file;
};
Bytes* KeyLayout::s_file = nullptr;

TEST_F(KeyLayout, ReadingStepsByTheRateToKeyEntries) {
    struct RateCase {
        double rate;
        double startAt;  // SetTimePosition before reading
        std::vector<int> pictures;
    };
    // At the normal rate, pictures 0 to 47 in order.
    std::vector<int> all(48);
    for (int i = 0; i < 48; ++i) all[i] = i;
    const RateCase cases[] = {
        {1.0, 0.0, all},
        {2.0, 0.0, {0, 12, 24, 36}},
        {3.5, 0.0, {0, 12, 24, 36}},
        // From picture 40, whose key is 36: back by two, on to the previous key each time.
        {-2.0, 40 / kFrameRate, {36, 24, 12, 0}},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.rate);
        // A new splitter for each case, so one case's position and rate never carry into the next.
        Opened o = Open<AVISplitter>(*s_file);
        ASSERT_EQ(o.init, UMC_OK);
        // The position is set and then the rate, both before Run starts the reading.
        ASSERT_EQ(o.splitter->SetTimePosition(c.startAt), UMC_OK);
        ASSERT_EQ(o.splitter->UpdateRate(c.rate), UMC_OK);
        ASSERT_EQ(o.splitter->Run(), UMC_OK);
        EXPECT_EQ(Pictures(*o.splitter), c.pictures);
        // Sound is read at the normal rate only.
        MediaData data;
        // At any rate other than 1, the sound track ends at once with end of stream.
        if (c.rate != 1.0) {
            EXPECT_EQ(test::NextSample(*o.splitter, 1, data), UMC_ERR_END_OF_STREAM);
        }
    }
}

TEST_F(KeyLayout, SetTimePositionLandsOnTheKeyEntryBeforeTheTarget) {
    Opened o = Open<AVISplitter>(*s_file);
    ASSERT_EQ(o.init, UMC_OK);
    double position = -1;
    // Before any seek, the position is the start of the file.
    ASSERT_EQ(o.splitter->GetTimePosition(position), UMC_OK);
    EXPECT_EQ(position, 0.0);
    // Picture 30 (1.2 s) lies after the key picture 24.
    ASSERT_EQ(o.splitter->SetTimePosition(1.2), UMC_OK);
    ASSERT_EQ(o.splitter->GetTimePosition(position), UMC_OK);
    // 24 / 25 = 0.96 s, the time of the key picture before the 1.2 s target.
    EXPECT_NEAR(position, 24 / kFrameRate, 1e-6);
    ASSERT_EQ(o.splitter->Run(), UMC_OK);
    MediaData picture, sound;
    ASSERT_EQ(test::NextSample(*o.splitter, 0, picture), UMC_OK);
    EXPECT_NEAR(picture.GetTime(), 24 / kFrameRate, 1e-6);
    EXPECT_EQ(picture.GetFrameType(), I_PICTURE);
    // The sound goes on from the key picture's time.
    ASSERT_EQ(test::NextSample(*o.splitter, 1, sound), UMC_OK);
    // The first sound sample lies in (0.76 s, 0.96 s]: at or before the key picture, and less than
    // 0.2 s before it.
    EXPECT_LE(sound.GetTime(), 24 / kFrameRate + 1e-6);
    EXPECT_GT(sound.GetTime(), 24 / kFrameRate - 0.2);
    EXPECT_EQ(o.splitter->Close(), UMC_OK);
}

TEST(ContainerBadInput, FilesThatCannotBeReadAreRefused) {
    testsupport::Watchdog watchdog(std::chrono::seconds(120));
    const Bytes mp4 = MakeFile({"-c:v", "mpeg4", "-c:a", "aac", "-ac", "2"}, ".mp4");
    ASSERT_GT(mp4.size(), 1000u);
    // 4096 bytes from a linear congruential generator with a fixed seed, taking the top byte of
    // each state, so the bytes are the same on every run.
    Bytes random(4096);
    uint32_t seed = 12345;
    for (uint8_t& b : random) b = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 24);
    // Puts the given box or chunk header in front of the random bytes.
    auto withHead = [&random](std::initializer_list<uint8_t> head) {
        Bytes b(head);
        b.insert(b.end(), random.begin(), random.end());
        return b;
    };
    struct BadCase {
        const char* name;
        Bytes bytes;
        SystemStreamType type;
        // libavformat reads the tracks a cut moov still describes whole: they play to their end.
        bool mayPlay;
    };
    // The moov comes last in ffmpeg's files: cutting the end cuts it.
    const uint8_t moov[] = {'m', 'o', 'o', 'v'};
    // An MP4 box's 32-bit size comes just before its type, so moovAt - 4 is where the moov box
    // starts. The "no moov" case ends there.
    const auto moovAt = std::search(mp4.begin(), mp4.end(), std::begin(moov), std::end(moov));
    ASSERT_NE(moovAt, mp4.end());
    // "moov cut" keeps the first half of the bytes from the moov type to the end of the file.
    const BadCase cases[] = {
        {"no moov", Bytes(mp4.begin(), moovAt - 4), MP4_STREAM, false},
        {"moov cut", Bytes(mp4.begin(), moovAt + (mp4.end() - moovAt) / 2), MP4_STREAM, true},
        {"ftyp and random bytes",
         withHead({0, 0, 0, 20, 'f', 't', 'y', 'p', 'i', 's', 'o', 'm', 0, 0, 2, 0, 'i', 's', 'o', 'm'}),
         MP4_STREAM, false},
        {"RIFF AVI and random bytes", withHead({'R', 'I', 'F', 'F', 0, 0x10, 0, 0, 'A', 'V', 'I', ' '}),
         AVI_STREAM, false},
        {"empty", Bytes{}, AVI_STREAM, false},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        Opened o = OpenAny(c.bytes, c.type);
        // A file may be accepted only when its case is marked mayPlay, and then every selected
        // track has to run to its end. Every other outcome, a mayPlay case that is refused
        // included, must be a failed Init.
        if (o.init == UMC_OK && c.mayPlay) {
            ASSERT_EQ(o.splitter->Run(), UMC_OK);
            for (uint32_t track = 0; track < o.info->m_nOfTracks; ++track) {
                if (o.info->m_ppTrackInfo[track]->m_isSelected.load()) {
                    EXPECT_EQ(Drain(*o.splitter, track, nullptr, nullptr), UMC_ERR_END_OF_STREAM);
                }
            }
            continue;
        }
        EXPECT_EQ(o.init, UMC_ERR_FAILED);
        // A splitter whose Init failed refuses Run with UMC_ERR_NOT_INITIALIZED.
        EXPECT_EQ(o.splitter->Run(), UMC_ERR_NOT_INITIALIZED);
    }
}

TEST(ContainerBadInput, AviWithoutItsIndexPlaysInFileOrder) {
    testsupport::Watchdog watchdog(std::chrono::seconds(120));
    Bytes avi = MakeFile({"-c:v", "mjpeg", "-c:a", "pcm_s16le", "-ac", "2"}, ".avi");
    const uint8_t idx1[] = {'i', 'd', 'x', '1'};
    const auto at = std::search(avi.begin(), avi.end(), std::begin(idx1), std::end(idx1));
    ASSERT_NE(at, avi.end());
    // Erasing from the idx1 tag to the end of the file removes the index chunk. All 48 pictures
    // still have to come from the movi data, in file order.
    avi.erase(at, avi.end());
    Opened o = Open<AVISplitter>(avi);
    ASSERT_EQ(o.init, UMC_OK);
    ASSERT_EQ(o.splitter->Run(), UMC_OK);
    std::vector<Bytes> pictures;
    EXPECT_EQ(Drain(*o.splitter, 0, nullptr, &pictures), UMC_ERR_END_OF_STREAM);
    EXPECT_EQ(pictures.size(), 48u);
    // Each MJPEG picture has to begin with the JPEG start marker FF D8.
    for (const Bytes& p : pictures) ASSERT_TRUE(p.size() > 2 && p[0] == 0xFF && p[1] == 0xD8);
}

TEST(ContainerBadInput, SamplesPastTheEndOfACutFileEndTheTrack) {
    testsupport::Watchdog watchdog(std::chrono::seconds(120));
    // The moov first, so that the index still lists the samples the cut removed.
    const Bytes mov =
        MakeFile({"-c:v", "mjpeg", "-c:a", "pcm_s16le", "-ac", "2", "-movflags", "faststart"}, ".mov");
    // Keeping half the file leaves the moov whole but cuts the media data, so the index lists
    // samples past the end.
    const Bytes cut(mov.begin(), mov.begin() + mov.size() / 2);
    Opened o = Open<MP4Splitter>(cut);
    ASSERT_EQ(o.init, UMC_OK);
    ASSERT_EQ(o.splitter->Run(), UMC_OK);
    std::vector<Bytes> pictures;
    EXPECT_EQ(Drain(*o.splitter, 0, nullptr, &pictures), UMC_ERR_END_OF_STREAM);
    // Some pictures are delivered, but fewer than the 48 the index lists.
    EXPECT_GT(pictures.size(), 5u);
    EXPECT_LT(pictures.size(), 48u);
    // Every picture delivered is whole: a JPEG from its start to its end marker.
    for (const Bytes& p : pictures)
        ASSERT_TRUE(p.size() > 4 && p[0] == 0xFF && p[1] == 0xD8 && p[p.size() - 2] == 0xFF &&
                    p.back() == 0xD9);
    // The sound track, cut the same way, ends with end of stream as well.
    EXPECT_EQ(Drain(*o.splitter, 1, nullptr, nullptr), UMC_ERR_END_OF_STREAM);
}

}  // namespace
}  // namespace UMC
