// The headless stand-in for the program around the decoder library (see DecodeSession.h).
#include "DecodeSession.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <climits>
#include <cstdio>

#include "DecoderEvent.h"
#include "PortPump.h"
#include "PpmWriter.h"
#include "PreviewSurface.h"
#include "SharedTypes.h"
#include "Utf16.h"

namespace decoderun {
namespace {

// The session's own messages, carrying what the callbacks received to the session's thread.
constexpr uint32_t kLevelMessage = WM_DECODER_EVENT + 0x100;
constexpr uint32_t kFrameMessage = WM_DECODER_EVENT + 0x101;

// The callbacks take no context, so the port they post to is the process's; it is set while a
// session holds the decoder. A post to no port, or to a closed one, is dropped.
std::atomic<WindowHandle> g_CallbackPort{nullptr};

// As the program's meter does, the peaks are halved and the flag cleared once read: the library
// keeps what the callback leaves, so a level falls by half each call until the sound raises it.
void onLevelMeter(uint16_t* left, uint16_t* right, uint8_t* updated) {
    if (!left || !right) return;
    plat::postMessage(g_CallbackPort.load(), kLevelMessage, *left, *right);
    *left >>= 1;
    *right >>= 1;
    if (updated) *updated = 0;
}

// The record and its pixels are ours; they go with the message, and are freed with it when it is
// dropped.
void onImageBits(ImageBitsFrame* frame) {
    if (!frame) return;
    const std::shared_ptr<const ImageBitsFrame> owned(frame, [](const ImageBitsFrame* f) {
        delete[] f->Bits;
        delete f;
    });
    plat::postMessage(g_CallbackPort.load(), kFrameMessage, 0, reinterpret_cast<intptr_t>(frame), owned);
}

int countOf(const std::map<int32_t, int>& counts, int32_t code) {
    const auto found = counts.find(code);
    return found == counts.end() ? 0 : found->second;
}

}  // namespace

DecodeSession::DecodeSession(LineSink sink, const plat::Clock& clock)
    : m_Sink(std::move(sink)), m_Clock(clock) {
    m_Port = plat::MessagePort::create(plat::MessagePort::Kind::Queued,
                                       [this](const plat::Message& m) { return onMessage(m); });
    m_PreviewWindow = plat::MessagePort::create(plat::MessagePort::Kind::Direct,
                                                [](const plat::Message&) { return int64_t{0}; });
}

DecodeSession::~DecodeSession() {
    end();
    m_Port->close();
    m_PreviewWindow->close();
}

bool DecodeSession::load(const std::string& libraryPath, std::string& error) {
    return m_Library.load(libraryPath, error);
}

bool DecodeSession::create(int audioRenderKind, plat::Rect preview, std::string& error, bool imageBits) {
    WindowHandle none = nullptr;
    if (!g_CallbackPort.compare_exchange_strong(none, m_Port->handle())) {
        error = "another session holds the decoder";
        return false;
    }
    m_Surface = std::make_shared<RecordingPreviewSurface>(preview, m_Clock);
    plat::registerPreviewSurface(m_PreviewWindow->handle(), m_Surface);
    if (m_Library.Create(m_Port->handle(), m_PreviewWindow->handle(), WM_DECODER_EVENT, nullptr, 0,
                         audioRenderKind) != 1) {
        plat::unregisterPreviewSurface(m_PreviewWindow->handle());
        g_CallbackPort.store(nullptr);
        error = "the decoder could not be created";
        return false;
    }
    m_Created = true;
    m_PlayingSince.reset();
    m_Library.SetPreviewSize(preview.left, preview.top, preview.right, preview.bottom);
    m_Library.SetLevelMeterCallBackFunc(&onLevelMeter);
    if (imageBits) m_Library.SetImageBitsCallBackFunc(&onImageBits);
    return true;
}

void DecodeSession::writeFrame(int64_t index, const std::string& path) { m_FramePaths[index] = path; }

std::map<int64_t, std::string> DecodeSession::framesThatNeverCame() const {
    std::map<int64_t, std::string> missing;
    for (const auto& [index, path] : m_FramePaths)
        if (!m_FramesCame.count(index)) missing.emplace(index, path);
    return missing;
}

bool DecodeSession::setStreamType(int kind, const StreamFormatRecord* format) {
    return m_Library.SetStreamType(kind, format) == 1;
}

bool DecodeSession::push(std::span<const uint8_t> stream, std::span<const uint8_t> pcm) {
    const bool fits = stream.size() <= INT_MAX && pcm.size() <= INT_MAX;
    if (!fits || m_Library.SetStream(stream.data(), static_cast<int>(stream.size()),
                                     pcm.empty() ? nullptr : pcm.data(), static_cast<int>(pcm.size())) != 1) {
        ++m_Counts.refused;
        return false;
    }
    m_Counts.pushedBytes += static_cast<int64_t>(stream.size() + pcm.size());
    // The capture library repeats the start flag until playing started.
    if (!m_PlayingSince && m_Library.PlayStream() == 1) m_PlayingSince = m_Clock.nanoseconds();
    return true;
}

bool DecodeSession::playFile(const std::string& path) {
    const std::u16string name = plat::fromUtf8(path);
    if (m_Library.PlayFile(name.c_str()) != 1) return false;
    m_PlayingSince = m_Clock.nanoseconds();
    return true;
}

bool DecodeSession::screenShot(const std::string& path) {
    const std::u16string name = plat::fromUtf8(path);
    return m_Library.ScreenShot(name.c_str()) == 1;
}

bool DecodeSession::pause() { return m_Library.Pause() == 1; }

bool DecodeSession::blueBack() { return m_Library.GetBlueBack() == 1; }

bool DecodeSession::pipelineBuilt() { return m_Library.GetStreamingInit() == 1; }

bool DecodeSession::playing() { return m_Library.IsPlaying() == 1; }

void DecodeSession::end() {
    if (!m_Created) return;
    m_Library.Stop();
    m_Library.Destroy();
    m_Created = false;
    m_Port->dispatch();
    plat::unregisterPreviewSurface(m_PreviewWindow->handle());
    g_CallbackPort.store(nullptr);
}

size_t DecodeSession::pump(uint32_t ms) { return m_Port->waitAndDispatch(ms); }

bool DecodeSession::pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return runsupport::pumpUntil(*m_Port, done, timeout);
}

