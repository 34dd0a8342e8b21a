// The player's pipeline build and control: Init builds reader, splitter, audio decoder and render,
// video decoder and render in that order; every failure tears down all the build created, so no
// splitter thread outlives a failed build. Start runs the threads, Stop joins them and deletes the
// pipeline.
#include "AVSync.h"

#include <cmath>
#include <new>

#include "AudioPlayLoop.h"
#include "DecoderEvent.h"
#include "Log.h"
#include "MessagePort.h"
#include "SyncRenderLoop.h"
#include "VideoDecodeLoop.h"

namespace {

// Reader kind that BuildPipeline writes into the stored settings and hands to the factory in
// stream mode, where the factory gets the ring buffers instead of a reader context.
constexpr int32_t kStreamReaderKind = 5;
// Audio render kind that BuildAudio forces when PipelineFlags carries kNullClockPipelineFlag.
constexpr int32_t kNullAudioRenderKind = 5;
// SetPlaybackRate rescales the stored sample rate only for this render kind; other kinds get the
// new speed through the render parameters alone.
constexpr int32_t kDirectSoundRenderKind = 1;
// Bit of PipelineFlags tested in BuildAudio.
constexpr int32_t kNullClockPipelineFlag = 0x1;

// The factories delete what the slot holds and hand back the new object through a raw pointer.
template <class T, class Make>
UMC::Status Rebuild(std::unique_ptr<T>& slot, Make make) {
    // The slot gives up ownership before the call so the factory may delete or replace the old
    // object, and it takes back whatever pointer the factory leaves, on success or on failure, so
    // TearDown can still find it.
    T* raw = slot.release();
    const UMC::Status status = make(&raw);
    slot.reset(raw);
    return status;
}

// Windows thread priority values as the platform's nice levels.
plat::ThreadPriority PriorityOf(int windowsPriority) {
    // Only the sign matters: 2 gives TimeCritical, -1 gives Lowest, 0 gives Normal.
    if (windowsPriority > 0) return plat::ThreadPriority::TimeCritical;
    if (windowsPriority < 0) return plat::ThreadPriority::Lowest;
    return plat::ThreadPriority::Normal;
}

// Copies the four edges field by field, in left, top, right, bottom order.
UMC::RenderRect RenderRectOf(const PlayerRect& rect) {
    return {rect.left, rect.top, rect.right, rect.bottom};
}

}  // namespace

// The player owns the factories but only refers to the clock, so the clock must outlive it.
AVSync::AVSync(std::unique_ptr<PlayerFactories> factories, plat::Clock& clock)
    : m_Clock(clock), m_pFactories(std::move(factories)) {}

AVSync::~AVSync() {
    // The decoder object stops the player first; a player still running is stopped here rather
    // than leaving its threads on freed parts.
    std::lock_guard lock(m_Mutex);
    // Taking the lock keeps an Init or Start on another thread from building or starting threads
    // while the teardown joins them.
    TearDown();
}

void AVSync::PostEvent(int32_t code, intptr_t value) {
    // Uses the window and message id recorded by the latest Init.
    plat::postMessage(m_hNotify, m_uMessage, code, value);
}

UMC::Status AVSync::Init(WindowHandle notify, uint32_t message, PlayerSettings* settings,
                         UMC::StreamDescription* description, const uint8_t* data, int32_t length,
                         const uint8_t* pcm, int32_t pcmLength) {
    // These checks run before the lock. Stream mode needs a stream ring, and it needs a PCM ring
    // only when separate PCM data is supplied.
    if (!settings) return UMC::UMC_ERR_NULL_PTR;
    if (GetStreamMode()) {
        if (!settings->ppStreamRing) return UMC::UMC_ERR_NULL_PTR;
        if (pcm && !settings->ppPcmRing) return UMC::UMC_ERR_NULL_PTR;
    }
    std::lock_guard lock(m_Mutex);
    // A pipeline still standing (and its threads) goes before the new one is built.
    TearDown();
    m_hNotify = notify;
    m_uMessage = message;
    m_bSeparateAudio.store(pcm != nullptr);
    // The settings are copied, so later changes to the caller's struct do not reach the pipeline
    // until the next Init.
    m_Settings = *settings;
    // Every build starts at normal speed, whatever rate the previous pipeline had.
    m_Rate.store(1.0);

    // Whatever part of the pipeline was built before a failure is removed again by TearDown, so no
    // reader or splitter stays behind.
    const UMC::Status status = BuildPipeline(description, data, length, pcm, pcmLength);
    if (status != UMC::UMC_OK) {
        TearDown();
        return status;
    }
    // A later build (a changed stream) starts from its first data unless told otherwise.
    m_PendingShowFrom = -1.0;
    PostEvent(DECN_INIT_DONE);
    return UMC::UMC_OK;
}

