// A headless stand-in for the program around the decoder library: it loads libdecoder.so, gives it
// a message port of its own thread as the notify window and an in-memory preview surface as the
// preview window, pushes stream portions as the program's stream callback does, and turns every
// decoder event, level-meter call and image-bits picture into one text line, in the order they
// came. decode-run prints the lines; the integration tests read them.
//
// Lines:
//   event <code> <value>      WM_DECODER_EVENT (code and value as signed decimal)
//   level <left> <right>      a level-meter call
//   frame <index> <w> <h>     an image-bits picture; with writeFrame(index, path) also a PPM file
//
// Threads: use a session from the thread that made it. The library calls the level-meter and
// image-bits callbacks on its own threads; they only post to the session's port, so every line is
// made on the session's thread while it pumps. One session per process holds the decoder at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "Clock.h"
#include "DecoderLibrary.h"
#include "DeviceRecord.h"
#include "MessagePort.h"
#include "RecordingPreviewSurface.h"

namespace decoderun {

struct SessionCounts {
    int64_t frames = 0;
    int64_t levels = 0;
    int64_t pushedBytes = 0;  // of accepted pushes, pictures and PCM
    int64_t refused = 0;      // pushes the library did not accept
};

class DecodeSession {
public:
    using LineSink = std::function<void(const std::string& line)>;

    explicit DecodeSession(LineSink sink, const plat::Clock& clock = plat::systemClock());
    // end(), then unloads the library.
    ~DecodeSession();
    DecodeSession(const DecodeSession&) = delete;
    DecodeSession& operator=(const DecodeSession&) = delete;

    // False with `error` set when the library or one of its exports cannot be found.
    bool load(const std::string& libraryPath, std::string& error);
    // DecoderCreate with the session's port and a preview surface of `preview`'s size, the preview
    // size, the level-meter callback and (unless `imageBits` is false) the image-bits callback. False
    // with `error` set when the decoder cannot be created.
    bool create(int audioRenderKind, plat::Rect preview, std::string& error, bool imageBits = true);
    // The picture with this FrameIndex goes to `path` as well (before or while playing).
    void writeFrame(int64_t index, const std::string& path);
    // The pictures asked for by writeFrame that never came, and how many that came could not be
    // written (each said on stderr when it failed).
    std::map<int64_t, std::string> framesThatNeverCame() const;
    int frameWriteFailures() const { return m_FrameWriteFailures; }

    // DecoderSetStreamType; true when it returned 1.
    bool setStreamType(int kind, const StreamFormatRecord* format);
    // One portion as the program's stream callback hands it over: DecoderSetStream, and while
    // playing has not started, DecoderPlayStream after each accepted portion. True when accepted.
    bool push(std::span<const uint8_t> stream, std::span<const uint8_t> pcm = {});
    // DecoderPlayFile; true when it returned 1.
    bool playFile(const std::string& path);
    // DecoderPlayStream or DecoderPlayFile succeeded; since when (clock nanoseconds).
    std::optional<int64_t> playingSince() const { return m_PlayingSince; }
    // When the last image-bits picture was handled (clock nanoseconds); none before the first.
    std::optional<int64_t> lastFrameAt() const { return m_LastFrameAt; }
    // When the sound handed to the render before DECN_AUDIO_ENDED will have been heard (clock
    // nanoseconds, from the audio delay the library measured); none before that event of the
    // current pipeline. The event comes when the audio thread has handed out its last sound, not
    // when it was played.
    std::optional<int64_t> soundHeardBy() const { return m_SoundHeardBy; }
    // When the current pipeline's DECN_INIT_DONE came (clock nanoseconds): the library builds a
    // pipeline anew for a stream or file whose program changed.
    std::optional<int64_t> pipelineSince() const { return m_PipelineSince; }
    bool screenShot(const std::string& path);
    // DecoderPause (pauses, or resumes when paused); true when it returned 1.
    bool pause();
    bool blueBack();
    bool pipelineBuilt();
    // DecoderIsPlaying: the player's threads run. It waits for a pipeline being built anew.
    bool playing();
    // DecoderStop and DecoderDestroy when created, and the messages still on their way. Safe to call
    // twice.
    void end();

    // Waits up to ms for messages and handles them; how many were handled.
    size_t pump(uint32_t ms);
    // Handles messages until done() holds; false when the time-out passed first.
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

    const SessionCounts& counts() const { return m_Counts; }
    // "summary frames=<n> levels=<n> pushed=<bytes> refused=<n>"
    std::string summaryLine() const;
    // How many events of this code arrived so far, and since the current pipeline's DECN_INIT_DONE
    // (that one included).
    int eventCount(int32_t code) const;
    int pipelineEventCount(int32_t code) const;
    const RecordingPreviewSurface* surface() const { return m_Surface.get(); }
    DecoderLibrary& library() { return m_Library; }

private:
    int64_t onMessage(const plat::Message& m);
    void onFrame(const ImageBitsFrame& frame);

    LineSink m_Sink;
    const plat::Clock& m_Clock;
    DecoderLibrary m_Library;
    std::shared_ptr<plat::MessagePort> m_Port;
    std::shared_ptr<plat::MessagePort> m_PreviewWindow;  // its handle names the preview window
    std::shared_ptr<RecordingPreviewSurface> m_Surface;
    bool m_Created = false;
    std::optional<int64_t> m_PlayingSince;
    std::optional<int64_t> m_LastFrameAt;
    std::optional<int64_t> m_SoundHeardBy;
    std::optional<int64_t> m_PipelineSince;
    std::map<int64_t, std::string> m_FramePaths;
    std::set<int64_t> m_FramesCame;  // of those asked for
    int m_FrameWriteFailures = 0;
    std::map<int32_t, int> m_Events;
    std::map<int32_t, int> m_PipelineEvents;
    SessionCounts m_Counts;
};

}  // namespace decoderun