std::string DecodeSession::summaryLine() const {
    char line[160];
    std::snprintf(line, sizeof line,
                  "summary frames=%" PRId64 " levels=%" PRId64 " pushed=%" PRId64 " refused=%" PRId64,
                  m_Counts.frames, m_Counts.levels, m_Counts.pushedBytes, m_Counts.refused);
    return line;
}

int DecodeSession::eventCount(int32_t code) const { return countOf(m_Events, code); }

int DecodeSession::pipelineEventCount(int32_t code) const { return countOf(m_PipelineEvents, code); }

int64_t DecodeSession::onMessage(const plat::Message& m) {
    char line[96];
    switch (m.message) {
        case WM_DECODER_EVENT:
            std::snprintf(line, sizeof line, "event %" PRId64 " %" PRId64, static_cast<int64_t>(m.wParam),
                          m.lParam);
            if (m.wParam == DECN_INIT_DONE) {
                m_PipelineEvents.clear();
                m_SoundHeardBy.reset();
                m_PipelineSince = m_Clock.nanoseconds();
            }
            ++m_Events[static_cast<int32_t>(m.wParam)];
            ++m_PipelineEvents[static_cast<int32_t>(m.wParam)];
            if (m.wParam == DECN_AUDIO_ENDED) {
                const double delay = std::max(0.0, m_Library.GetAudioDelay());
                m_SoundHeardBy = m_Clock.nanoseconds() + static_cast<int64_t>(delay * 1e9);
            }
            m_Sink(line);
            break;
        case kLevelMessage:
            std::snprintf(line, sizeof line, "level %" PRIu64 " %" PRId64, m.wParam, m.lParam);
            ++m_Counts.levels;
            m_Sink(line);
            break;
        case kFrameMessage:
            if (m.lParam) onFrame(*reinterpret_cast<const ImageBitsFrame*>(m.lParam));
            break;
        default:
            break;
    }
    return 0;
}

void DecodeSession::onFrame(const ImageBitsFrame& frame) {
    char line[96];
    std::snprintf(line, sizeof line, "frame %" PRId64 " %d %d", frame.FrameIndex, frame.Width, frame.Height);
    // The library counts each pipeline's pictures from 0; a picture asked for is counted from the
    // start of the run, so a pipeline built anew neither writes it again nor shifts it.
    const int64_t runIndex = m_Counts.frames++;
    m_LastFrameAt = m_Clock.nanoseconds();
    m_Sink(line);
    const auto wanted = m_FramePaths.find(runIndex);
    if (wanted == m_FramePaths.end()) return;
    std::string error;
    // The record says its size; a picture that does not hold width x height x 4 bytes is not read.
    const bool whole = frame.Width > 0 && frame.Height > 0 &&
                       static_cast<int64_t>(frame.Size) == int64_t{frame.Width} * frame.Height * 4;
    m_FramesCame.insert(runIndex);
    if (whole && writePpm(wanted->second, frame.Bits, frame.Width, frame.Height, error)) return;
    ++m_FrameWriteFailures;
    std::fprintf(stderr, "decode-run: picture %" PRId64 ": %s\n", runIndex,
                 whole ? error.c_str() : "the picture's size does not match its bytes");
}

}  // namespace decoderun