UMC::Status AVSync::BuildPipeline(UMC::StreamDescription* description, const uint8_t* data, int32_t length,
                                  const uint8_t* pcm, int32_t pcmLength) {
    // Read once, so every step of this build agrees on the mode.
    const bool stream = GetStreamMode();
    UMC::Status status;
    if (stream) {
        // Written into the stored copy, so the settings kept for the running pipeline name the
        // reader kind actually used.
        m_Settings.ReaderType = kStreamReaderKind;
        status = Rebuild(m_Pipeline.reader, [&](UMC::DataReader** r) {
            return m_pFactories->CreateDataReader(
                m_Settings.ppStreamRing, pcm ? m_Settings.ppPcmRing : nullptr, nullptr, kStreamReaderKind, r);
        });
        // Ring mode is switched on only when a reader really came back.
        if (status == UMC::UMC_OK && m_Pipeline.reader) m_Pipeline.reader->SetRingMode(true);
    } else {
        status = Rebuild(m_Pipeline.reader, [&](UMC::DataReader** r) {
            return m_pFactories->CreateDataReader(nullptr, nullptr, m_Settings.pReaderContext,
                                                  m_Settings.ReaderType, r);
        });
    }
    if (status != UMC::UMC_OK) return status;
    // A factory that reports success without producing an object still fails the build.
    if (!m_Pipeline.reader) return UMC::UMC_ERR_INIT;

    const auto flags = static_cast<uint32_t>(m_Settings.SplitterFlags);
    // The first splitter word is passed as the video PID and the second as the audio PID.
    const auto videoPid = static_cast<uint32_t>(m_Settings.SplitterWords[0]);
    const auto audioPid = static_cast<uint32_t>(m_Settings.SplitterWords[1]);
    status = Rebuild(m_Pipeline.splitter, [&](UMC::Splitter** s) {
        // A nonzero SystemType creates that splitter directly and gives it the initial data and
        // PCM. Zero lets the factory detect the format from the reader alone. In both cases the
        // splitter gets m_StreamChanged to report stream changes.
        if (m_Settings.SystemType != 0)
            return m_pFactories->CreateSplitter(m_Settings.SystemType, m_Pipeline.reader.get(), flags,
                                                description, data, length, pcm, pcmLength, stream, videoPid,
                                                audioPid, s, &m_StreamChanged);
        return m_pFactories->CreateSplitterByDetection(m_Pipeline.reader.get(), flags, description, stream,
                                                       videoPid, audioPid, s, &m_StreamChanged);
    });
    if (status != UMC::UMC_OK) return status;
    if (!m_Pipeline.splitter) return UMC::UMC_ERR_INIT;

    UMC::SplitterInfo* info = nullptr;
    status = m_Pipeline.splitter->GetInfo(&info);
    if (status != UMC::UMC_OK) return status;
    if (!info) return UMC::UMC_ERR_NULL_PTR;
    // FindTracks sets the track flags and info pointers that the rest of this build reads.
    m_Pipeline.FindTracks(*info);

    // Audio is built first because BuildAudio may clear hasAudioTrack for sound it cannot decode;
    // the check below then sees the cleared flag. A video failure ends the build.
    if (m_Pipeline.hasAudioTrack && (status = BuildAudio()) != UMC::UMC_OK) return status;
    if (m_Pipeline.hasVideoTrack && (status = BuildVideo()) != UMC::UMC_OK) return status;
    // A stream in which nothing can be played builds nothing.
    if (!m_Pipeline.hasAudioTrack && !m_Pipeline.hasVideoTrack) return UMC::UMC_ERR_INVALID_STREAM;

    // The event is constructed with false only when StartPaused is exactly 1. Resume and
    // JoinThreads set it, and Step and Pause pulse it.
    m_Pipeline.pauseEvent = std::make_unique<plat::Event>(m_Settings.StartPaused != 1);
    m_Pipeline.syncToAudio = m_Settings.SyncToAudio != 0;
    // An audio-only stream reports a frame rate of 1.0.
    m_Pipeline.frameRate = m_Pipeline.hasVideoTrack ? m_Pipeline.videoInfo->FrameRate : 1.0;
    // A pending show-from time applies only to stream builds; file playback always starts at -1.0.
    m_Pipeline.showFrom = stream ? m_PendingShowFrom : -1.0;
    ClearStat();
    double duration = m_Pipeline.hasVideoTrack ? m_Pipeline.videoInfo->Duration : 0.0;
    // The longer track gives the duration, but an audio duration of -1.0 overrides everything. For
    // example, video 10.0 with audio 12.5 gives 12.5, while video 10.0 with audio -1.0 gives -1.0.
    if (m_Pipeline.hasAudioTrack)
        duration = m_Pipeline.audioInfo->Duration == -1.0
                       ? -1.0
                       : std::max(duration, m_Pipeline.audioInfo->Duration);
    UpdateStat([&](PlayerStat& s) {
        s.Duration = duration;
        s.FrameRate = m_Pipeline.frameRate;
    });
    // Cleared so threads started later do not see the stop left over from the previous pipeline
    // and exit at once.
    m_Flags.stop.store(false);

    // The rate before any speed change; SetPlaybackRate scales from this value and Start gives it
    // to the audio thread.
    if (m_Pipeline.hasAudioTrack) m_Pipeline.baseSampleRate = m_Pipeline.audioInfo->SamplesPerSec;
    // Built whatever tracks the stream has: a stream without sound plays its pictures.
    if (stream) m_bPipelineBuilt.store(true);
    // The starting volume is read from the new render under the volume lock; with no render it is
    // 0.
    UMC::AudioRender* render = m_Pipeline.audioRender.load();
    std::lock_guard volume(m_BlueBackLock);
    m_CurrentVolume = render ? render->GetVolume() : 0.0f;
    return UMC::UMC_OK;
}

