// decode-run plays container files through the real libdecoder.so: the system's own movies that
// capture-run records from simulated USB cameras (Motion-JPEG and YUY2, each with PCM), and AVI,
// MP4 and QuickTime files that ffmpeg makes. Pictures spread over the file are compared with
// ffmpeg's decode, the sound's level with ffmpeg's decode of the sound, and the play ends with the
// end events.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include "DecodeRunFixture.h"
#include "DecodeRunProcess.h"
#include "DecoderEvent.h"
#include "FfmpegInput.h"
#include "Watchdog.h"

namespace decoderun::test {
namespace {

constexpr int kFirstPicture = 5;
// Well before the file's 48th and last: pictures the player skips as late are not counted.
constexpr int kLaterPicture = 30;
constexpr double kLeastPsnr = 35.0;
constexpr double kLevelToleranceDb = 1.0;

const std::vector<std::string> kPictureAndTone = {
    "-f", "lavfi", "-i",  "testsrc2=size=320x240:rate=25",
    "-f", "lavfi", "-i",  "sine=frequency=440:sample_rate=48000",
    "-t", "1.92",  "-ac", "2"};

struct FileCase {
    const char* name;
    const char* suffix;
    // Makes the file at the path; false when it could not.
    std::function<bool(const TempFolder&, const std::string&)> make;
    int width;
    int height;
    // ffmpeg cannot decode pictures in a "yuy2" sample entry (the system's movies before "yuvs"):
    // the reference takes the picture's bytes as libavformat reads them and converts them from
    // packed 4:2:2.
    bool packedYuy2 = false;
};

std::function<bool(const TempFolder&, const std::string&)> byFfmpeg(std::vector<std::string> encode) {
    return [encode](const TempFolder&, const std::string& path) {
        return ffmpeg(kPictureAndTone + encode + std::vector<std::string>{path});
    };
}

// Three seconds recorded by capture-run from a simulated USB camera with its sound input.
std::function<bool(const TempFolder&, const std::string&)> byCaptureRun(const std::string& kind) {
    return [kind](const TempFolder& folder, const std::string& path) {
        const std::string ini = folder.file("usb.ini");
        std::ofstream(ini) << "[Camera]\nBus=usb\nKind=" << kind
                           << "\nWidth=320\nHeight=240\nFrameRate=25\nLoop=1\n\n[Camera Audio]\nBus=usb\n"
                              "Kind=pcm\nSampleRate=48000\nChannels=2\nLoop=1\n";
        return testsupport::runProcess(
                   {CAPTURE_RUN_FILE, "--sim", ini, "--mask", "15", "--record", path, "--seconds", "3"},
                   kRunBound)
                   .exitCode == 0;
    };
}

// As byCaptureRun, with the movie's 4:2:2 sample entry named "yuy2" as the system named it before.
std::function<bool(const TempFolder&, const std::string&)> byCaptureRunTaggedYuy2() {
    return [](const TempFolder& folder, const std::string& path) {
        if (!byCaptureRun("yuy2")(folder, path)) return false;
        std::vector<uint8_t> movie = readBytes(path);
        const std::string entry = "yuvs";
        const auto at = std::search(movie.rbegin(), movie.rend(), entry.rbegin(), entry.rend());
        if (at == movie.rend()) return false;
        std::copy_n("yuy2", 4, at.base() - 4);
        return writeBytes(path, movie);
    };
}

// The bytes of picture `index` of the file's first stream, as libavformat reads them.
std::vector<uint8_t> storedPicture(const std::string& path, int index) {
    testsupport::AvInputPtr input = testsupport::openAvInput(path, "mov");
    std::vector<uint8_t> bytes;
    if (!input) return bytes;
    AVPacket* pkt = av_packet_alloc();
    for (int seen = 0; av_read_frame(input.get(), pkt) >= 0; av_packet_unref(pkt)) {
        if (pkt->stream_index != 0 || seen++ != index) continue;
        bytes.assign(pkt->data, pkt->data + pkt->size);
        av_packet_unref(pkt);
        break;
    }
    av_packet_free(&pkt);
    return bytes;
}

std::vector<uint8_t> reference(const FileCase& c, const TempFolder& folder, const std::string& file,
                               int index) {
    const std::string out = folder.file("reference" + std::to_string(index) + ".rgb");
    if (!c.packedYuy2) return referencePicture({"-i", file}, index, out);
    const std::string raw = folder.file("picture.yuy2");
    if (!writeBytes(raw, storedPicture(file, index))) return {};
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    return referencePicture({"-f", "rawvideo", "-pix_fmt", "yuyv422", "-s", size, "-i", raw}, 0, out);
}

double rmsDb(const std::vector<int16_t>& pcm) {
    double squares = 0;
    for (int16_t s : pcm) squares += double(s) * s;
    return pcm.empty() ? -200.0 : 10.0 * std::log10(squares / double(pcm.size()) + 1e-9);
}

class DecodeRunContainerFile : public ::testing::TestWithParam<FileCase> {};

TEST_P(DecodeRunContainerFile, PlaysPicturesAndSoundToTheEnd) {
    testsupport::Watchdog watchdog{std::chrono::seconds(240)};
    const FileCase& c = GetParam();
    TempFolder folder("decoderun");
    const std::string file = folder.file(std::string("in") + c.suffix), played = folder.file("played.raw"),
                      sound = folder.file("reference.pcm");
    ASSERT_TRUE(c.make(folder, file));
    ASSERT_TRUE(ffmpeg({"-i", file, "-vn", "-f", "s16le", "-c:a", "pcm_s16le", "-ac", "2", sound}));

    const std::string first = folder.file("first.ppm"), later = folder.file("later.ppm");
    const RunOutcome run = decodeRun(
        {"--play-file", "--audio-render", "ds", "--frame", std::to_string(kFirstPicture) + ":" + first,
         "--frame", std::to_string(kLaterPicture) + ":" + later, file},
        played);
    ASSERT_EQ(run.result.exitCode, 0) << run.result.output << run.result.errors;
    EXPECT_TRUE(run.has(DECN_VIDEO_STARTED) && run.has(DECN_AUDIO_STARTED) && run.has(DECN_AUDIO_ENDED) &&
                run.has(DECN_VIDEO_ENDED))
        << run.result.output;
    EXPECT_GT(run.frames.size(), size_t(kLaterPicture)) << run.result.output;
    const double playedDb = rmsDb(withoutSilence(readPcm(played)));
    const double referenceDb = rmsDb(withoutSilence(readPcm(sound)));
    EXPECT_NEAR(playedDb, referenceDb, kLevelToleranceDb);
    // A slowed player skips late pictures, so that a count of pictures handed out names a later one:
    // the file's picture of that number or one of the next, as many as it said it skipped. Under a
    // sanitizer it skips too many for the comparison to tell much.
    if (kSlowedBySanitizer) return;
    for (const auto& [index, ppm] : {std::pair{kFirstPicture, first}, std::pair{kLaterPicture, later}}) {
        SCOPED_TRACE(index);
        double best = -1;
        for (size_t next = 0; next <= run.skipped; ++next)
            best = std::max(best,
                            ppmPsnr(ppm, reference(c, folder, file, index + int(next)), c.width, c.height));
        EXPECT_GE(best, kLeastPsnr) << run.skipped << " skipped as late";
    }
}

const std::vector<FileCase>& fileCases() {
    static const std::vector<FileCase> cases = {
        {"OwnMovieMotionJpeg", ".mov", byCaptureRun("mjpeg"), 320, 240},
        // ffmpeg decodes the system's own 4:2:2 movies as it does any other.
        {"OwnMovieYuy2", ".mov", byCaptureRun("yuy2"), 320, 240},
        {"OwnMovieYuy2RecordedBefore", ".mov", byCaptureRunTaggedYuy2(), 320, 240, true},
        {"AviDvPcm", ".avi",
         byFfmpeg({"-s", "720x576", "-c:v", "dvvideo", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le"}), 720,
         576},
        {"AviMotionJpegPcm", ".avi", byFfmpeg({"-c:v", "mjpeg", "-q:v", "3", "-c:a", "pcm_s16le"}), 320, 240},
        {"AviMpeg4Mp3", ".avi", byFfmpeg({"-c:v", "mpeg4", "-q:v", "3", "-c:a", "libmp3lame"}), 320, 240},
        {"Mp4H264Aac", ".mp4", byFfmpeg({"-c:v", "libx264", "-c:a", "aac"}), 320, 240},
        {"Mp4Mpeg4Aac", ".mp4", byFfmpeg({"-c:v", "mpeg4", "-q:v", "3", "-c:a", "aac"}), 320, 240},
        {"MovDvPcm", ".mov",
         byFfmpeg({"-s", "720x576", "-c:v", "dvvideo", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le"}), 720,
         576},
        {"MovH264Pcm", ".mov", byFfmpeg({"-c:v", "libx264", "-c:a", "pcm_s16le"}), 320, 240},
    };
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Files, DecodeRunContainerFile, ::testing::ValuesIn(fileCases()),
                         [](const auto& test) { return std::string(test.param.name); });

// The file-writer renders: every picture, raw RGB32 (B, G, R and an unused byte), and the sound
// as a WAVE file, instead of the preview and the sound output.
TEST(DecodeRunFileWriters, WriteThePicturesAndTheSoundAsFfmpegDecodesThem) {
    testsupport::Watchdog watchdog{std::chrono::seconds(240)};
    TempFolder folder("decoderun");
    const std::string file = folder.file("in.avi"), pictures = folder.file("pictures.raw"),
                      wave = folder.file("sound.wav"), reference = folder.file("reference.bgr0"),
                      sound = folder.file("reference.pcm");
    ASSERT_TRUE(byFfmpeg({"-c:v", "mjpeg", "-q:v", "3", "-c:a", "pcm_s16le"})(folder, file));
    ASSERT_TRUE(ffmpeg({"-i", file, "-f", "rawvideo", "-pix_fmt", "bgr0", reference}));
    ASSERT_TRUE(ffmpeg({"-i", file, "-vn", "-f", "s16le", "-c:a", "pcm_s16le", sound}));

    const RunOutcome run = decodeRun({"--play-file", "--log", "info", "--video-render", "file:" + pictures,
                                      "--audio-render", "file:" + wave, file},
                                     folder.file("played.raw"));
    ASSERT_EQ(run.result.exitCode, 0) << run.result.output << run.result.errors;
    // The render the library made is named in its log.
    EXPECT_NE(run.result.errors.find("Video Render :\t\tFILE WRITER"), std::string::npos)
        << run.result.errors;
    EXPECT_TRUE(run.has(DECN_AUDIO_ENDED) && run.has(DECN_VIDEO_ENDED)) << run.result.output;

    const std::vector<uint8_t> written = readBytes(wave), expectedSound = readBytes(sound);
    ASSERT_EQ(written.size(), 44 + expectedSound.size());
    EXPECT_TRUE(std::equal(expectedSound.begin(), expectedSound.end(), written.begin() + 44))
        << "the written sound differs from ffmpeg's decode";

    // A slowed player has its decoder skip late pictures.
    if (kSlowedBySanitizer) return;
    const std::vector<uint8_t> ours = readBytes(pictures), theirs = readBytes(reference);
    const size_t pictureBytes = 320 * 240 * 4;
    // The colours only: the fourth byte is unused.
    auto colourPsnr = [&](size_t ourAt, size_t theirAt) {
        std::vector<uint8_t> a, b;
        for (size_t i = 0; i < pictureBytes; ++i) {
            if (i % 4 == 3) continue;
            a.push_back(ours[ourAt + i]);
            b.push_back(theirs[theirAt + i]);
        }
        return psnr(a.data(), b.data(), a.size());
    };
    // Every picture in order: each written one is the file's next, or one after it as many as the
    // player said it skipped as late (a loaded machine).
    ASSERT_EQ(ours.size() + run.skipped * pictureBytes, theirs.size()) << run.skipped << " skipped as late";
    size_t next = 0, skips = run.skipped;
    for (size_t at = 0; at < ours.size(); at += pictureBytes, ++next) {
        while (skips > 0 && colourPsnr(at, next * pictureBytes) < kLeastPsnr) ++next, --skips;
        ASSERT_GE(colourPsnr(at, next * pictureBytes), kLeastPsnr) << "picture " << at / pictureBytes;
    }
}

TEST(DecodeRunFileWriters, AFileThatCannotBeWrittenPlaysNothing) {
    testsupport::Watchdog watchdog{std::chrono::seconds(240)};
    TempFolder folder("decoderun");
    const std::string file = folder.file("in.avi");
    ASSERT_TRUE(byFfmpeg({"-c:v", "mjpeg", "-c:a", "pcm_s16le"})(folder, file));
    // A folder in the file's place: decode-run refuses a missing or read-only folder itself, so
    // only the library finds that the file cannot be written.
    const std::string taken = folder.file("out");
    ASSERT_TRUE(std::filesystem::create_directory(taken));
    for (const std::string option : {"--video-render", "--audio-render"}) {
        SCOPED_TRACE(option);
        const RunOutcome run =
            decodeRun({"--play-file", option, "file:" + taken, file}, folder.file("played.raw"));
        EXPECT_NE(run.result.errors.find("did not play"), std::string::npos) << run.result.errors;
        EXPECT_TRUE(run.frames.empty());
    }
}

}  // namespace
}  // namespace decoderun::test
