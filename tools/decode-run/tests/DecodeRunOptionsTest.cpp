// decode-run's options: what each accepted command line sets, and the one-line reason for each
// refusal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DecodeRunOptions.h"
#include "SharedTypes.h"

namespace decoderun {
namespace {

// What one parse gave: whether parseDecodeRunOptions accepted the line, the options it filled and
// the reason it wrote when it refused.
struct Parsed {
    bool ok;
    DecodeRunOptions options;
    std::string error;
};

// Puts the program's name in front as argv[0], as a real command line has it; the char pointers
// point into the strings of the local args, which outlive the call.
Parsed parse(std::vector<std::string> args) {
    args.insert(args.begin(), "decode-run");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    // Value-initialised, so the options hold their defaults before the parser writes into them.
    Parsed p{};
    p.ok = parseDecodeRunOptions(static_cast<int>(argv.size()), argv.data(), p.options, p.error);
    return p;
}

TEST(DecodeRunOptions, AcceptedLinesSetTheirValues) {
    // One line that sets a kind, a shape, a sound file, two --frame pictures, a screenshot, a
    // sound output and vs-mode together, with FILE last.
    const Parsed p =
        parse({"--kind",          "mjpeg",      "--pcm",          "/s.pcm",   "--width",   "640",
               "--height",        "480",        "--rate",         "29.97",    "--speed",   "0",
               "--seconds",       "2.5",        "--frame",        "0:/a.ppm", "--frame",   "12:/b:c.ppm",
               "--screenshot-at", "1.5:/s.bmp", "--audio-render", "waveout",  "--vs-mode", "/in.mjpg"});
    ASSERT_TRUE(p.ok) << p.error;
    const DecodeRunOptions& o = p.options;
    EXPECT_EQ(o.file, "/in.mjpg");
    EXPECT_EQ(o.kind, DECODER_STREAM_MJPEG);
    EXPECT_EQ(o.pcm, "/s.pcm");
    EXPECT_EQ(o.width, 640);
    EXPECT_EQ(o.height, 480);
    EXPECT_EQ(o.rate, 29.97);
    EXPECT_EQ(o.speed, 0);
    EXPECT_EQ(o.seconds, 2.5);
    ASSERT_EQ(o.frames.size(), 2u);
    EXPECT_EQ(o.frames[1].index, 12);
    EXPECT_EQ(o.frames[1].path, "/b:c.ppm");  // only the first colon separates
    ASSERT_EQ(o.screenshots.size(), 1u);
    EXPECT_EQ(o.screenshots[0].seconds, 1.5);
    EXPECT_EQ(o.screenshots[0].path, "/s.bmp");
    EXPECT_EQ(o.audioRender, kAudioRenderWaveOut);
    EXPECT_TRUE(o.vsMode);

    // FILE alone shows the defaults: no kind, speed 1, no time limit, the DirectSound output,
    // vs-mode off and image bits on.
    const Parsed defaults = parse({"in.dv"});
    ASSERT_TRUE(defaults.ok) << defaults.error;
    EXPECT_FALSE(defaults.options.kind);
    EXPECT_EQ(defaults.options.speed, 1);
    EXPECT_FALSE(defaults.options.seconds);
    EXPECT_EQ(defaults.options.audioRender, kAudioRenderDirectSound);
    EXPECT_FALSE(defaults.options.vsMode);
    EXPECT_TRUE(defaults.options.imageBits);
    EXPECT_FALSE(parse({"--no-image-bits", "f"}).options.imageBits);

    // Each short kind name maps to its stream constant; mjpeg is checked by the first line.
    for (const auto& [name, kind] :
         {std::pair{"dv", DECODER_STREAM_DV}, std::pair{"ts", DECODER_STREAM_MPEG2TS},
          std::pair{"yuv", DECODER_STREAM_YUV422}})
        EXPECT_EQ(parse({"--kind", name, "f"}).options.kind, kind) << name;
    // waveout is already checked by the first line, so only ds and null are tried here.
    for (const auto& [name, kind] :
         {std::pair{"ds", kAudioRenderDirectSound}, std::pair{"null", kAudioRenderNull}})
        EXPECT_EQ(parse({"--audio-render", name, "f"}).options.audioRender, kind) << name;
    // After the file: prefix the whole rest is the path, so a colon inside it stays, as in
    // /v:1.raw.
    const Parsed writers = parse({"--video-render", "file:/v:1.raw", "--audio-render", "file:/a.wav", "f"});
    EXPECT_EQ(writers.options.videoFile, "/v:1.raw");
    EXPECT_EQ(writers.options.audioFile, "/a.wav");
    // --help is accepted even without a FILE.
    EXPECT_TRUE(parse({"--help"}).ok);
}

// Each refused line with a part of the reason it must give; a part may stop short, as the --frame
// case stops before its upper bound.
TEST(DecodeRunOptions, RefusalsNameTheOptionAndTheValue) {
    const struct {
        std::vector<std::string> args;
        std::string reason;
    } cases[] = {
        {{}, "no FILE given"},
        {{"a.dv", "b.dv"}, "one FILE only, not also b.dv"},
        {{"--kind", "avi", "f"}, "--kind takes dv, ts, yuv or mjpeg, not avi"},
        {{"--audio-render", "alsa", "f"}, "--audio-render takes ds, waveout, null or file:PATH, not alsa"},
        {{"--audio-render", "file:", "f"}, "--audio-render file: takes a path, as in file:PATH"},
        {{"--video-render", "preview", "f"}, "--video-render takes file:PATH, not preview"},
        {{"--speed", "-1", "f"}, "--speed=-1 is not a number from 0 to 1000"},
        {{"--speed", "fast", "f"}, "--speed=fast is not a number"},
        {{"--seconds", "nan", "f"}, "--seconds=nan is not a number"},
        {{"--width", "0", "f"}, "--width=0 is not a number from 1 to 8192"},
        {{"--rate", "25fps", "f"}, "--rate=25fps is not a number"},
        {{"--frame", "3", "f"}, "--frame takes N:PATH, not 3"},
        {{"--frame", "3:", "f"}, "--frame takes N:PATH, not 3:"},
        {{"--frame", "-1:/x.ppm", "f"}, "--frame=-1 is not a number from 0 to"},
        {{"--screenshot-at", "soon:/x.bmp", "f"}, "--screenshot-at=soon is not a number from 0 to 31536000"},
        {{"--seconds"}, "--seconds needs a value"},
        {{"--colour", "red", "f"}, "unknown option --colour"},
        {{"--play-file", "--kind", "dv", "f"}, "--play-file lets the library read FILE"},
        {{"--play-file", "--speed", "0", "f"}, "--play-file lets the library read FILE"},
        {{"--no-image-bits", "--frame", "3:/x.ppm", "f"}, "--frame takes its picture from the image-bits"},
    };
    // The reason is matched as a substring of the error, not as the whole error.
    for (const auto& c : cases) {
        const Parsed p = parse(c.args);
        EXPECT_FALSE(p.ok) << c.reason;
        EXPECT_NE(p.error.find(c.reason), std::string::npos) << "got: " << p.error;
    }
}

// Parsing accepts all three lines; checkOptionsOfKind then judges the options against a stream
// kind.
TEST(DecodeRunOptions, EachKindGetsWhatItNeedsAndNothingElse) {
    const Parsed shaped = parse({"--width", "320", "--height", "240", "--rate", "25", "f"});
    const Parsed withPcm = parse({"--pcm", "/s.pcm", "f"});
    const Parsed plain = parse({"f"});
    std::string error;
    // yuv and mjpeg need the shape options: with width, height and rate they pass, and with none
    // they are refused.
    for (int kind : {DECODER_STREAM_YUV422, DECODER_STREAM_MJPEG}) {
        EXPECT_TRUE(checkOptionsOfKind(shaped.options, kind, error)) << kind;
        EXPECT_FALSE(checkOptionsOfKind(plain.options, kind, error)) << kind;
        // error is checked right after each refusal, so it holds that call's reason.
        EXPECT_EQ(error, "a yuv or mjpeg stream needs --width, --height and --rate");
    }
    // DV and transport streams take the plain line, but refuse a line that carries any of --pcm,
    // --width, --height or --rate.
    for (int kind : {DECODER_STREAM_DV, DECODER_STREAM_MPEG2TS}) {
        EXPECT_TRUE(checkOptionsOfKind(plain.options, kind, error)) << kind;
        for (const Parsed* p : {&shaped, &withPcm}) {
            // Both lines are refused with the same message, whether they give the shape or the
            // sound file.
            EXPECT_FALSE(checkOptionsOfKind(p->options, kind, error)) << kind;
            EXPECT_EQ(error, "--pcm, --width, --height and --rate are for yuv and mjpeg streams only");
        }
    }
}

}  // namespace
}  // namespace decoderun
