// Stand-ins for the player's pipeline: a splitter whose samples a test queues, a decoder that
// writes a recognisable picture, renders that record what the player asks of them, and the
// factory set that builds them (and can be told to fail at any step).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Event.h"
#include "FakeClock.h"
#include "NULLAudioRender.h"
#include "NullVideoRender.h"
#include "PlayerFactories.h"
#include "StreamReader.h"

namespace player::test {

// What the fakes did, shared with the test; every change wakes waitFor.
class Journal {
public:
    // Appends under the lock but notifies only after releasing it, so woken waiters do not block
    // again on the mutex. Every note wakes every waiter, because each waitFor may be waiting for a
    // different string.
    void note(const std::string& what) {
        {
            std::lock_guard lock(m_Mutex);
            m_Entries.push_back(what);
        }
        m_Cond.notify_all();
    }
    // Returns a copy taken under the lock, so a test can read it while the fakes keep noting on
    // their own threads.
    std::vector<std::string> entries() const {
        std::lock_guard lock(m_Mutex);
        return m_Entries;
    }
    // Counts exact matches of the whole entry. For example, "render" counts only entries that are
    // exactly "render", not "video render 2".
    size_t count(const std::string& what) const {
        std::lock_guard lock(m_Mutex);
        size_t n = 0;
        for (const std::string& e : m_Entries) n += e == what;
        return n;
    }
    // Bounded wait until `what` was noted at least `times` times.
    bool waitFor(const std::string& what, size_t times = 1,
                 std::chrono::seconds bound = std::chrono::seconds(20)) {
        // The predicate counts every entry since the journal was made, not only those after the
        // call. If "skip" was noted once before and times is 2, the wait needs one more. The
        // predicate is also checked again on each notify and spurious wakeup, and waitFor returns
        // false once the bound passes.
        std::unique_lock lock(m_Mutex);
        return m_Cond.wait_for(lock, bound, [&] {
            size_t n = 0;
            for (const std::string& e : m_Entries) n += e == what;
            return n >= times;
        });
    }

private:
    // Mutable so the const readers entries and count can lock it.
    mutable std::mutex m_Mutex;
    std::condition_variable m_Cond;
    std::vector<std::string> m_Entries;  // guarded by m_Mutex
};

// One queued splitter sample: its bytes are handed out by pointer, and its time is set on the
// MediaData as it stands.
struct Sample {
    std::vector<uint8_t> bytes;
    double time = 0.0;
};

// Track 0 video (when asked for), track 1 audio (when asked for). Samples are handed out in order;
// an empty queue answers "no data yet", or "end of stream" once ended. A queued sample or the end
// is news for the track's consumer, as a reading thread's delivery is.
class FakeSplitter : public UMC::Splitter {
public:
    // There are always two track slots. A track not asked for keeps its default-constructed
    // TrackInfo, with no type, selection or stream info set here.
    FakeSplitter(Journal& journal, bool video, bool audio, const UMC::VideoStreamInfo& videoInfo,
                 const UMC::AudioStreamInfo& audioInfo)
        : m_Journal(journal) {
        m_Info.m_nOfTracks = 2;
        for (int i = 0; i < 2; ++i) m_Info.m_ppTrackInfo.push_back(std::make_unique<UMC::TrackInfo>());
        if (video) {
            m_Info.m_ppTrackInfo[0]->m_Type = UMC::TRACK_DVSD;
            m_Info.m_ppTrackInfo[0]->m_isSelected = 1;
            m_Info.m_ppTrackInfo[0]->m_StreamInfo = videoInfo;
        }
        if (audio) {
            m_Info.m_ppTrackInfo[1]->m_Type = UMC::TRACK_PCM;
            m_Info.m_ppTrackInfo[1]->m_isSelected = 1;
            m_Info.m_ppTrackInfo[1]->m_StreamInfo = audioInfo;
        }
    }
    // Noting the deletion lets a test check that, and when, the player released the splitter.
    ~FakeSplitter() override { m_Journal.note("splitter deleted"); }