UMC::Status AVSync::BuildAudio() {
    // The device chosen by SetAudioDevice takes effect only when a build happens.
    m_Pipeline.audioInfo->SoundDevice = m_pAudioDevice.load();
    // All three parts go to the factory unowned, just as in Rebuild, and each returned pointer is
    // owned again before the status is examined.
    UMC::BaseCodec* codec = m_Pipeline.audioCodec.release();
    UMC::DualThreadedCodec* wrapper = m_Pipeline.audioDecoder.release();
    UMC::MediaBuffer* buffer = m_Pipeline.audioBuffer.release();
    UMC::Status status = m_pFactories->InitAudioPipeline(*m_Pipeline.audioInfo, m_Pipeline.audioRecord,
                                                         &codec, &wrapper, &buffer);
    m_Pipeline.audioCodec.reset(codec);
    m_Pipeline.audioDecoder.reset(wrapper);
    m_Pipeline.audioBuffer.reset(buffer);
    if (status == UMC::UMC_ERR_INVALID_STREAM) {
        // Sound of a kind nothing decodes: the pictures play without it.
        m_Pipeline.DisableTrack(m_Pipeline.audioTrack);
        m_Pipeline.hasAudioTrack = false;
        m_Pipeline.audioInfo = nullptr;
        return UMC::UMC_OK;
    }
    if (status != UMC::UMC_OK) return status;

    // The forced render kind is written into m_Settings, so it stays in the stored settings.
    if (m_Settings.PipelineFlags & kNullClockPipelineFlag) m_Settings.AudioRenderType = kNullAudioRenderKind;
    // The slot is empty while the render is being created and receives the result even on failure,
    // so TearDown can still release it.
    UMC::AudioRender* render = m_Pipeline.audioRender.exchange(nullptr);
    status = m_pFactories->CreateAudioRender(*m_Pipeline.audioInfo, m_Settings.pModuleContext,
                                             m_Settings.AudioRenderType, m_Settings.AudioFileName, &render);
    m_Pipeline.audioRender.store(render);
    if (status != UMC::UMC_OK || !render) {
        // Clients are told the sound output failed before the build returns an error.
        PostEvent(DECN_AUDIO_RENDER_FAILED, 1);
        return status != UMC::UMC_OK ? status : UMC::UMC_ERR_INIT;
    }
    // Kept so EnablePreview can restore this volume after hiding the preview.
    m_VolumeAtStart.store(render->GetVolume());
    return UMC::UMC_OK;
}

