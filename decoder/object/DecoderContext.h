// The decoder object: the one object behind the decoder library's exports. It owns the player,
// its settings block, the two input rings and the monitor thread, and keeps the state behind the
// getters. Each export's body is one method here; the caller holds ApiLock() around it.
//
// Lock order: the API lock, then the player's own locks (which each player call takes itself),
// then a ring's own lock. The monitor thread (MonitorRound) reaches the pipeline only inside the
// player's WhileSettled, so a build or teardown is skipped over, never raced; it rebuilds a live stream or a
// played file that changed only while it holds the API lock by try-lock, so an export is never waited for.
// The level-meter callback runs on the monitor thread with no lock held.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "AVSync.h"
#include "BacklogFloor.h"
#include "Callbacks.h"
#include "Clock.h"
#include "DecoderPlayer.h"
#include "DeviceRecord.h"
#include "Guid.h"
#include "ModuleContext.h"
#include "MonitorThread.h"
#include "PlayerSettings.h"
#include "StreamDescription.h"
#include "StreamReader.h"
#include "WindowHandle.h"

namespace decoder {

// The monitor thread's copy of the player's statistics (monitor thread only).
struct StatisticsSnapshot {
    int32_t Width = 0;
    int32_t Height = 0;
    int64_t PrimarySize = 0;  // the reader's size of the stream channel
    PlayerStat Stat;
};

class DecoderContext {
public:
    static constexpr uint32_t kStreamRingSize = 30'801'920;
    static constexpr uint32_t kPcmRingSize = 1'764'000;
    static constexpr int32_t kSpeedChangeSeconds = 10;
    // The longest a changed live stream or file plays out what came before the change.
    static constexpr uint32_t kChangePlayOutMs = 3000;

    // Tests that drive MonitorRound themselves pass runMonitor false.
    explicit DecoderContext(std::unique_ptr<DecoderPlayer> player = std::make_unique<AVSync>(),
                            const plat::Clock& clock = plat::systemClock(), bool runMonitor = true);
    ~DecoderContext();
    DecoderContext(const DecoderContext&) = delete;
    DecoderContext& operator=(const DecoderContext&) = delete;

    std::recursive_mutex& ApiLock() { return m_Lock; }

    int Create(WindowHandle notify, WindowHandle preview, uint32_t message, const GUID* soundDevice,
               int separateAudio, int audioRenderKind);
    int Destroy();
    int SetLevelMeterCallBackFunc(LevelMeterCallBackFunc callback);
    int SetImageBitsCallBackFunc(ImageBitsCallBackFunc callback);
    int PlayFile(const char16_t* path);
    int SetStreamType(int decoderStreamType, const StreamFormatRecord* format);
    int SetStream(const uint8_t* data, int length, const uint8_t* pcm, int pcmLength);
    int PlayStream();
    int GetStreamingInit();
    int Stop();
    int Pause();
    int Reset(int stopFirst);
    int SetPreviewWnd(WindowHandle preview);
    int SetChangeMessage(uint32_t message);
    int SetPreviewSize(int left, int top, int right, int bottom);
    double GetUserOffsetAudioDelay();
    int SetUserOffsetAudioDelay(double seconds);
    double GetAudioDelay();
    int IsCreated() const { return m_bCreated; }
    int IsPlaying();
    int SetPreviewEnabled(int enabled);
    int GetAudioMute() const { return m_bMute; }
    int SetAudioMute(int mute, int delayChunks);
    int SetAudioVolume(float volume);
    int ScreenShot(const char16_t* path);
    int GetBlueBack();
    int SetBlueBack(int on);
    int SetVSMode(int mode);
    int SetInvalidBreak(int on);
    // The file-writer renders for the next pipeline builds: pictures to videoPath, sound to
    // audioPath; an empty or null path gives the preview or sound render back. 0 for a path
    // longer than the settings hold.
    int SetFileWriters(const char16_t* videoPath, const char16_t* audioPath);

    // The checked play-speed change (DecoderSetPlaySpeed and the monitor thread): 1 applied, 0 refused.
    int ApplyPlaySpeed(double speed);
    // One round of the monitor thread (also driven directly by tests).
    void MonitorRound();
    // Called once on the monitor thread before its first round: no speed change for 10 s.
    void MonitorStarted();