    UMC::Status Init(UMC::SplitterParams*, UMC::StreamDescription*, bool) override { return UMC::UMC_OK; }
    UMC::Status Close() override { return UMC::UMC_OK; }
    UMC::Status Stop() override {
        m_Journal.note("splitter stop");
        return UMC::UMC_OK;
    }
    // Hands out a pointer to its own m_Info, so changes made later by EnableTrack and UpdateRate
    // show through it. It is valid only while this splitter lives.
    UMC::Status GetInfo(UMC::SplitterInfo** info) override {
        *info = &m_Info;
        return UMC::UMC_OK;
    }
    // The track indexes m_ppTrackInfo directly, so only 0 and 1 may be passed. The note reads, for
    // example, "enable 1 0" for turning audio off.
    UMC::Status EnableTrack(uint32_t track, int32_t state) override {
        m_Journal.note("enable " + std::to_string(track) + " " + std::to_string(state));
        m_Info.m_ppTrackInfo[track]->m_isSelected = state;
        return UMC::UMC_OK;
    }
    UMC::Status UpdateRate(double rate) override {
        m_Info.m_dRate = rate;
        return UMC::UMC_OK;
    }
    // `track & 1` maps even track numbers to the video queue and odd ones to audio. The front
    // sample is moved into m_Current before the data points at it, so its bytes stay alive after
    // return until the next call for the same track. The lock is dropped before noting, so the
    // journal is never taken under the splitter's mutex.
    UMC::Status GetNextData(UMC::MediaData* data, uint32_t track) override {
        std::deque<Sample>* queue;
        {
            std::lock_guard lock(m_Mutex);
            queue = &m_Queues[track & 1];
            if (!queue->empty()) {
                m_Current[track & 1] = std::move(queue->front());
                queue->pop_front();
                Sample& sample = m_Current[track & 1];
                data->SetBufferPointer(sample.bytes.data(), sample.bytes.size());
                (void)data->SetDataSize(sample.bytes.size());
                data->SetTime(sample.time);
                return UMC::UMC_OK;
            }
        }
        // Reached only with an empty queue; track 0 notes "video try" and any other track notes
        // "audio try".
        m_Journal.note(track == 0 ? "video try" : "audio try");
        // The end is reported only once the queue is drained, because queued samples are checked
        // first.
        if (m_Ended[track & 1].load()) return UMC::UMC_ERR_END_OF_STREAM;
        // By default an idle track answers "no data yet", so the consumer does not get an empty
        // sample.
        if (!emptyWhenIdle.load()) return UMC::UMC_ERR_NOT_ENOUGH_DATA;
        // As a raw splitter's reading thread does for each round without data.
        data->SetBufferPointer(m_EmptyRoom, sizeof m_EmptyRoom);
        (void)data->SetDataSize(0);
        return UMC::UMC_OK;
    }

    // Waits on the track's news, which Queue, End and FallQuiet set. It answers UMC_OK when news
    // came within `ms`, else UMC_ERR_TIMEOUT.
    UMC::Status WaitForSample(uint32_t track, uint32_t ms) override {
        return m_News[track & 1].waitAndReset(ms) ? UMC::UMC_OK : UMC::UMC_ERR_TIMEOUT;
    }

    // The sample is pushed under the lock, and the news is set only after the lock is released. A
    // consumer woken by it then finds the sample already in the queue.
    void Queue(uint32_t track, Sample sample) {
        {
            std::lock_guard lock(m_Mutex);
            m_Queues[track & 1].push_back(std::move(sample));
        }
        m_News[track & 1].set();
    }
    // m_Ended is stored before the news is set, so a consumer woken by it sees the end on its next
    // GetNextData.
    void End(uint32_t track) {
        m_Ended[track & 1] = true;
        m_News[track & 1].set();
    }
    // The live source stopped sending, once every queued sample is in: news for both tracks.
    void FallQuiet() {
        // The count rises before the news is set, so a consumer woken by it reads the new
        // GetQuietCount.
        ++m_QuietCount;
        for (plat::Event& news : m_News) news.set();
    }
    uint32_t GetQuietCount() const override { return m_QuietCount.load(); }
    bool InvalidBreak() const { return m_bInvalidBreak.load(); }
    UMC::SplitterInfo& Info() { return m_Info; }