UMC::Status AVSync::BuildVideo() {
    // Made anew for each build: the output format may have changed (no decoder uses the old one).
    std::unique_ptr<UMC::BaseCodec> stage(m_pFactories->CreatePostProcessing(m_Settings.OutputColorFormat));
    // The factory's stage is owned here at once; a null result fails the build as an allocation
    // error.
    if (!stage) return UMC::UMC_ERR_ALLOC;
    // The decoder receives the converter, which wraps the new stage with the player's clock; the
    // render is linked to it only at the end of BuildVideo.
    m_Pipeline.converter = std::make_unique<TimedColorConverter>(std::move(stage), m_Clock);
    UMC::Status status = Rebuild(m_Pipeline.videoDecoder, [&](UMC::VideoDecoder** d) {
        return m_pFactories->InitVideoDecoder(
            *m_Pipeline.videoInfo, m_Pipeline.videoRecord, m_Settings.InterpolationMethod,
            m_Settings.DeinterlacingMethod, m_Settings.NumThreads,
            static_cast<uint32_t>(m_Settings.DecoderFlags), m_Pipeline.converter.get(), d);
    });
    // A failed decoder disables the video track in the splitter and fails the whole build.
    if (status == UMC::UMC_OK && !m_Pipeline.videoDecoder) status = UMC::UMC_ERR_INIT;
    if (status != UMC::UMC_OK) {
        m_Pipeline.DisableTrack(m_Pipeline.videoTrack);
        return status;
    }
    UMC::VideoDecoderParams decoded;
    // Decoder values fill only the fields the stream left at zero. A stream width of 0 with a
    // decoder width of 1920 gives 1920, but a stream width of 1280 stays 1280.
    if (m_Pipeline.videoDecoder->GetInfo(&decoded) == UMC::UMC_OK) {
        if (m_Pipeline.videoInfo->FrameRate == 0.0)
            m_Pipeline.videoInfo->FrameRate = decoded.m_info.FrameRate;
        if (m_Pipeline.videoInfo->Width == 0) m_Pipeline.videoInfo->Width = decoded.m_info.Width;
        if (m_Pipeline.videoInfo->Height == 0) m_Pipeline.videoInfo->Height = decoded.m_info.Height;
    }
    // The video thread reads the picture size through these members, which are passed to
    // VideoDecodeLoop in Start.
    m_PictureWidth.store(m_Pipeline.videoInfo->Width);
    m_PictureHeight.store(m_Pipeline.videoInfo->Height);

    // The render is sized to the picture size settled just above and placed by the display
    // rectangle from the settings.
    status = Rebuild(m_Pipeline.videoRender, [&](UMC::VideoRender** r) {
        return m_pFactories->InitVideoRender(
            m_Settings.pModuleContext, static_cast<UMC::ColorFormat>(m_Settings.OutputColorFormat),
            static_cast<uint32_t>(m_Settings.RenderFlags), m_Settings.VideoRenderType,
            m_Settings.VideoFileName, m_Pipeline.videoInfo->Width, m_Pipeline.videoInfo->Height,
            RenderRectOf(m_Settings.DisplayRect), r);
    });
    if (status == UMC::UMC_OK && !m_Pipeline.videoRender) status = UMC::UMC_ERR_INIT;
    if (status != UMC::UMC_OK) {
        m_Pipeline.DisableTrack(m_Pipeline.videoTrack);
        return status;
    }
    // The converter is linked only after the render exists, so it is never linked to a missing
    // render.
    m_Pipeline.converter->DeferTo(m_Pipeline.videoRender.get());
    return UMC::UMC_OK;
}

UMC::Status AVSync::SetImageBitsCallback(ImageBitsCallBackFunc callback) {
    // Stored without the player lock; Start reads it when it sets up the video thread.
    m_pfnImageBits.store(callback);
    return UMC::UMC_OK;
}

