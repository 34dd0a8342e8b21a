#include "DecoderContext.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ColorFormat.h"
#include "LevelMeterValues.h"
#include "LiveStart.h"
#include "LocalReaderContext.h"
#include "Log.h"
#include "PlaySpeedAdaptation.h"
#include "Utf16.h"

namespace decoder {
namespace {

constexpr int32_t kRgb32 = 11;
constexpr int32_t kSplitterFirstTracks = 3;  // first audio and first video track
constexpr int32_t kDecoderDisplayOrder = 4;  // pictures in display order
constexpr int32_t kInterpolationDefault = 1;
constexpr int32_t kVideoRenderDefault = 1;
constexpr int32_t kVideoRenderFileWriter = 8;
constexpr int32_t kAudioRenderFileWriter = 6;
constexpr double kMinPlaySpeed = 0.5;
constexpr double kMaxPlaySpeed = 2.0;
constexpr int32_t kSystemTypePackedYuv = 0x100000;
constexpr char kLogComponent[] = "decoder";
constexpr uint32_t kBacklogLogRounds = 10;

// DecoderStreamType -> splitter system type.
struct StreamKindRow {
    int kind;
    int32_t systemType;
    bool separateAudio;  // with a format, the sound arrives apart from the pictures
};
constexpr StreamKindRow kStreamKinds[] = {
    {1, kSystemTypeMpeg2Ts, false},
    {2, kSystemTypeDv, false},
    {3, kSystemTypePackedYuv, true},
    {4, kSystemTypeMjpeg, true},
};

const StreamKindRow* FindStreamKind(int kind) {
    for (const StreamKindRow& row : kStreamKinds)
        if (row.kind == kind) return &row;
    return nullptr;
}

}  // namespace

DecoderContext::DecoderContext(std::unique_ptr<DecoderPlayer> player, const plat::Clock& clock,
                               bool runMonitor)
    : m_Clock(clock), m_bRunMonitor(runMonitor), m_Player(std::move(player)) {}

DecoderContext::~DecoderContext() {
    if (m_pMonitorThread) m_pMonitorThread->Stop();
    m_pMonitorThread.reset();
    // The player's threads read the rings; they go first.
    if (!m_Player->IsStopped()) m_Player->Stop(true);
    FreeRings();
}

void DecoderContext::FreeRings() {
    // Null the slot before freeing: the stream reader looks the ring up through it.
    delete m_pPcmRing.exchange(nullptr);
    delete m_pStreamRing.exchange(nullptr);
    m_Settings.ppStreamRing = nullptr;
    m_Settings.ppPcmRing = nullptr;
}

int DecoderContext::Create(WindowHandle notify, WindowHandle preview, uint32_t message,
                           const GUID* soundDevice, int separateAudio, int audioRenderKind) {
    m_hNotifyWnd = notify;
    m_hPreviewWnd = preview;
    m_uEventMsg = message;
    m_AudioDevice = soundDevice ? *soundDevice : GUID_NULL;
    m_nColorFormat = kRgb32;
    m_bPaused = 0;
    m_bSeparateAudio = separateAudio == 1;

    m_nAudioRenderType = (audioRenderKind == 1 || audioRenderKind == 2) ? audioRenderKind : 0;
    // Create's column of the settings is the render defaults plus these.
    m_Settings.AudioFileName[0] = 0;
    m_Settings.VideoFileName[0] = 0;
    m_WindowContext.ForgetFiles();
    ResetRenderDefaults();
    m_Settings.DeinterlacingMethod = 0;
    // The preview window's rectangle is not known here; DecoderSetPreviewSize gives the picture area.

    // A second create must not forget a running player: DecoderPlayStream would start it again.
    if (m_Player->IsStopped()) m_bPlaying.store(0);
    m_Player->SetFullWindowDraw(true);
    m_Player->SetAudioDevice(&m_AudioDevice);

    // A ring that cannot be had stays absent; every push is then refused.
    if (!m_pStreamRing.load()) m_pStreamRing.store(UMC::StreamRingBuffer::Create(kStreamRingSize).release());
    if (!m_pPcmRing.load()) m_pPcmRing.store(UMC::StreamRingBuffer::Create(kPcmRingSize).release());
    m_Settings.ppStreamRing = &m_pStreamRing;
    m_Settings.ppPcmRing = &m_pPcmRing;

    if (!m_pMonitorThread) {
        // The ten seconds without a speed change count from here: a change asked for right after
        // the create must not slip in before the monitor thread has started.
        m_tLastSpeedChange.store(m_Clock.wallSeconds());
    }
    if (m_bRunMonitor && !m_pMonitorThread) {
        m_pMonitorThread = std::make_unique<MonitorThread>(
            m_Clock, [this] { MonitorStarted(); }, [this] { MonitorRound(); });
        if (!m_pMonitorThread->Start()) m_pMonitorThread.reset();
    }
    m_bCreated = 1;
    return 1;
}

int DecoderContext::Destroy() {
    m_bCreated = 0;
    if (m_pMonitorThread) m_pMonitorThread->Stop();
    m_pMonitorThread.reset();
    StopPlayer();
    FreeRings();
    return 1;
}

void DecoderContext::StopPlayer(bool blueBack) {
    if (!m_Player->IsStopped() && m_Player->Stop(blueBack) == UMC::UMC_OK) m_bPaused = 0;
    m_WindowContext.m_bAppendToFiles = false;
    m_bPlaying.store(0);
    m_bStartWhenBuilt = 0;
    m_ChangeSeenMs.reset();
    m_ChangeProgress = {};
    m_FilePath.clear();
}

bool DecoderContext::ChangePlayedOut() {
    const uint32_t now = m_Clock.milliseconds();
    if (!m_ChangeSeenMs) m_ChangeSeenMs = now;
    if (m_Player->PlayedOut()) return true;
    if (!m_Player->GetStreamMode()) {
        // A played file keeps no pace with a source: all it holds before the change is shown and
        // heard, however slowly a loaded machine plays it. The bound counts only the time in which
        // the old pipeline moved on no more (a player stuck, pictures the render cannot show).
        PlayerStat stat;
        if (m_Player->GetStat(&stat) == UMC::UMC_OK) {
            const PlayOutProgress progress{stat.DecodedFrames, stat.RenderedFrames,
                                           stat.AudioDecodedDuration};
            if (progress != m_ChangeProgress) m_ChangeSeenMs = now;
            m_ChangeProgress = progress;
        }
    }
    return now - *m_ChangeSeenMs >= kChangePlayOutMs;
}

void DecoderContext::RestartChangedStream() {
    if (!m_Player->StreamChanged() || m_bPaused) return;
    const uint64_t newDataStart = m_Player->StreamChangeStart();
    if (!m_Player->GetStreamMode()) {
        // A played file goes on from where the new structure begins, as a file of its own, once the
        // old one played out. The demuxer always knows that place; a change it did not find is
        // left alone, and so is one that begins where this pipeline began, which would only start
        // it again.
        if (m_FilePath.empty() || newDataStart == UMC::StructureChange::kUnknownStart || newDataStart == 0 ||
            !ChangePlayedOut())
            return;
        std::u16string path = std::move(m_FilePath);
        const uint64_t start = m_uFileStart + newDataStart;
        StopPlayer(false);
        // The same file plays on: what the file writers wrote of it stays.
        m_WindowContext.m_bAppendToFiles = true;
        (void)StartFile(std::move(path), start);
        return;
    }
    if (!m_bPlaying.load()) return;
    // The demuxer that found where the change begins stopped there: what the pipeline took in
    // before it (a preview that lags holds the old structure's last second or two) is shown and
    // heard to its end first, for a bounded time. Pictures of a size the render cannot show are
    // not waited for.
    if (newDataStart != UMC::StructureChange::kUnknownStart && !ChangePlayedOut()) return;
    // No blue back: a change is no stop, the preview keeps its last picture until the first new one.
    StopPlayer(false);
    m_bStartWhenBuilt = 1;
    // The same stream goes on: what the file writers wrote of it stays.
    m_WindowContext.m_bAppendToFiles = true;
    // The new pipeline starts where the new structure's data begins: the bytes the old one read
    // past it (however far its demuxing ran ahead of the pictures shown) are still in the ring
    // and become unread again. Where that is not known, it starts from what was left unread.
    // Taken out of the ring whole, the bytes go back in by the build, so nothing is lost or
    // reordered. With nothing unread (or sound of its own, which a transport stream never has)
    // the next pushed chunk builds.
    UMC::StreamRingBuffer* ring = m_pStreamRing.load();
    if (!ring || m_bSeparateAudio) return;
    if (newDataStart != UMC::StructureChange::kUnknownStart) (void)ring->Rewind(newDataStart);
    std::vector<uint8_t> unread(ring->GetAvailable());
    uint32_t length = static_cast<uint32_t>(unread.size());
    if (length == 0 || !ring->ReadWhole(unread.data(), &length) || length == 0) return;
    (void)BuildPlayer(unread.data(), static_cast<int>(length), nullptr, 0);
}

int DecoderContext::SetLevelMeterCallBackFunc(LevelMeterCallBackFunc callback) {
    m_pfnLevelMeter.store(callback);
    return 1;
}

int DecoderContext::SetImageBitsCallBackFunc(ImageBitsCallBackFunc callback) {
    m_Player->SetImageBitsCallback(callback);
    return 0;
}

int DecoderContext::PlayFile(const char16_t* path) {
    if (!path) return 0;
    // A path longer than the reader context holds is refused rather than cut to another file's name.
    const size_t length = std::char_traits<char16_t>::length(path);
    if (length == 0) return 0;
    if (length >= UMC::LocalReaderContext::kPathCapacity) {
        plat::log(plat::LogLevel::Error, kLogComponent,
                  "the path is too long: %zu characters, at most %zu are played", length,
                  UMC::LocalReaderContext::kPathCapacity - 1);
        return 0;
    }

    StopPlayer();
    return StartFile(std::u16string(path, length), 0);
}

int DecoderContext::StartFile(std::u16string path, uint64_t start) {
    UMC::LocalReaderContext context;
    std::copy_n(path.c_str(), path.size() + 1, context.m_szFileName);
    context.m_uStart = start;
    m_Settings.pReaderContext = &context;
    m_Player->SetStreamMode(false);
    const UMC::Status built =
        m_Player->Init(m_hNotifyWnd, m_uEventMsg, &m_Settings, nullptr, nullptr, 0, nullptr, 0);
    m_Settings.pReaderContext = nullptr;
    if (built != UMC::UMC_OK) return 0;
    if (m_Player->Start(2, 1, 0) != UMC::UMC_OK) return 0;
    m_bPaused = 0;
    m_FilePath = std::move(path);
    m_uFileStart = start;
    return 1;
}

int DecoderContext::SetStreamType(int decoderStreamType, const StreamFormatRecord* format) {
    m_Player->SetStreamMode(true);
    const StreamKindRow* kind = FindStreamKind(decoderStreamType);
    if (kind && m_Settings.SystemType == kind->systemType) return 0;
    StopPlayer();
    if (format) {
        m_StreamDesc.Valid = 1;
        m_StreamDesc.Width = static_cast<int16_t>(format->Width);
        m_StreamDesc.Height = static_cast<int16_t>(format->Height);
        m_StreamDesc.SamplesPerSec = format->SamplesPerSec;
        m_StreamDesc.BitsPerSample = format->BitsPerSample;
        m_StreamDesc.Channels = 2;  // the record's channel count is not read
        m_StreamDesc.FrameRate = format->FrameRate;
        m_bSeparateAudio = kind && kind->separateAudio;
    } else {
        m_StreamDesc.Valid = 0;
        m_bSeparateAudio = 0;
    }
    m_Player->SetSeparateAudio(m_bSeparateAudio == 1);
    m_Settings.SystemType = kind ? kind->systemType : 0;
    if (kind && kind->systemType == kSystemTypeMjpeg && !format) return 0;
    return 1;
}

bool DecoderContext::StreamArgumentsFit(const uint8_t* data, int length, const uint8_t* pcm,
                                        int pcmLength) const {
    const UMC::StreamRingBuffer* ring = m_pStreamRing.load();
    if (!data || length <= 0 || !ring || static_cast<uint32_t>(length) > ring->GetSize()) return false;
    if (!m_bSeparateAudio || pcmLength == 0) return true;
    const UMC::StreamRingBuffer* pcmRing = m_pPcmRing.load();
    return pcm && pcmLength > 0 && pcmRing && static_cast<uint32_t>(pcmLength) <= pcmRing->GetSize();
}

void DecoderContext::ApplyDeferredMute() {
    if (m_nMuteDelay == 0) return;
    if (m_nMuteCountdown > 0) {
        --m_nMuteCountdown;
    } else if (m_nMuteCountdown == 0) {
        m_Player->SetRenderVolume(m_bMute == 1 ? 0.0f : 1.0f);
        m_nMuteCountdown = -1;
    }
}

int DecoderContext::SetStream(const uint8_t* data, int length, const uint8_t* pcm, int pcmLength) {
    // Bytes the rings cannot take whole are refused before anything counts them.
    if (!StreamArgumentsFit(data, length, pcm, pcmLength)) return 0;
    ApplyDeferredMute();
    if (!m_Player->GetStreamMode()) return 0;
    // A change found since the last push is acted on before this chunk goes in, so that it follows
    // the bytes the new pipeline starts from.
    RestartChangedStream();
    const bool twoChannel = m_bSeparateAudio == 1;
    if (m_Player->IsPipelineBuilt()) {
        if (!m_Player->HasReader()) return 0;
        const UMC::Status pushed = twoChannel ? m_Player->PushDataWithPcm(data, length, pcm, pcmLength)
                                              : m_Player->PushData(data, length);
        return pushed == UMC::UMC_OK ? 1 : 0;
    }
    if (twoChannel) return BuildPlayer(data, length, pcm, pcmLength);
    // A fresh start begins at the chunk's newest data; bytes already waiting from a build that
    // wanted more are followed by this chunk whole.
    const bool fresh = m_pStreamRing.load()->GetAvailable() == 0;
    const LiveStart start =
        fresh ? LiveStartOf(m_Settings.SystemType, {data, static_cast<size_t>(length)}) : LiveStart{};
    // Bytes that waited for more keep the time the fresh start chose.
    if (fresh) m_Player->SetLiveShowFrom(start.showFrom);
    return BuildPlayer(data + start.offset, length - static_cast<int>(start.offset), nullptr, 0);
}

int DecoderContext::BuildPlayer(const uint8_t* data, int length, const uint8_t* pcm, int pcmLength) {
    UMC::LocalReaderContext context;
    m_Settings.pReaderContext = &context;
    const UMC::Status built =
        m_Player->Init(m_hNotifyWnd, m_uEventMsg, &m_Settings, m_StreamDesc.Valid ? &m_StreamDesc : nullptr,
                       data, length, pcm, pcmLength);
    m_Settings.pReaderContext = nullptr;
    if (built == UMC::UMC_OK && m_bStartWhenBuilt) (void)PlayStream();
    // Not enough data: the bytes wait in the ring for the next chunk, which tries again.
    return built == UMC::UMC_OK || built == UMC::UMC_ERR_NOT_ENOUGH_DATA ? 1 : 0;
}

int DecoderContext::PlayStream() {
    // Starting threads with no pipeline built has nothing to play: refused.
    if (m_bPlaying.load() || !m_Player->IsPipelineBuilt()) return 0;
    m_bStartWhenBuilt = 0;
    if (m_Player->Start(0, 0, 0) != UMC::UMC_OK) return 0;
    m_bPlaying.store(1);
    m_bPaused = 0;
    return 1;
}

int DecoderContext::GetStreamingInit() { return m_Player->IsPipelineBuilt() ? 1 : 0; }

int DecoderContext::Stop() {
    int result = 0;
    m_bStartWhenBuilt = 0;
    m_ChangeSeenMs.reset();
    m_ChangeProgress = {};
    m_FilePath.clear();
    m_WindowContext.m_bAppendToFiles = false;
    if (!m_Player->IsStopped() && m_Player->Stop(true) == UMC::UMC_OK) {
        m_bPaused = 0;
        result = 1;
    }
    m_bPlaying.store(0);
    return result;
}

int DecoderContext::Pause() {
    if (m_bPaused) {
        if (m_Player->Resume() != UMC::UMC_OK) return 0;
        m_bPaused = 0;
        return 1;
    }
    if (m_Player->Pause() != UMC::UMC_OK) return 0;
    m_bPaused = 1;
    return 1;
}

void DecoderContext::ResetRenderDefaults() {
    m_Settings.OutputColorFormat = m_nColorFormat;
    m_Settings.SplitterFlags = kSplitterFirstTracks;
    m_Settings.DecoderFlags = kDecoderDisplayOrder;
    m_Settings.RenderFlags = 0;
    m_Settings.PipelineFlags = 0;
    m_Settings.ReaderType = 0;
    m_Settings.NumThreads = 0;
    m_Settings.InterpolationMethod = kInterpolationDefault;
    // A file named for a file-writer render keeps that render chosen.
    m_Settings.VideoRenderType = m_Settings.VideoFileName[0] ? kVideoRenderFileWriter : kVideoRenderDefault;
    m_Settings.AudioRenderType = m_Settings.AudioFileName[0] ? kAudioRenderFileWriter : m_nAudioRenderType;
    m_Settings.StartPaused = 0;
    m_Settings.SyncToAudio = 1;
    m_Settings.pModuleContext = &m_WindowContext;
    m_WindowContext.m_hWnd = m_hPreviewWnd;
}

int DecoderContext::Reset(int stopFirst) {
    if (stopFirst == 1) {
        StopPlayer();
        ResetRenderDefaults();
    } else {
        ResetRenderDefaults();
        StopPlayer();
    }
    if (UMC::StreamRingBuffer* ring = m_pStreamRing.load()) ring->Reset();
    if (UMC::StreamRingBuffer* ring = m_pPcmRing.load()) ring->Reset();
    return 1;
}

int DecoderContext::SetPreviewWnd(WindowHandle preview) {
    m_hPreviewWnd = preview;
    m_WindowContext.m_hWnd = preview;
    return 1;
}

int DecoderContext::SetChangeMessage(uint32_t message) {
    m_uEventMsg = message;
    return 1;
}

int DecoderContext::SetPreviewSize(int left, int top, int right, int bottom) {
    m_Settings.DisplayRect = {static_cast<int16_t>(left), static_cast<int16_t>(top),
                              static_cast<int16_t>(right), static_cast<int16_t>(bottom)};
    m_Settings.RangeRect = {0, 0, static_cast<int16_t>(right - left), static_cast<int16_t>(bottom - top)};
    m_Player->ResizeDisplay(m_Settings.DisplayRect, m_Settings.RangeRect);
    return 1;
}

double DecoderContext::GetUserOffsetAudioDelay() { return m_Player->GetUserOffset(); }

int DecoderContext::SetUserOffsetAudioDelay(double seconds) {
    m_Player->SetUserOffset(seconds);
    return 1;
}

double DecoderContext::GetAudioDelay() { return m_Player->GetAudioDelay(); }

int DecoderContext::IsPlaying() { return m_Player->IsPlaying() ? 1 : 0; }

int DecoderContext::SetPreviewEnabled(int enabled) {
    m_Player->EnablePreview(enabled == 1);
    return 1;
}

int DecoderContext::SetAudioMute(int mute, int delayChunks) {
    if (delayChunks != 0) {
        m_nMuteDelay = delayChunks;
        m_nMuteCountdown = delayChunks;
        m_bMute = mute;
        return 0;
    }
    m_Player->SetRenderVolume(mute == 1 ? 0.0f : 1.0f);
    return 0;
}

int DecoderContext::SetAudioVolume(float volume) {
    if (m_bMute == 0) m_Player->SetRenderVolume(volume);
    return 0;
}

int DecoderContext::ScreenShot(const char16_t* path) {
    if (!path || !*path) return 0;
    return m_Player->ScreenShot(path) == UMC::UMC_OK ? 1 : 0;
}

int DecoderContext::GetBlueBack() { return m_Player->GetBlueBack() ? 1 : 0; }

int DecoderContext::SetBlueBack(int on) { return m_Player->SetBlueBack(on == 1); }

int DecoderContext::SetVSMode(int mode) {
    const bool on = mode == 1;
    if (on == m_Player->GetVSMode()) return 0;
    m_Player->SetVSMode(on);
    m_Settings.SyncToAudio = on ? 0 : 1;
    m_Player->RequestPeakFlush();
    return 1;
}

int DecoderContext::SetFileWriters(const char16_t* videoPath, const char16_t* audioPath) {
    const std::u16string_view video = videoPath ? videoPath : u"";
    const std::u16string_view audio = audioPath ? audioPath : u"";
    // A path cut to the settings' length would name another file.
    if (video.size() >= PlayerSettings::kFileNameChars || audio.size() >= PlayerSettings::kFileNameChars)
        return 0;
    plat::copyBounded(m_Settings.VideoFileName, PlayerSettings::kFileNameChars, video);
    plat::copyBounded(m_Settings.AudioFileName, PlayerSettings::kFileNameChars, audio);
    m_Settings.VideoRenderType = video.empty() ? kVideoRenderDefault : kVideoRenderFileWriter;
    m_Settings.AudioRenderType = audio.empty() ? m_nAudioRenderType : kAudioRenderFileWriter;
    m_WindowContext.ForgetFiles();
    return 1;
}

int DecoderContext::SetInvalidBreak(int on) {
    m_Player->SetInvalidBreak(on == 1, player::TakesInvalidBreak(m_Player->GetSystemType()));
    return 1;
}

int DecoderContext::ApplyPlaySpeed(double speed) {
    // Decided under the player's lock: the API's change and the monitor thread's come one after
    // the other.
    const bool changed = m_Player->ChangePlaybackRate(speed, &m_Settings, [&](double current) {
        if (speed < kMinPlaySpeed || speed > kMaxPlaySpeed || speed == current) return false;
        const int64_t now = m_Clock.wallSeconds();
        const int64_t last = m_tLastSpeedChange.load();
        // A clock that went backwards refuses too.
        if (now < last || now - last < kSpeedChangeSeconds) return false;
        m_tLastSpeedChange.store(now);
        return true;
    });
    return changed ? 1 : 0;
}

int DecoderContext::UpdateStatistics() {
    m_Player->GetStat(&m_Snapshot.Stat);
    m_Snapshot.Width = m_Player->GetPictureWidth();
    m_Snapshot.Height = m_Player->GetPictureHeight();
    m_Snapshot.PrimarySize = static_cast<int64_t>(m_Player->GetReaderSize());
    return 1;
}

void DecoderContext::AdaptPlaySpeed() {
    const double speed = m_Player->GetRate();
    // The splitter drains the ring at once: the backlog is what waits in both, and a ring nearly
    // empty says nothing about how far the preview is behind.
    const PlayerStat& stat = m_Snapshot.Stat;
    m_BacklogFloor.Add(stat.BufferedPrimary + stat.QueuedPrimary);
    const std::optional<double> adapted =
        AdaptedPlaySpeed(m_Player->GetSystemType(), speed, m_BacklogFloor.Floor(), stat.BufferedSecondary);
    const bool changed = adapted && *adapted != speed && ApplyPlaySpeed(*adapted) == 1;
    // Each change, and once a second what waits, for whoever measures the preview's lag.
    if (changed || m_uAdaptRounds++ % kBacklogLogRounds == 0)
        plat::log(changed ? plat::LogLevel::Info : plat::LogLevel::Debug, kLogComponent,
                  "play speed %.3f: %llu bytes in the ring, %llu in the splitter (at least "
                  "%llu over the last second), PCM %llu",
                  m_Player->GetRate(), static_cast<unsigned long long>(stat.BufferedPrimary),
                  static_cast<unsigned long long>(stat.QueuedPrimary),
                  static_cast<unsigned long long>(m_BacklogFloor.Floor()),
                  static_cast<unsigned long long>(stat.BufferedSecondary));
}

void DecoderContext::MonitorStarted() { m_tLastSpeedChange.store(m_Clock.wallSeconds()); }

void DecoderContext::MonitorRound() {
    if (m_Player->StreamChanged()) {
        // An API call in progress is not waited for (a stop waits for this thread): the call, when
        // it is a push, restarts the stream itself, else the next round tries again.
        std::unique_lock api(m_Lock, std::try_to_lock);
        if (api.owns_lock()) RestartChangedStream();
    }
    PlayerStat local;
    if (m_Player->GetStat(&local) != UMC::UMC_OK) return;

    const LevelMeterCallBackFunc meter = m_pfnLevelMeter.load();
    LevelMeterValues values;
    bool meterDue = false;
    // A build or teardown in progress: this round leaves the pipeline alone.
    const bool settled = m_Player->WhileSettled([&] {
        UpdateStatistics();
        const bool stopped = m_Player->IsStopped();
        if (m_Player->GetStreamMode() && !stopped) {
            if (!m_Player->IsPipelineBuilt()) {
                m_BacklogFloor.Reset();
                m_Player->TickSplitter();
            } else {
                AdaptPlaySpeed();
            }
        }
        if (!meter || stopped) return;
        values =
            MeterValues(m_Player->GetBlueBack(), m_Player->GetRenderVolume(), m_bPlaying.load() != 0, local);
        meterDue = true;
    });
    if (!settled || !meterDue) return;
    // The program's callback runs with no lock held: it may call the exports.
    meter(&values.left, &values.right, &values.updated);
    m_Player->PutLevel(values.left, values.right, values.updated);
}

}  // namespace decoder