    // Without queued samples: empty samples instead of "no data yet".
    std::atomic<bool> emptyWhenIdle{false};

private:
    Journal& m_Journal;
    UMC::SplitterInfo m_Info;
    std::mutex m_Mutex;
    std::deque<Sample> m_Queues[2];  // guarded by m_Mutex
    // Keeps alive the bytes of the sample last handed to the track's consumer, since its MediaData
    // points into them.
    Sample m_Current[2];             // each track's consumer only
    // Set by End; each is read by GetNextData only after the queue for that track is found empty.
    std::atomic<bool> m_Ended[2]{false, false};
    std::atomic<uint32_t> m_QuietCount{0};
    // One event per track; index 0 is video and 1 is audio, as with the queues.
    plat::Event m_News[2];
    // Zeroed room for empty samples, so an empty answer still carries a non-null buffer of size 4
    // with data size 0.
    uint8_t m_EmptyRoom[4]{};
};

// Fills every byte of the picture's first plane with the sample's first byte; the picture takes the
// sample's time. Asked to drain (no input), it hands out the `held` pictures a reordering decoder
// would still keep (value 0xD0, time 9.0), then says the end.
class FakeVideoDecoder : public UMC::VideoDecoder {
public:
    explicit FakeVideoDecoder(Journal& journal) : m_Journal(journal) {}
    ~FakeVideoDecoder() override { m_Journal.note("video decoder deleted"); }

    // Keeps the stream info only when the params are VideoDecoderParams; other params are ignored.
    // It always answers UMC_OK.
    UMC::Status Init(UMC::BaseCodecParams* params) override {
        if (auto* p = UMC::KitCast<UMC::VideoDecoderParams>(params)) m_Info = p->m_info;
        return UMC::UMC_OK;
    }
    // Reports `reported`, not what Init was given, so the test decides what the player learns from
    // the decoder.
    UMC::Status GetInfo(UMC::BaseCodecParams* info) override {
        auto* p = UMC::KitCast<UMC::VideoDecoderParams>(info);
        if (!p) return UMC::UMC_ERR_NULL_PTR;
        p->m_info = reported;
        return UMC::UMC_OK;
    }
    // A null input means drain. Each drain call uses up one of `held`: with held 2, two calls give
    // pictures of 0xD0 at time 9.0 and the third answers end of stream. A real input is consumed
    // whole, its first byte fills the picture, and decodeStatus is returned after filling. A test
    // can thus have a decode report another status while the picture is still written.
    UMC::Status GetFrame(UMC::MediaData* in, UMC::MediaData* out, int32_t) override {
        auto* picture = UMC::KitCast<UMC::VideoData>(out);
        if (!in) {
            if (!picture || held.load() == 0) return UMC::UMC_ERR_END_OF_STREAM;
            --held;
            m_Journal.note("video drained");
            Fill(*picture, kDrainedValue, kDrainedTime);
            return UMC::UMC_OK;
        }
        if (!picture || !in->GetDataPointer() || in->GetDataSize() == 0) return UMC::UMC_ERR_NOT_ENOUGH_DATA;
        const uint8_t value = in->GetDataPointer()[0];
        in->MoveDataPointer(in->GetDataSize());
        Fill(*picture, value, in->GetTime());
        return decodeStatus;
    }
    // Notes the call yet answers not-implemented, so the player's handling of that answer can be
    // tested.
    UMC::Status ResetSkipCount() override {
        m_Journal.note("reset skip");
        return UMC::UMC_ERR_NOT_IMPLEMENTED;
    }
    // Every skip request is noted and accepted; nothing is skipped.
    UMC::Status SkipVideoFrame(int32_t) override {
        m_Journal.note("skip");
        return UMC::UMC_OK;
    }

