// decode-run: drives the decoder library headless, as the program would: pushes a stream file into
// it in 200 ms portions (or has it play the file), previews into memory, plays the sound on the
// default SDL output, and prints one line per message, in order (the line forms are listed in
// DecodeSession.h; --help lists the options and the exit status).
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "DecodeRunOptions.h"
#include "DecodeSession.h"
#include "DecoderEvent.h"
#include "File.h"
#include "Interrupts.h"
#include "LibraryRefusal.h"
#include "MappedFile.h"
#include "PreviewLag.h"
#include "SharedTypes.h"
#include "StreamKindProbe.h"
#include "StreamPortions.h"
#include "StreamPusher.h"
#include "Utf16.h"

namespace {

// The library cannot be loaded or the decoder created, or a picture or screenshot asked for was not
// written.
constexpr int kExitFault = 1;
constexpr int kExitUsage = 2;  // bad options, a FILE that cannot be read
constexpr int kExitNothingPlayed = 3;
constexpr int64_t kNsPerSecond = 1'000'000'000;
// Blue back comes on after 2 s without video data: pushed and that quiet, a stream has played out.
constexpr int64_t kQuietNs = 2 * kNsPerSecond;
// The player's blue back follows its last picture by those 2 s and the time its threads take to
// notice, which a loaded machine stretches: a stream whose last picture came this long ago and
// that shows no blue back has not played out.
constexpr int64_t kBlueBackDueNs = 2 * kQuietNs;
// How long past its own length a stream may take to play out before the run ends all the same...
constexpr int64_t kPlayOutSlackNs = 10 * kNsPerSecond;
// ...and how long while its pictures keep coming (a loaded machine, a sanitizer's slowed player):
// long enough for those, short enough that a run that never plays out ends within a minute.
constexpr int64_t kPlayOutLimitNs = 30 * kNsPerSecond;
// A played file that starts neither track within this time has nothing to play.
constexpr int64_t kFileStartNs = 10 * kNsPerSecond;
// What the sound output itself may still hold, and its thread's lateness on a busy machine.
constexpr int64_t kSoundOutputSlackNs = kNsPerSecond;
// The longest the loop sleeps between its checks when no message, push or screenshot is due: a
// wake-up costs, and the checks it makes (the end of playing, an interrupt) are not urgent.
constexpr uint32_t kPumpSliceMs = 100;
constexpr int kPcmRate = 48000;
constexpr int kPcmBits = 16;
constexpr int kPcmChannels = 2;
// The preview's size when the stream does not tell its picture size (HDV's 1440 x 1080, else SD).
constexpr plat::Rect kHdvPreview{0, 0, 1440, 1080};
constexpr plat::Rect kSdPreview{0, 0, 720, 480};

int fail(int code, const std::string& why) {
    std::fprintf(stderr, "decode-run: %s\n", why.c_str());
    return code;
}

int usage(const std::string& why) {
    std::fprintf(stderr, "decode-run: %s\n%s\n", why.c_str(), decoderun::usageLine());
    return kExitUsage;
}

plat::Rect previewOf(int kind, const decoderun::PortionPlan& plan) {
    if (plan.pictureWidth > 0 && plan.pictureHeight > 0) return {0, 0, plan.pictureWidth, plan.pictureHeight};
    return kind == DECODER_STREAM_MPEG2TS ? kHdvPreview : kSdPreview;
}

StreamFormatRecord formatOf(const decoderun::DecodeRunOptions& o) {
    StreamFormatRecord format{};
    format.Width = o.width.value_or(0);
    format.Height = o.height.value_or(0);
    format.Channels = kPcmChannels;
    format.SamplesPerSec = kPcmRate;
    format.BitsPerSample = kPcmBits;
    format.FrameRate = o.rate.value_or(0);
    return format;
}

// What is pushed, or the file the library plays.
struct Input {
    decoderun::MappedFile stream;
    decoderun::MappedFile pcm;
    int kind = 0;  // DecoderStreamType; 0 when the library plays the file and its kind is unknown
    decoderun::PortionPlan plan;
};

// Maps and cuts the input; an error text for a refusal of the options or the files.
std::optional<std::string> prepareInput(const decoderun::DecodeRunOptions& o, Input& in) {
    std::string error;
    if (!in.stream.open(o.file, error)) return error;
    if (o.kind) {
        in.kind = *o.kind;
    } else if (const auto probed = decoderun::probeStreamKind(o.file)) {
        in.kind = *probed;
    } else if (!o.playFile) {
        return "cannot tell the kind of " + o.file + " from its first bytes; give --kind";
    }
    // Played files are the library's to judge; their kind only sizes the preview.
    if (o.playFile) {
        if (in.kind == DECODER_STREAM_DV)
            in.plan = decoderun::planPortions(in.kind, in.stream.bytes(), 0, {});
        return std::nullopt;
    }
    if (!decoderun::checkOptionsOfKind(o, in.kind, error)) return error;
    if (!o.pcm.empty() && !in.pcm.open(o.pcm, error)) return error;
    const decoderun::StreamShape shape{o.width.value_or(0), o.height.value_or(0), o.rate.value_or(0)};
    in.plan = decoderun::planPortions(in.kind, in.stream.bytes(), in.pcm.bytes().size(), shape);
    // Cutting may have read it all; each portion is read again when it is pushed, and given back
    // after it (a long stream would otherwise stay resident as it is pushed).
    in.stream.releaseAll();
    return std::nullopt;
}

class Run {
public:
    Run(const decoderun::DecodeRunOptions& o, Input& in, decoderun::DecodeSession& session)
        : m_Options(o), m_In(in), m_Session(session), m_Pusher(in.plan.portions, o.speed, m_Clock) {}