UMC::Status AVSync::SetSeparateAudio(bool separate) {
    // Init overwrites this from whether PCM was given.
    m_bSeparateAudio.store(separate);
    return UMC::UMC_OK;
}

UMC::Status AVSync::SetAudioDevice(const GUID* device) {
    // Read by BuildAudio, so a new device takes effect only at the next Init.
    m_pAudioDevice.store(device);
    return UMC::UMC_OK;
}

UMC::Status AVSync::Start(int syncPriority, int audioPriority, int videoPriority) {
    std::lock_guard lock(m_Mutex);
    // Threads with no pipeline would have nothing to read.
    if (!m_Pipeline.splitter) return UMC::UMC_ERR_NOT_INITIALIZED;
    // Ends threads left from an earlier Start, so their slots are free before new threads are put
    // in them.
    JoinThreads(false);
    m_Flags.stop.store(false);
    // Every handshake flag goes back to its initial state, so the new threads do not act on the
    // previous run's readiness or end signals.
    m_Flags.news.reset();
    m_Flags.audioReady.store(false);
    m_Flags.videoReady.store(false);
    m_Flags.audioDone.store(false);
    m_Flags.videoDone.store(false);
    m_Flags.videoEnded.store(false);
    ClearStat();
    UpdateStat([&](PlayerStat& s) { s.FrameRate = m_Pipeline.frameRate; });
    // The sound's format as the stream gives it, the audio thread's copy; the pieces it hands the
    // render carry it.
    UMC::AudioStreamInfo audioFormat;
    // The thread gets the base rate, while m_nPlayedRate carries the current one. For example, a
    // base of 48000 at rate 1.5 with the rate-scaled render kind gives 72000 in audioInfo, 72000
    // in m_nPlayedRate and 48000 in audioFormat.
    if (m_Pipeline.audioInfo) {
        audioFormat = *m_Pipeline.audioInfo;
        audioFormat.SamplesPerSec = m_Pipeline.baseSampleRate;
        m_nPlayedRate.store(m_Pipeline.audioInfo->SamplesPerSec);
    }

    // Each thread body captures its own copy of the context and the settings.
    const player::ThreadContext context = ThreadContextOf();
    const player::VideoDecodeLoop::Settings video{m_bStreamMode, m_pfnImageBits, m_PictureWidth,
                                                  m_PictureHeight, m_StreamChanged};
    const player::SyncRenderLoop::Settings sync{*m_pFactories, m_bSeparateAudio, m_bVSMode};
    struct ThreadPlan {
        bool wanted;
        std::unique_ptr<plat::WorkerThread>& slot;
        const char* name;
        plat::WorkerThread::Body body;
        int priority;
    };
    // Threads start in the order video, audio, sync. The video thread also runs in stream mode
    // with no video track, and the sync thread runs only when a video render exists.
    const ThreadPlan plans[] = {
        {m_Pipeline.hasVideoTrack || GetStreamMode(), m_pVideoThread, "player-video",
         [=](plat::WorkerThread& self) { player::VideoDecodeLoop(context, video).Run(self); }, videoPriority},
        {m_Pipeline.hasAudioTrack, m_pAudioThread, "player-audio",
         [=, this](plat::WorkerThread& self) {
             // The audio loop refers to members of this object, so its thread must be joined
             // before the object goes away; the destructor's TearDown does that.
             player::AudioPlayLoop(context, audioFormat, m_nPlayedRate, m_LevelPeaks).Run(self);
         },
         audioPriority},
        {m_Pipeline.videoRender != nullptr, m_pSyncThread, "player-sync",
         [=](plat::WorkerThread& self) { player::SyncRenderLoop(context, sync).Run(self); }, syncPriority},
    };
    for (const ThreadPlan& plan : plans) {
        if (!plan.wanted) continue;
        plan.slot = std::make_unique<plat::WorkerThread>(plan.name, plan.body, PriorityOf(plan.priority));
        // If a thread fails to start, Stop joins the threads already started, tears down the
        // pipeline and posts DECN_STOPPED before Start reports failure.
        if (!plan.slot->start()) {
            plan.slot.reset();
            Stop();
            return UMC::UMC_ERR_FAILED;
        }
    }
    // The surface is shown only after every wanted thread has started.
    if (m_Pipeline.videoRender) m_Pipeline.videoRender->ShowSurface();
    return UMC::UMC_OK;
}