    static constexpr uint8_t kDrainedValue = 0xD0;
    static constexpr double kDrainedTime = 9.0;

    UMC::VideoStreamInfo reported;
    std::atomic<UMC::Status> decodeStatus{UMC::UMC_OK};
    std::atomic<int> held{0};

private:
    // Writes width*4 bytes at the start of each of GetHeight rows of plane 0, so it takes four
    // bytes per pixel. With SmallVideo's width 16 that is 64 bytes per row, so each row's pitch
    // must hold at least that many bytes.
    static void Fill(UMC::VideoData& picture, uint8_t value, double time) {
        const UMC::VideoData::Plane& plane = picture.GetPlane(0);
        for (int32_t y = 0; y < picture.GetHeight(); ++y)
            std::memset(plane.pPlane + static_cast<size_t>(y) * plane.nPitch, value,
                        static_cast<size_t>(picture.GetWidth()) * 4);
        picture.SetTime(time);
    }

    Journal& m_Journal;
    UMC::VideoStreamInfo m_Info;
};

// The null render's real frame ring, with what the player asked of it noted.
class FakeVideoRender : public UMC::NULLVideoRender {
public:
    explicit FakeVideoRender(Journal& journal) : m_Journal(journal) {}
    ~FakeVideoRender() override { m_Journal.note("video render deleted"); }

    // Notes which way the player switched it and answers what the test set in blueBackResult.
    UMC::Status SetBlueBack(bool on) override {
        m_Journal.note(on ? "video blue back on" : "video blue back off");
        return blueBackResult.load();
    }
    // Remembers the time of the frame taken, so the following RenderFrame can record it. A frame
    // taken with time -1.0 is noted as the end mark.
    UMC::Status GetRenderFrame(double* time) override {
        const UMC::Status status = NULLVideoRender::GetRenderFrame(time);
        if (status == UMC::UMC_OK) m_Taken = *time;
        if (status == UMC::UMC_OK && *time == -1.0) m_Journal.note("video end mark");
        return status;
    }
    // Records the last taken time before delegating, so Rendered lists the times in the order they
    // were rendered. Before any frame is taken, that time is -1.0.
    UMC::Status RenderFrame() override {
        {
            std::lock_guard lock(m_Mutex);
            m_Rendered.push_back(m_Taken);
        }
        m_Journal.note("render");
        return NULLVideoRender::RenderFrame();
    }
    UMC::Status ShowLastFrame() override {
        m_Journal.note("show last");
        return NULLVideoRender::ShowLastFrame();
    }
    std::vector<double> Rendered() {
        std::lock_guard lock(m_Mutex);
        return m_Rendered;
    }
    // Lets a test make the render ask for every picture rather than only the one due.
    bool TakesEveryPicture() const override { return takesEveryPicture.load(); }

    std::atomic<UMC::Status> blueBackResult{UMC::UMC_OK};
    std::atomic<bool> takesEveryPicture{false};  // as a render writing a file

private:
    Journal& m_Journal;
    double m_Taken = -1.0;  // sync thread only
    std::mutex m_Mutex;
    std::vector<double> m_Rendered;  // guarded by m_Mutex
};

// Keeps every committed piece; its clock is what the test sets; a paused render takes nothing.
class FakeAudioRender : public UMC::AudioRender {
public:
    // One 64 KiB buffer, lent out whole on every LockInputBuffer.
    static constexpr size_t kBufferBytes = 1 << 16;

    explicit FakeAudioRender(Journal& journal) : m_Journal(journal), m_Buffer(kBufferBytes) {}
    ~FakeAudioRender() override { m_Journal.note("audio render deleted"); }