    void play() {
        const bool timed = m_Options.seconds.has_value();
        const int64_t end = m_Clock.nanoseconds() + static_cast<int64_t>(m_Options.seconds.value_or(0) * 1e9);
        if (m_Options.playFile) {
            m_Session.playFile(m_Options.file);  // a refusal is said at the end: nothing played
        } else {
            StreamFormatRecord format = formatOf(m_Options);
            const bool pictures = m_In.kind == DECODER_STREAM_YUV422 || m_In.kind == DECODER_STREAM_MJPEG;
            m_Session.setStreamType(m_In.kind, pictures ? &format : nullptr);
            m_Pusher.start();
        }
        while (!runsupport::interrupted()) {
            const int64_t now = m_Clock.nanoseconds();
            if (timed && now >= end) break;
            if (!m_Options.playFile) m_Pusher.pushDue([this](const decoderun::Portion& p) { push(p); });
            takeDueScreenshots(now);
            if (!timed && playedOut(now)) {
                m_PlayedOut = true;
                break;
            }
            int64_t waitNs = int64_t{kPumpSliceMs} * 1'000'000;
            if (const auto due = m_Pusher.nextDueInNs(); due && !m_Options.playFile)
                waitNs = std::min(waitNs, *due);
            if (const auto due = nextScreenshotInNs(now)) waitNs = std::min(waitNs, *due);
            if (timed) waitNs = std::min(waitNs, end - now);
            m_Session.pump(static_cast<uint32_t>(std::max<int64_t>(0, waitNs) / 1'000'000));
        }
    }

    // Says which screenshots asked for are not there; true when all are.
    bool reportScreenshots() const {
        bool all = true;
        for (const auto& shot : m_Options.screenshots) {
            std::error_code error;
            if (std::filesystem::exists(shot.path, error)) continue;
            all = false;
            if (!taken(shot))
                std::fprintf(stderr, "decode-run: no screenshot to %s: the run ended first\n",
                             shot.path.c_str());
            else
                std::fprintf(stderr, "decode-run: the screenshot to %s was not written\n", shot.path.c_str());
        }
        return all;
    }