void AVSync::JoinThreads(bool blueBack) {
    // The pause event is opened after the stop request, so a paused thread wakes up and sees the
    // stop.
    m_Flags.RequestStop();
    if (m_Pipeline.pauseEvent) m_Pipeline.pauseEvent->set();
    // A paused render would keep the audio thread waiting for room.
    if (UMC::AudioRender* render = m_Pipeline.audioRender.load(); render && m_pAudioThread)
        render->Pause(false);
    auto join = [](std::unique_ptr<plat::WorkerThread>& thread) {
        if (!thread) return;
        // A thread that misses the time bound is logged, and its slot is released all the same.
        if (!thread->stop(kThreadStopBound))
            plat::log(plat::LogLevel::Error, "player", "%s did not end in time", thread->name().c_str());
        thread.reset();
    };
    // The video thread is joined first. Blue back is switched on, when asked for, before the audio
    // and sync threads are joined.
    join(m_pVideoThread);
    if (blueBack) SetBlueBack(true);
    join(m_pAudioThread);
    join(m_pSyncThread);
}

void AVSync::TearDown(bool blueBack) {
    // The joiner is passed in, and the pipeline calls it during its own teardown.
    m_Pipeline.TearDown(m_Settings.SystemType, [&] { JoinThreads(blueBack); });
    // The pause, built and change state is reset, so the next build starts from scratch.
    m_Flags.paused.store(false);
    m_bPipelineBuilt.store(false);
    m_StreamChanged.Clear();
    m_LevelPeaks.Clear();
}

UMC::Status AVSync::Stop(bool blueBack) {
    {
        std::lock_guard lock(m_Mutex);
        // The preview stays black and silent until data comes again.
        TearDown(blueBack);
    }
    // Posted after the lock is released, so the message is not sent while the player is locked.
    PostEvent(DECN_STOPPED);
    return UMC::UMC_OK;
}

UMC::Status AVSync::GetStat(PlayerStat* out) {
    if (!out) return UMC::UMC_ERR_NULL_PTR;
    *out = m_Stat.Get();
    return UMC::UMC_OK;
}

void AVSync::PutLevel(uint16_t left, uint16_t right, uint8_t updated) {
    // Called without the player lock; m_Stat serialises its own updates.
    m_Stat.Update([&](PlayerStat& s) {
        s.LeftPeak = left;
        s.RightPeak = right;
        s.LevelUpdated = updated;
    });
}

UMC::Status AVSync::Step() {
    std::lock_guard lock(m_Mutex);
    if (!m_Pipeline.pauseEvent) return UMC::UMC_ERR_NOT_INITIALIZED;
    // Fails when no pipeline has been built.
    m_Pipeline.pauseEvent->pulse();
    return UMC::UMC_OK;
}

UMC::Status AVSync::Pause() {
    std::lock_guard lock(m_Mutex);
    UMC::AudioRender* render = m_Pipeline.audioRender.load();
    // Nothing to hold without a pipeline.
    if (!m_Pipeline.pauseEvent && !render) return UMC::UMC_ERR_NOT_INITIALIZED;
    // The flag is set before either form of pausing. While the audio thread runs, pausing the
    // render holds playback and its status is returned without pulsing the event.
    m_Flags.paused.store(true);
    if (m_pAudioThread && m_pAudioThread->running() && render) return render->Pause(true);
    if (m_Pipeline.pauseEvent) m_Pipeline.pauseEvent->pulse();
    return UMC::UMC_OK;
}

UMC::Status AVSync::Resume() {
    std::lock_guard lock(m_Mutex);
    if (UMC::AudioRender* render = m_Pipeline.audioRender.load()) {
        // The render is resumed first. If that fails, the call returns early and the paused flag
        // stays set.
        const UMC::Status status = render->Pause(false);
        if (status != UMC::UMC_OK) return status;
    }
    m_Flags.paused.store(false);
    if (m_Pipeline.pauseEvent) m_Pipeline.pauseEvent->set();
    return UMC::UMC_OK;
}