    UMC::Status Init(UMC::MediaReceiverParams*) override { return UMC::UMC_OK; }
    // While paused, no buffer is given, so the player's piece is refused. Otherwise the same
    // buffer is lent each time, which is why UnLockInputBuffer copies what was committed.
    UMC::Status LockInputBuffer(UMC::MediaData* in) override {
        if (paused.load()) return UMC::UMC_ERR_NOT_ENOUGH_BUFFER;
        in->SetBufferPointer(m_Buffer.data(), m_Buffer.size());
        return UMC::UMC_OK;
    }
    // Commits of zero bytes are not kept as pieces, but an end-of-stream status is still noted.
    // Every call answers UMC_OK.
    UMC::Status UnLockInputBuffer(UMC::MediaData* in, UMC::Status status) override {
        if (in->GetDataSize() > 0) {
            {
                std::lock_guard lock(m_Mutex);
                m_Pieces.emplace_back(in->GetDataPointer(), in->GetDataPointer() + in->GetDataSize());
            }
            m_PieceCame.notify_all();
        }
        if (status == UMC::UMC_ERR_END_OF_STREAM) m_Journal.note("audio end piece");
        return UMC::UMC_OK;
    }
    UMC::Status Stop() override {
        m_Journal.note("audio render stop");
        return UMC::UMC_OK;
    }
    UMC::Status SendFrame(UMC::MediaData*) override { return UMC::UMC_OK; }
    // Notes and stores the pause state whatever pauseResult then answers, so a test can make a
    // failing pause that still took effect.
    UMC::Status Pause(bool pause) override {
        m_Journal.note(pause ? "audio pause" : "audio resume");
        paused = pause;
        return pauseResult.load();
    }
    // Swaps in the new volume and returns the old one. The note has two decimals, so 0.5 notes
    // "volume 0.50".
    float SetVolume(float v) override {
        const float previous = volume.exchange(v);
        char text[32];
        std::snprintf(text, sizeof text, "volume %.2f", static_cast<double>(v));
        m_Journal.note(text);
        return previous;
    }
    float GetVolume() override { return volume.load(); }
    // The render's clock is only what the test stores in `time`; it never advances by itself.
    double GetTime() override { return time.load(); }
    double GetDelay() override { return 0.0; }
    UMC::Status SetBlueBack(bool on) override {
        m_Journal.note(on ? "audio blue back on" : "audio blue back off");
        return blueBackResult.load();
    }
    // Keeps the rate and play speed only when the params are AudioRenderParams; otherwise nothing
    // changes.
    UMC::Status SetParams(UMC::MediaReceiverParams* params, uint32_t) override {
        if (auto* p = UMC::KitCast<UMC::AudioRenderParams>(params)) {
            paramsRate = p->info.SamplesPerSec;
            paramsSpeed = p->dPlaySpeed;
        }
        return UMC::UMC_OK;
    }
    int32_t GetRenderType() override { return 1; }
    size_t Pieces() {
        std::lock_guard lock(m_Mutex);
        return m_Pieces.size();
    }
    // An index past the kept pieces gives an empty vector instead of failing.
    std::vector<uint8_t> Piece(size_t i) {
        std::lock_guard lock(m_Mutex);
        return i < m_Pieces.size() ? m_Pieces[i] : std::vector<uint8_t>{};
    }
    // Waits until `n` pieces came in all; false when they did not within the bound.
    bool waitForPieces(size_t n, std::chrono::seconds bound = std::chrono::seconds(20)) {
        // Counts every piece since the render was made, so pieces that came before the call count
        // toward `n`.
        std::unique_lock lock(m_Mutex);
        return m_PieceCame.wait_for(lock, bound, [&] { return m_Pieces.size() >= n; });
    }

    std::atomic<float> volume{0.8f};
    std::atomic<double> time{0.0};
    std::atomic<bool> paused{false};
    std::atomic<UMC::Status> pauseResult{UMC::UMC_OK};
    std::atomic<UMC::Status> blueBackResult{UMC::UMC_OK};
    std::atomic<int32_t> paramsRate{0};
    std::atomic<double> paramsSpeed{0.0};

private:
    Journal& m_Journal;
    std::vector<uint8_t> m_Buffer;
    std::mutex m_Mutex;
    std::condition_variable m_PieceCame;
    std::vector<std::vector<uint8_t>> m_Pieces;  // guarded by m_Mutex
};

// Builds the fakes; `failAt` names the step that answers `failStatus` instead.
class FakeFactories : public PlayerFactories {
public:
    struct Shape {
        bool video = true;
        bool audio = true;
        UMC::VideoStreamInfo videoInfo;
        UMC::AudioStreamInfo audioInfo;
    };