    // What the preview trailed its pushes by, on stderr; nothing when no picture came while pushing.
    void reportLag() const {
        const decoderun::RecordingPreviewSurface* surface = m_Session.surface();
        if (m_Options.playFile || !surface) return;
        const auto presents = surface->presents();
        const auto pictures =
            std::count_if(presents.begin(), presents.end(), [](const auto& p) { return p.picture; });
        if (pictures == 0) return;
        // A run ended early showed only part of the stream's pictures: their count does not give
        // a picture's share of the stream, and a figure from it would be false.
        if (!m_PlayedOut) {
            std::fprintf(
                stderr, "decode-run: preview lag not measured: the run ended before the stream played out\n");
            return;
        }
        // Each picture at its own place in the stream, where the stream tells (a rate that changes
        // part-way is followed); else each its share of the stream. Exact while none was dropped.
        const decoderun::StreamShape shape{m_Options.width.value_or(0), m_Options.height.value_or(0),
                                           m_Options.rate.value_or(0)};
        const std::vector<double> starts = decoderun::pictureStarts(m_In.kind, m_In.stream.bytes(), shape);
        const auto lag =
            starts.empty()
                ? decoderun::previewLag(presents, m_Pushes, m_In.plan.seconds / static_cast<double>(pictures))
                : decoderun::previewLag(presents, m_Pushes, starts);
        if (!lag) return;
        std::fprintf(
            stderr, "decode-run: preview lag behind the pushes: median %.0f ms, max %.0f ms (%zu pictures)\n",
            lag->medianMs, lag->maxMs, lag->pictures);
    }

private:
    void push(const decoderun::Portion& p) {
        const double pushedUpTo = std::min(m_In.plan.seconds, (p.slot + 1) * decoderun::kPortionSeconds);
        m_Pushes.push_back({m_Clock.nanoseconds(), pushedUpTo});
        m_Session.push(m_In.stream.bytes().subspan(p.offset, p.length),
                       m_In.pcm.bytes().subspan(p.pcmOffset, p.pcmLength));
        // The library copied the bytes into its rings.
        m_In.stream.release(p.offset + p.length);
        m_In.pcm.release(p.pcmOffset + p.pcmLength);
    }

    bool taken(const decoderun::ScreenshotRequest& shot) const {
        return std::find(m_Shots.begin(), m_Shots.end(), &shot) != m_Shots.end();
    }

    std::optional<int64_t> nextScreenshotInNs(int64_t now) const {
        const auto since = m_Session.playingSince();
        if (!since) return std::nullopt;
        std::optional<int64_t> next;
        for (const auto& shot : m_Options.screenshots) {
            if (taken(shot)) continue;
            const int64_t in = std::max<int64_t>(0, *since + static_cast<int64_t>(shot.seconds * 1e9) - now);
            next = next ? std::min(*next, in) : in;
        }
        return next;
    }

    void takeDueScreenshots(int64_t now) {
        const auto since = m_Session.playingSince();
        if (!since) return;
        for (const auto& shot : m_Options.screenshots) {
            if (taken(shot) || now - *since < static_cast<int64_t>(shot.seconds * 1e9)) continue;
            m_Shots.push_back(&shot);
            if (!m_Session.screenShot(shot.path))
                std::fprintf(stderr, "decode-run: the library took no screenshot to %s\n", shot.path.c_str());
        }
    }

    bool playedOut(int64_t now) {
        const auto since = m_Session.playingSince();
        if (!since) return m_Options.playFile || m_Pusher.finished();  // nothing plays, or ever will
        if (m_Options.playFile) return fileEnded(now, *since);
        if (!m_Pusher.finished()) return false;
        const int64_t lastPush = m_Pusher.lastPushNs().value_or(now);
        if (now - lastPush >= kQuietNs && m_Session.blueBack()) return true;
        // Playing started with the first push and cannot end before the stream's length after it.
        const int64_t due = std::max(*since + static_cast<int64_t>(m_In.plan.seconds * 1e9), lastPush);
        if (now < due + kPlayOutSlackNs) return false;
        // Pictures still coming are still being played (a busy machine that decodes slower than
        // real time, a pipeline built anew for a changed stream): the run waits for them up to a limit.
        const auto lastFrame = m_Session.lastFrameAt();
        if (lastFrame && now - *lastFrame < kBlueBackDueNs && now < due + kPlayOutLimitNs) return false;
        std::fprintf(stderr, "decode-run: the stream did not play out (no blue back); ending\n");
        return true;
    }

    // The player reports the end of the sound, but its video thread, once its source has ended,
    // waits for the stop before it says so: the pictures have played out when none came for a
    // while. A file whose program or picture size changes plays on in a pipeline built anew once
    // the old one stopped: only the current pipeline's events count, and its stop (the video
    // thread's end or the stop itself) ends the file only when no player runs after it (the
    // library is held while it builds anew, so asking waits for that).
    bool fileEnded(int64_t now, int64_t since) const {
        if (m_Session.pipelineEventCount(DECN_STOPPED) > 0 ||
            m_Session.pipelineEventCount(DECN_VIDEO_ENDED) > 0)
            return !m_Session.playing();
        since = std::max(since, m_Session.pipelineSince().value_or(since));
        const bool video = m_Session.pipelineEventCount(DECN_VIDEO_STARTED) > 0;
        const bool audio = m_Session.pipelineEventCount(DECN_AUDIO_STARTED) > 0;
        if (!video && !audio) return now - since >= kFileStartNs;
        const bool picturesQuiet = now - std::max(since, m_Session.lastFrameAt().value_or(since)) >= kQuietNs;
        const auto heardBy = m_Session.soundHeardBy();
        return (!video || picturesQuiet) && (!audio || (heardBy && now >= *heardBy + kSoundOutputSlackNs));
    }