bool AVSync::IsPlaying() {
    std::lock_guard lock(m_Mutex);
    // True while any of the three threads reports running.
    for (const auto* thread : {&m_pVideoThread, &m_pAudioThread, &m_pSyncThread})
        if (*thread && (*thread)->running()) return true;
    return false;
}

// Reads the flag without the lock; BuildPipeline and Start clear it.
bool AVSync::IsStopped() { return m_Flags.stop.load(); }

int AVSync::SetBlueBack(bool on) {
    std::lock_guard lock(m_BlueBackLock);
    // Returns 1 only when the state changed. It returns 0 for a repeated request, when there are
    // no renders, or when a render refuses; in each of these cases m_bBlueBack is unchanged.
    if (m_bBlueBack.load() == on) return 0;
    UMC::AudioRender* render = m_Pipeline.audioRender.load();
    // Without a render there is nothing to switch; with renders, every one must have taken it.
    if (!m_Pipeline.videoRender && !render) return 0;
    bool taken = true;
    if (m_Pipeline.videoRender && m_Pipeline.videoRender->SetBlueBack(on) != UMC::UMC_OK) taken = false;
    if (render && render->SetBlueBack(on) != UMC::UMC_OK) taken = false;
    if (!taken) return 0;
    m_bBlueBack.store(on);
    // Silence under blue back; afterwards the volume chosen last, even one chosen meanwhile.
    if (render) render->SetVolume(on ? 0.0f : m_CurrentVolume);
    return 1;
}

float AVSync::GetAudioVolume() {
    // Shares m_BlueBackLock with SetBlueBack, so a volume change cannot slip between the blue-back
    // switch and the muting.
    std::lock_guard lock(m_BlueBackLock);
    return m_CurrentVolume;
}

void AVSync::SetAudioVolume(float volume) {
    std::lock_guard lock(m_BlueBackLock);
    // Recorded even under blue back, and applied when blue back ends.
    m_CurrentVolume = volume;
    UMC::AudioRender* render = m_Pipeline.audioRender.load();
    if (render && !m_bBlueBack.load()) render->SetVolume(volume);
}

UMC::Status AVSync::SetPlaybackRate(double rate, PlayerSettings* settings) {
    std::lock_guard lock(m_Mutex);
    m_Rate.store(rate);
    if (m_Pipeline.audioInfo && m_Settings.AudioRenderType == kDirectSoundRenderKind) {
        // Rounds to the nearest rate: 48000 at 0.75 gives 36000, and 44100 at 0.9 gives 39690.
        m_Pipeline.audioInfo->SamplesPerSec = static_cast<int32_t>(m_Pipeline.baseSampleRate * rate + 0.5);
        m_nPlayedRate.store(m_Pipeline.audioInfo->SamplesPerSec);
    }
    // A splitter that rejects the rate is ignored here.
    if (m_Pipeline.splitter) (void)m_Pipeline.splitter->UpdateRate(rate);
    UMC::AudioRender* render = m_Pipeline.audioRender.load();
    if (render && m_Pipeline.audioInfo) {
        UMC::AudioRenderParams params;
        params.info = *m_Pipeline.audioInfo;
        // The caller's module context is used when settings are given, otherwise the one stored at
        // Init.
        params.pModuleContext = settings ? settings->pModuleContext : m_Settings.pModuleContext;
        params.dPlaySpeed = rate;
        // The render is resumed only if it accepted the new parameters; otherwise it keeps its
        // state and the call still returns success.
        if (render->SetParams(&params, 0) == UMC::UMC_OK) render->Pause(false);
    }
    return UMC::UMC_OK;
}

UMC::Status AVSync::PushData(const uint8_t* data, int32_t length) {
    std::lock_guard lock(m_Mutex);
    // With no reader the data is dropped and the call still succeeds.
    return m_Pipeline.reader ? m_Pipeline.reader->PutData(data, length) : UMC::UMC_OK;
}

UMC::Status AVSync::PushDataWithPcm(const uint8_t* data, int32_t length, const uint8_t* pcm,
                                    int32_t pcmLength) {
    std::lock_guard lock(m_Mutex);
    return m_Pipeline.reader ? m_Pipeline.reader->PutBoth(data, length, pcm, pcmLength) : UMC::UMC_OK;
}