    FakeFactories(Journal& journal, Shape shape) : m_Journal(journal), m_Shape(std::move(shape)) {}

    // Whatever *reader held is deleted and nulled first, so a failing step leaves no reader. The
    // reader built is a real StreamReader on the given rings; if its Init fails, the unique_ptr
    // frees it and UMC_ERR_INIT is answered.
    UMC::Status CreateDataReader(UMC::StreamRingSlot* streamRing, UMC::StreamRingSlot* pcmRing,
                                 UMC::KitObject*, int32_t kind, UMC::DataReader** reader) override {
        m_Journal.note("reader " + std::to_string(kind));
        delete *reader;
        *reader = nullptr;
        if (failAt == "reader") return failStatus;
        auto made = std::make_unique<UMC::StreamReader>();
        UMC::StreamReaderParams params;
        params.m_ppStreamRing = streamRing;
        params.m_ppPcmRing = pcmRing;
        if (made->Init(&params) != UMC::UMC_OK) return UMC::UMC_ERR_INIT;
        *reader = made.release();
        return UMC::UMC_OK;
    }
    UMC::Status CreateSplitter(int32_t systemType, UMC::DataReader*, uint32_t, UMC::StreamDescription*,
                               const void*, int32_t, const void*, int32_t, bool, uint32_t, uint32_t,
                               UMC::Splitter** splitter, UMC::StructureChange* structureChanged) override {
        // Stored before anything else, so a test sees the player's StructureChange even from a
        // build that fails.
        structureChange = structureChanged;
        m_Journal.note("splitter " + std::to_string(systemType));
        delete *splitter;
        *splitter = splitterMade =
            new FakeSplitter(m_Journal, m_Shape.video, m_Shape.audio, m_Shape.videoInfo, m_Shape.audioInfo);
        // A splitter the factory keeps although its build ends (as with a changed structure).
        if (failAt == "splitter") return failStatus;
        return UMC::UMC_OK;
    }
    UMC::Status CreateSplitterByDetection(UMC::DataReader* reader, uint32_t flags, UMC::StreamDescription* d,
                                          bool live, uint32_t v, uint32_t a, UMC::Splitter** splitter,
                                          UMC::StructureChange* structureChanged) override {
        // Detection always builds by system type 0, so its note reads "splitter 0".
        return CreateSplitter(0, reader, flags, d, nullptr, 0, nullptr, 0, live, v, a, splitter,
                              structureChanged);
    }
    // Creates no codec and leaves every out pointer untouched; only the journal note and the
    // chosen status come back.
    UMC::Status InitAudioPipeline(const UMC::AudioStreamInfo&, UMC::MediaData*, UMC::BaseCodec**,
                                  UMC::DualThreadedCodec**, UMC::MediaBuffer**) override {
        m_Journal.note("audio decoder");
        return failAt == "audio decoder" ? failStatus : UMC::UMC_OK;  // PCM: no codec
    }
    // Like the other builders, it clears the previous render before deciding to fail, so a failed
    // step hands back null.
    UMC::Status CreateAudioRender(const UMC::AudioStreamInfo&, UMC::ModuleContext*, int32_t kind,
                                  const char16_t*, UMC::AudioRender** render) override {
        m_Journal.note("audio render " + std::to_string(kind));
        delete *render;
        *render = nullptr;
        if (failAt == "audio render") return failStatus;
        *render = audioRenderMade = new FakeAudioRender(m_Journal);
        return UMC::UMC_OK;
    }
    // Only notes the call; the base factory builds the post-processing codec.
    UMC::BaseCodec* CreatePostProcessing(int32_t format) override {
        m_Journal.note("post processing");
        return PlayerFactories::CreatePostProcessing(format);
    }
    UMC::Status InitVideoDecoder(const UMC::VideoStreamInfo& info, UMC::MediaData*, int32_t, int32_t, int32_t,
                                 uint32_t, UMC::BaseCodec*, UMC::VideoDecoder** decoder) override {
        m_Journal.note("video decoder");
        delete *decoder;
        *decoder = nullptr;
        if (failAt == "video decoder") return failStatus;
        auto* made = new FakeVideoDecoder(m_Journal);
        // The decoder's `reported` info comes from decoderReports, so a test must set that before
        // the player builds the decoder. Init then receives the info the player passed.
        made->reported = decoderReports;
        UMC::VideoDecoderParams params;
        params.m_info = info;
        made->Init(&params);
        *decoder = videoDecoderMade = made;
        return UMC::UMC_OK;
    }
    UMC::Status InitVideoRender(UMC::ModuleContext*, UMC::ColorFormat format, uint32_t, int32_t kind,
                                const char16_t*, int32_t width, int32_t height,
                                const UMC::RenderRect& display, UMC::VideoRender** render) override {
        m_Journal.note("video render " + std::to_string(kind));
        delete *render;
        *render = nullptr;
        if (failAt == "video render") return failStatus;
        auto* made = new FakeVideoRender(m_Journal);
        // The render is set up from the player's own arguments, with both display and range taken
        // from `display`. If its Init fails, the render is deleted and *render stays null.
        UMC::VideoRenderParams params;
        params.color_format = format;
        params.width = width;
        params.height = height;
        (void)params.out_data_template.Init(width, height, format);
        params.disp = params.range = display;
        if (made->Init(&params) != UMC::UMC_OK) {
            delete made;
            return UMC::UMC_ERR_INIT;
        }
        *render = videoRenderMade = made;
        return UMC::UMC_OK;
    }
    // Stores the start time the player chose, and returns a real null audio render driven by the
    // given clock.
    UMC::AudioRender* CreateClockRender(double startTime, plat::Clock& clock) override {
        m_Journal.note("clock render");
        clockStart = startTime;
        return new UMC::NULLAudioRender(startTime, clock);
    }