    const decoderun::DecodeRunOptions& m_Options;
    Input& m_In;
    decoderun::DecodeSession& m_Session;
    const plat::Clock& m_Clock = plat::systemClock();
    decoderun::StreamPusher m_Pusher;
    bool m_PlayedOut = false;  // the run ended because the stream had played out
    std::vector<const decoderun::ScreenshotRequest*> m_Shots;  // taken (or tried)
    std::vector<decoderun::PushMark> m_Pushes;
};

// Says on stderr what went wrong where the event lines alone would not: a run in which nothing
// played, and pictures or screenshots asked for that were not written.
int reportOutcome(const decoderun::DecodeRunOptions& o, const decoderun::DecodeSession& session,
                  const Run& run, int kind) {
    bool written = run.reportScreenshots();
    for (const auto& [index, path] : session.framesThatNeverCame())
        std::fprintf(stderr, "decode-run: no picture %" PRId64 " came: %s was not written\n", index,
                     path.c_str());
    written = written && session.framesThatNeverCame().empty() && session.frameWriteFailures() == 0;
    const decoderun::SessionCounts& counts = session.counts();
    const bool pictures = counts.frames > 0 || (!o.imageBits && session.eventCount(DECN_VIDEO_STARTED) > 0);
    if (pictures || session.eventCount(DECN_AUDIO_STARTED) > 0) return written ? 0 : kExitFault;
    // The library's Motion-JPEG splitter reads a live stream only.
    const bool rawMjpegFile = o.playFile && kind == DECODER_STREAM_MJPEG;
    // The library's own word on why, where it gave one.
    const std::optional<std::string> why = decoderun::firstLibraryError();
    const std::string reason = why ? ": " + *why : "";
    if (!session.playingSince())
        std::fprintf(stderr, "decode-run: nothing played: the library %s %s%s%s\n",
                     o.playFile ? "did not play" : "found no stream it could play in", o.file.c_str(),
                     rawMjpegFile
                         ? " (raw Motion-JPEG plays pushed only: --kind mjpeg with --width, --height "
                           "and --rate)"
                         : "",
                     reason.c_str());
    else
        std::fprintf(stderr, "decode-run: nothing played: no picture and no sound came from %s%s\n",
                     o.file.c_str(), reason.c_str());
    return kExitNothingPlayed;
}

}  // namespace

int main(int argc, char** argv) {
    decoderun::DecodeRunOptions opt;
    std::string error;
    if (!decoderun::parseDecodeRunOptions(argc, argv, opt, error)) return usage(error);
    if (opt.help) {
        std::fputs(decoderun::decodeRunHelpText(), stdout);
        return 0;
    }
    if (const auto unwritable = decoderun::unwritableOutput(opt)) return usage(*unwritable);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (opt.logLevel) plat::setLogLevel(*opt.logLevel);
    runsupport::catchInterrupts();
    decoderun::watchLibraryErrors();

    Input in;
    if (const auto refused = prepareInput(opt, in)) return usage(*refused);

    decoderun::DecodeSession session([](const std::string& line) { std::printf("%s\n", line.c_str()); });
    if (!session.load(plat::programFolder() + "/libdecoder.so", error)) return fail(kExitFault, error);
    if (!session.create(opt.audioRender, previewOf(in.kind, in.plan), error, opt.imageBits))
        return fail(kExitFault, error);
    for (const auto& frame : opt.frames) session.writeFrame(frame.index, frame.path);
    if (opt.vsMode) session.library().SetVSMode(1);
    if (!opt.videoFile.empty() || !opt.audioFile.empty()) {
        const auto& writers = session.library().SetFileWriters;
        if (!writers)
            return fail(kExitFault, "the library has no file-writer renders (DecoderSetFileWriters)");
        if (writers(plat::fromUtf8(opt.videoFile).c_str(), plat::fromUtf8(opt.audioFile).c_str()) != 1)
            return fail(kExitFault, "the library refused the file-writer paths");
    }

    Run run(opt, in, session);
    run.play();
    session.end();
    run.reportLag();
    std::printf("%s\n", session.summaryLine().c_str());
    return reportOutcome(opt, session, run, in.kind);
}
