// decode-run's options (see DecodeRunOptions.h): one table row per option, every number strict.
#include "DecodeRunOptions.h"

#include <limits>
#include <string_view>

#include "OptionTable.h"
#include "OutputFolder.h"
#include "SharedTypes.h"

namespace decoderun {
namespace {

using runsupport::flagOption;
using runsupport::numberOption;
using runsupport::OptionSetter;
using runsupport::textOption;
using Setter = OptionSetter<DecodeRunOptions>;

// One year: enough for any run, small enough that the end time cannot overflow.
constexpr double kMaxSeconds = 365.0 * 24 * 3600;
// Upper bound for --speed, whose range starts at 0.
constexpr double kMaxSpeed = 1000;
// The library keeps picture sizes as 16-bit numbers.
constexpr int kMaxPictureSide = 8192;
// Upper bound for --rate, whose range starts at 1.0, so a zero rate is refused here rather than
// left for the library.
constexpr double kMaxFrameRate = 240;

// Maps the word an option accepts to the library's number for it; the lookup in named() is an
// exact, case-sensitive comparison.
struct NamedValue {
    std::string_view name;
    int value;
};
// The words --kind accepts; order carries no meaning, since named() takes the first row whose name
// matches and no two names are alike.
constexpr NamedValue kKinds[] = {
    {"ts", DECODER_STREAM_MPEG2TS},
    {"dv", DECODER_STREAM_DV},
    {"yuv", DECODER_STREAM_YUV422},
    {"mjpeg", DECODER_STREAM_MJPEG},
};
// The words --audio-render accepts besides file:PATH, which fileOr() catches before this table is
// consulted.
constexpr NamedValue kAudioRenders[] = {
    {"ds", kAudioRenderDirectSound},
    {"waveout", kAudioRenderWaveOut},
    {"null", kAudioRenderNull},
};

// Builds a setter that stores the value of the row matching the option's word into `member`. The
// table is captured by reference, so it must outlive the setter; the tables passed here are
// namespace-scope constants.
template <size_t N, class Member>
Setter named(std::string_view option, const NamedValue (&table)[N], std::string_view choices,
             Member DecodeRunOptions::*member) {
    return [=, &table](DecodeRunOptions& o, const char* value, std::string& error) {
        for (const NamedValue& row : table) {
            // string_view against const char* compares the text, so "--kind DV" matches nothing
            // and yields "--kind takes dv, ts, yuv or mjpeg, not DV".
            if (row.name == value) {
                o.*member = row.value;
                return true;
            }
        }
        error = std::string(option) + " takes " + std::string(choices) + ", not " + value;
        return false;
    };
}

// "N:PATH": a number, a colon and a non-empty path (which may hold colons itself).
template <class T, class Request>
Setter request(std::string_view option, T high, std::vector<Request> DecodeRunOptions::*list,
               T Request::*number) {
    // The split is at the first colon, so only the path may hold colons: "3:/tmp/a:b.ppm" gives
    // the number 3 and the path "/tmp/a:b.ppm".
    return [=](DecodeRunOptions& o, const char* value, std::string& error) {
        const std::string_view text = value;
        const size_t colon = text.find(':');
        // Refuses a value with no colon, and "3:" with its empty path; ":PATH" passes here and
        // leaves an empty number for parseNumber to judge.
        if (colon == std::string_view::npos || colon + 1 == text.size()) {
            error = std::string(option) + " takes N:PATH, not " + value;
            return false;
        }
        // The range runs from T{} (zero) to `high`: int64 max for --frame, kMaxSeconds for
        // --screenshot-at, whose number is a double.
        const std::optional<T> parsed = plat::parseNumber<T>(text.substr(0, colon), T{}, high);
        if (!parsed) {
            error = plat::numberRefusal("", option, text.substr(0, colon), T{}, high);
            return false;
        }
        // Only the number and the path are set; each valid occurrence appends one request, so the
        // option is repeatable.
        Request r;
        r.*number = *parsed;
        r.path = std::string(text.substr(colon + 1));
        (o.*list).push_back(r);
        return true;
    };
}

constexpr std::string_view kFilePrefix = "file:";

// "file:PATH" into `file`; any other value to `other` (null: refused).
Setter fileOr(std::string_view option, std::string DecodeRunOptions::*file, Setter other,
              std::string_view choices) {
    // The file: prefix is tested first, so "file:out.wav" never reaches `other`; "file:" alone is
    // refused for its missing path.
    return [=](DecodeRunOptions& o, const char* value, std::string& error) {
        const std::string_view text = value;
        if (text.substr(0, kFilePrefix.size()) == kFilePrefix) {
            if (text.size() == kFilePrefix.size()) {
                error = std::string(option) + " file: takes a path, as in file:PATH";
                return false;
            }
            o.*file = std::string(text.substr(kFilePrefix.size()));
            return true;
        }
        // The fallback message below is used only when `other` is null, which is why
        // --audio-render, always given a table setter, passes an empty `choices`.
        if (other) return other(o, value, error);
        error = std::string(option) + " takes " + std::string(choices) + ", not " + value;
        return false;
    };
}

// Each row holds the option's name, whether it takes a value, and the setter that stores it;
// --help and -h share one setter. The FILE setter in parseDecodeRunOptions is passed beside this
// table rather than in it.
const runsupport::OptionRow<DecodeRunOptions> kOptions[] = {
    {"--help", false, flagOption(&DecodeRunOptions::help)},
    {"-h", false, flagOption(&DecodeRunOptions::help)},
    {"--kind", true, named("--kind", kKinds, "dv, ts, yuv or mjpeg", &DecodeRunOptions::kind)},
    {"--pcm", true, textOption(&DecodeRunOptions::pcm)},
    {"--width", true, numberOption("--width", &DecodeRunOptions::width, 1, kMaxPictureSide)},
    {"--height", true, numberOption("--height", &DecodeRunOptions::height, 1, kMaxPictureSide)},
    {"--rate", true, numberOption("--rate", &DecodeRunOptions::rate, 1.0, kMaxFrameRate)},
    {"--play-file", false, flagOption(&DecodeRunOptions::playFile)},
    {"--vs-mode", false, flagOption(&DecodeRunOptions::vsMode)},
    {"--no-image-bits", false,
     [](DecodeRunOptions& o, const char*, std::string&) {
         // Takes no value; clearing imageBits is what parseDecodeRunOptions later checks against
         // any --frame request.
         o.imageBits = false;
         return true;
     }},
    {"--speed", true, numberOption("--speed", &DecodeRunOptions::speed, 0.0, kMaxSpeed)},
    {"--seconds", true, numberOption("--seconds", &DecodeRunOptions::seconds, 0.0, kMaxSeconds)},
    {"--frame", true,
     request("--frame", std::numeric_limits<int64_t>::max(), &DecodeRunOptions::frames,
             &FrameRequest::index)},
    {"--screenshot-at", true,
     request("--screenshot-at", kMaxSeconds, &DecodeRunOptions::screenshots, &ScreenshotRequest::seconds)},
    {"--audio-render", true,
     fileOr("--audio-render", &DecodeRunOptions::audioFile,
            named("--audio-render", kAudioRenders, "ds, waveout, null or file:PATH",
                  &DecodeRunOptions::audioRender),
            "")},
    {"--video-render", true, fileOr("--video-render", &DecodeRunOptions::videoFile, nullptr, "file:PATH")},
    {"--log", true, runsupport::logLevelOption(&DecodeRunOptions::logLevel)},
};

// Stores the message and returns false, so each check can return fail(...) in one line.
bool fail(std::string& error, std::string why) {
    error = std::move(why);
    return false;
}

}  // namespace

bool parseDecodeRunOptions(int argc, char** argv, DecodeRunOptions& options, std::string& error) {
    // Takes the first FILE; a second one writes a message, and success is read from whether a
    // message was written.
    const Setter file = [](DecodeRunOptions& o, const char* value, std::string& message) {
        if (o.file.empty())
            o.file = value;
        else
            message = std::string("one FILE only, not also ") + value;
        return message.empty();
    };
    if (!runsupport::parseOptionTable<DecodeRunOptions>(argc, argv, kOptions, options, error, file))
        return false;
    // With --help no FILE or consistency check applies, so "decode-run --help" alone succeeds.
    if (options.help) return true;
    if (options.file.empty()) return fail(error, "no FILE given");
    // True when any option meant for a pushed stream was given; speed counts only when it differs
    // from 1, its default.
    const bool streamOptions = options.kind || !options.pcm.empty() || options.width || options.height ||
                               options.rate || options.speed != 1;
    // A --frame picture comes from the image-bits callback, so it cannot be asked for once
    // --no-image-bits drops that callback.
    if (!options.imageBits && !options.frames.empty())
        return fail(
            error,
            "--frame takes its picture from the image-bits callback, which --no-image-bits leaves out");
    // With --play-file the library reads FILE itself, so options that shape a pushed stream have
    // nothing to act on and are refused.
    if (options.playFile && streamOptions)
        return fail(error,
                    "--play-file lets the library read FILE; --kind, --pcm, --width, --height, --rate and "
                    "--speed are for a pushed stream");
    return true;
}

// Runs apart from parsing because the kind may come from FILE's first bytes rather than --kind.
// yuv and mjpeg need all of --width, --height and --rate (--pcm stays optional); every other kind
// refuses all four.
bool checkOptionsOfKind(const DecodeRunOptions& options, int kind, std::string& error) {
    const bool pictures = kind == DECODER_STREAM_YUV422 || kind == DECODER_STREAM_MJPEG;
    if (pictures && (!options.width || !options.height || !options.rate))
        return fail(error, "a yuv or mjpeg stream needs --width, --height and --rate");
    if (!pictures && (!options.pcm.empty() || options.width || options.height || options.rate))
        return fail(error, "--pcm, --width, --height and --rate are for yuv and mjpeg streams only");
    return true;
}

std::optional<std::string> unwritableOutput(const DecodeRunOptions& options) {
    // Empty paths stand for outputs not sent to a file and are skipped; otherwise the first path
    // with a folder problem is reported, in the order video file, audio file, frames, screenshots.
    std::vector<std::string> outputs = {options.videoFile, options.audioFile};
    for (const FrameRequest& frame : options.frames) outputs.push_back(frame.path);
    for (const ScreenshotRequest& shot : options.screenshots) outputs.push_back(shot.path);
    for (const std::string& path : outputs)
        if (!path.empty())
            if (const auto problem = runsupport::outputFolderProblem(path))
                return "cannot write " + path + ": " + *problem;
    return std::nullopt;
}

// The short hint printed beside an option error, pointing the user at --help.
const char* usageLine() { return "usage: decode-run [options] FILE (--help lists the options)"; }

// The full help: the output line forms, each option and its default, and the exit statuses 0 to 3.
const char* decodeRunHelpText() {
    return "usage: decode-run [options] FILE\n"
           "Drives the decoder library headless as the program does: pushes FILE into it as a live\n"
           "stream (or has it play the file), previews into memory, plays the sound on the default\n"
           "SDL audio output, and prints one line per message, in order:\n"
           "  event <code> <value>      a decoder event\n"
           "  level <left> <right>      a level-meter call (peaks up to 32768), about every 100 ms;\n"
           "                            0 0 throughout --play-file: the library meters a pushed\n"
           "                            stream only\n"
           "  frame <index> <w> <h>     a decoded picture handed to the image-bits callback\n"
           "  summary frames=<n> levels=<n> pushed=<bytes> refused=<n>   at the end\n"
           "\n"
           "  --kind dv|ts|yuv|mjpeg    the stream kind to push (default: from FILE's first bytes;\n"
           "                            yuv and mjpeg must be given)\n"
           "  --pcm FILE                16-bit 48 kHz stereo PCM pushed beside the pictures (yuv, mjpeg)\n"
           "  --width W --height H      the picture size of a yuv or mjpeg stream\n"
           "  --rate R                  its frame rate (pictures per second)\n"
           "  --play-file               have the library play FILE instead of pushing it: an AVI,\n"
           "                            MP4 or QuickTime file (the system's own .mov recordings\n"
           "                            among them), a raw DV file, or an MPEG-2 transport or\n"
           "                            program stream (raw Motion-JPEG plays pushed only)\n"
           "  --vs-mode                 show each picture as soon as it is decoded (DecoderSetVSMode):\n"
           "                            none waits for the sound clock, none is skipped as late\n"
           "  --no-image-bits           register no image-bits callback, as the program previews: no\n"
           "                            frame lines, and the library copies no picture out\n"
           "  --speed X                 push 200 ms portions at X times the stream's rate (default 1);\n"
           "                            0 pushes as fast as the library takes them. The library's\n"
           "                            rings hold about 8 s of DV: a longer stream pushed faster than\n"
           "                            it plays overwrites itself, as a device would\n"
           "  --seconds N               end after N seconds (default: when FILE has been pushed and\n"
           "                            has played out)\n"
           "  --frame N:PATH            write the run's picture N (counted from 0 from the run's\n"
           "                            start, across pipelines built anew) to PATH as a binary\n"
           "                            PPM; repeatable\n"
           "  --screenshot-at S:PATH    take a screenshot (BMP) to PATH S seconds after playing\n"
           "                            started; repeatable\n"
           "  --audio-render ds|waveout|null   the audio render (default ds)\n"
           "  --audio-render file:PATH  write the sound to PATH as a WAVE file instead of playing it\n"
           "  --video-render file:PATH  append every picture to PATH, raw, in the output colour format\n"
           "                            (RGB32: 4 bytes a pixel, B G R and an unused byte), instead\n"
           "                            of previewing it; none is skipped as late. Both files are\n"
           "                            made anew at the start and go on across pipelines built\n"
           "                            anew for a stream that changed\n"
           "  --log LEVEL               what the platform log prints to stderr: error, warning, info\n"
           "                            or debug (default warning)\n"
           "  --help                    this text\n"
           "\n"
           "With SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=F the played sound is written to F.\n"
           "Exit status: 0 after the decoder was destroyed; 1 when the library cannot be loaded or the\n"
           "decoder created, or a picture or screenshot asked for was not written; 2 for bad options,\n"
           "a FILE that cannot be read or an output file whose folder is missing or not writable; 3\n"
           "when nothing played (the library refused the stream or the file, or no picture and no\n"
           "sound came), said on stderr.\n";
}

}  // namespace decoderun