    // An empty failAt matches no step. The steps are "reader", "splitter", "audio decoder", "audio
    // render", "video decoder" and "video render".
    std::string failAt;
    UMC::Status failStatus = UMC::UMC_ERR_FAILED;
    UMC::VideoStreamInfo decoderReports;
    // Stays -100.0 until the player asks for a clock render.
    std::atomic<double> clockStart{-100.0};
    // These hold the last object each step built; the factory never deletes them. A test should
    // stop using one once the journal notes its deletion.
    FakeSplitter* splitterMade = nullptr;
    UMC::StructureChange* structureChange = nullptr;  // what the player gave with its last splitter
    FakeAudioRender* audioRenderMade = nullptr;
    FakeVideoDecoder* videoDecoderMade = nullptr;
    FakeVideoRender* videoRenderMade = nullptr;

private:
    Journal& m_Journal;
    Shape m_Shape;
};

// A 16x8 picture: with FakeVideoDecoder's four bytes per pixel, each row it fills is 64 bytes. A
// duration of -1.0 leaves the length open.
inline UMC::VideoStreamInfo SmallVideo(double frameRate = 25.0) {
    UMC::VideoStreamInfo info;
    info.Width = 16;
    info.Height = 8;
    info.FrameRate = frameRate;
    info.Duration = -1.0;
    info.CodingType = UMC::DIGITAL_VIDEO_SD;
    return info;
}

// Stereo 16-bit PCM at 48000 Hz: 48000 * 2 channels * 2 bytes gives 192000 bytes per second of
// audio.
inline UMC::AudioStreamInfo StereoPcm() {
    UMC::AudioStreamInfo info;
    info.Channels = 2;
    info.SamplesPerSec = 48000;
    info.BitsPerSample = 16;
    info.Duration = -1.0;
    info.CodingType = UMC::PCM_AUDIO;
    return info;
}

}  // namespace player::test