    const PlayerSettings& Settings() const { return m_Settings; }
    const UMC::StreamDescription& StreamDesc() const { return m_StreamDesc; }
    const StatisticsSnapshot& Snapshot() const { return m_Snapshot; }
    UMC::StreamRingBuffer* StreamRing() const { return m_pStreamRing.load(); }
    UMC::StreamRingBuffer* PcmRing() const { return m_pPcmRing.load(); }
    DecoderPlayer& Player() { return *m_Player; }

private:
    void StopPlayer(bool blueBack = true);
    // A playing live stream or file whose program or picture size changed: the player stops and is
    // built and started again for what the stream now carries, from where that begins (or, with no
    // such bytes of a live stream at hand, by the next pushed chunk). Nothing when no change was
    // found. The caller holds the API lock.
    void RestartChangedStream();
    // Whether what the player took in before a change has been shown and heard (or the time for
    // that is over; for a file, the time without progress): until then the old pipeline plays on.
    bool ChangePlayedOut();
    // Builds and starts the player on the file from `start` (a byte offset) on; PlayFile's result.
    int StartFile(std::u16string path, uint64_t start);
    // Builds the player from a first chunk (starting it when a restart waits); SetStream's result.
    int BuildPlayer(const uint8_t* data, int length, const uint8_t* pcm, int pcmLength);
    void ResetRenderDefaults();
    void ApplyDeferredMute();
    int UpdateStatistics();
    // A built live pipeline's play speed, from what waits in the ring and the splitter (monitor
    // thread, inside the player's WhileSettled).
    void AdaptPlaySpeed();
    void FreeRings();
    bool StreamArgumentsFit(const uint8_t* data, int length, const uint8_t* pcm, int pcmLength) const;

    std::recursive_mutex m_Lock;  // the API lock
    const plat::Clock& m_Clock;
    const bool m_bRunMonitor;
    std::atomic<LevelMeterCallBackFunc> m_pfnLevelMeter{nullptr};  // read by the monitor thread
    std::unique_ptr<MonitorThread> m_pMonitorThread;
    WindowHandle m_hNotifyWnd = nullptr;
    WindowHandle m_hPreviewWnd = nullptr;
    uint32_t m_uEventMsg = 0;
    GUID m_AudioDevice = GUID_NULL;
    int32_t m_nAudioRenderType = 0;
    std::unique_ptr<DecoderPlayer> m_Player;
    PlayerSettings m_Settings;
    UMC::WindowContext m_WindowContext;
    int32_t m_nMuteCountdown = -1;
    int32_t m_nMuteDelay = -1;
    int32_t m_bMute = 0;
    int32_t m_bPaused = 0;
    int32_t m_bStartWhenBuilt = 0;  // API lock: the next build starts playing (a changed stream)
    // How far the old pipeline of a changed file has played: while it moves on, it plays out.
    struct PlayOutProgress {
        uint32_t decodedPictures = 0;
        uint32_t renderedPictures = 0;
        double decodedSoundSeconds = 0.0;
        bool operator==(const PlayOutProgress&) const = default;
    };
    // API lock: when a change to play out was first seen (for a file: when its player last moved on)
    std::optional<uint32_t> m_ChangeSeenMs;
    PlayOutProgress m_ChangeProgress;  // API lock
    std::u16string m_FilePath;         // API lock: the file played, empty when none
    uint64_t m_uFileStart = 0;         // API lock: where in it the pipeline's reader starts
    StatisticsSnapshot m_Snapshot;     // monitor thread only
    uint32_t m_uAdaptRounds = 0;       // monitor thread only: rounds that adapted the speed
    BacklogFloor m_BacklogFloor;       // monitor thread only
    int32_t m_nColorFormat = 0;
    int32_t m_bSeparateAudio = 0;
    int32_t m_bCreated = 0;
    std::atomic<int32_t> m_bPlaying{0};          // read by the monitor thread
    std::atomic<int64_t> m_tLastSpeedChange{0};  // calendar seconds
    UMC::StreamRingSlot m_pStreamRing{nullptr};
    UMC::StreamRingSlot m_pPcmRing{nullptr};
    UMC::StreamDescription m_StreamDesc;
};

}  // namespace decoder