bool AVSync::ChangePlaybackRate(double rate, PlayerSettings* settings,
                                const std::function<bool(double current)>& allow) {
    std::lock_guard lock(m_Mutex);
    // The callback sees the current rate; returning false leaves everything unchanged.
    if (allow && !allow(m_Rate.load())) return false;
    SetPlaybackRate(rate, settings);
    return true;
}

void AVSync::SetLiveShowFrom(double seconds) {
    std::lock_guard lock(m_Mutex);
    // Used at the next stream build. A successful Init sets it back to -1.0.
    m_PendingShowFrom = seconds;
}

double AVSync::GetLiveShowFrom() const {
    std::lock_guard lock(m_Mutex);
    return m_PendingShowFrom;
}

int32_t AVSync::GetSystemType() const {
    std::lock_guard lock(m_Mutex);
    return m_Settings.SystemType;
}

bool AVSync::WhileSettled(const std::function<void()>& round) {
    // Runs the round only if the lock is free right now; otherwise it returns false without
    // waiting.
    std::unique_lock lock(m_Mutex, std::try_to_lock);
    if (!lock.owns_lock()) return false;
    round();
    return true;
}

bool AVSync::HasReader() {
    std::lock_guard lock(m_Mutex);
    return m_Pipeline.reader != nullptr;
}

uint64_t AVSync::GetReaderSize() {
    std::lock_guard lock(m_Mutex);
    // Size of the primary channel; 0 without a reader.
    return m_Pipeline.reader ? m_Pipeline.reader->GetSize(UMC::PRIMARY_CHANNEL) : 0;
}

void AVSync::SetInvalidBreak(bool on, bool splitterToo) {
    std::lock_guard lock(m_Mutex);
    if (m_Pipeline.reader) m_Pipeline.reader->SetInvalidBreak(on);
    // The splitter gets the setting as 1 or 0, and only when splitterToo is true.
    if (splitterToo && m_Pipeline.splitter) m_Pipeline.splitter->SetInvalidBreak(on ? 1 : 0);
}

void AVSync::TickSplitter() {
    std::lock_guard lock(m_Mutex);
    // The tick's status is discarded.
    if (m_Pipeline.splitter) (void)m_Pipeline.splitter->Tick(0);
}

float AVSync::GetRenderVolume() {
    std::lock_guard lock(m_Mutex);
    // Gives 0 when HasAudioRender is false, otherwise the recorded volume.
    return HasAudioRender() ? GetAudioVolume() : 0.0f;
}

void AVSync::SetRenderVolume(float volume) {
    std::lock_guard lock(m_Mutex);
    if (HasAudioRender()) SetAudioVolume(volume);
}

void AVSync::SetFullWindowDraw(bool full) {
    std::lock_guard lock(m_Mutex);
    // Does nothing without a video render; ResizeDisplay and ScreenShot below behave the same way,
    // except that ScreenShot reports not initialised.
    if (m_Pipeline.videoRender) m_Pipeline.videoRender->SetFullWindowDraw(full);
}

void AVSync::ResizeDisplay(const PlayerRect& display, const PlayerRect& range) {
    std::lock_guard lock(m_Mutex);
    if (m_Pipeline.videoRender)
        m_Pipeline.videoRender->ResizeDisplay(RenderRectOf(display), RenderRectOf(range));
}

UMC::Status AVSync::ScreenShot(const char16_t* path) {
    std::lock_guard lock(m_Mutex);
    return m_Pipeline.videoRender ? m_Pipeline.videoRender->ScreenShot(path) : UMC::UMC_ERR_NOT_INITIALIZED;
}

void AVSync::EnablePreview(bool enabled) {
    std::lock_guard lock(m_Mutex);
    UMC::VideoRender* render = m_Pipeline.videoRender.get();
    // Asking for the state the surface already has does nothing.
    if (!render || render->IsSurfaceShown() == enabled) return;
    if (enabled) {
        // Hiding stores the current volume in m_VolumeAtStart and mutes; showing restores it. For
        // example, 0.8 is stored and set to 0, then set back to 0.8.
        if (HasAudioRender()) SetAudioVolume(m_VolumeAtStart.load());
        render->ShowSurface();
    } else {
        if (HasAudioRender()) {
            m_VolumeAtStart.store(GetAudioVolume());
            SetAudioVolume(0.0f);
        }
        render->HideSurface();
    }
}
