// The sound objects of the sound render: an output device in the output format (at most two
// channels) and a looping ring that keeps the stream's own channel count, so that ring bytes and
// clock agree; the output mixes the extra channels down.
//
// Threads: every call takes the object's lock; the write offset moves only in CopyData and
// WriteSilence (and back to 0 when the ring is reset or made again).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "AudioBackend.h"
#include "SoundRing.h"
#include "UmcStatus.h"
#include "WindowHandle.h"

namespace UMC {

class DSBuffer {
public:
    static constexpr uint32_t kNoPosition = 0xFFFFFFFFu;
    static constexpr double kLatency = 0.005;         // seconds, a sound card
    static constexpr double kEmulatedLatency = 0.02;  // seconds, no sound card behind the output
    static constexpr int kMaxOutputChannels = 2;

    // A ring position with its count on without wrapping since the ring was made or reset, and the
    // ring's generation: the count tells in which lap a position is played.
    struct Cursor {
        uint32_t position = kNoPosition;
        uint64_t total = 0;
        uint64_t generation = 0;
    };

    explicit DSBuffer(plat::AudioBackend& backend = plat::sdlAudioBackend());
    virtual ~DSBuffer();
    DSBuffer(const DSBuffer&) = delete;
    DSBuffer& operator=(const DSBuffer&) = delete;

    // The device (null: the default; the output always opens the default device).
    // UMC_ERR_FAILED without a window or without a sound device, UMC_ERR_OPEN_FAILED for an output
    // format the device refuses, UMC_ERR_ALLOC when the ring cannot be made.
    Status Init(WindowHandle window, uint32_t size, uint16_t channels, uint32_t rate, uint16_t bytesPerSample,
                const void* device = nullptr);
    Status Close();
    // Stops, zeroes the ring, puts both cursors and the write offset at 0; the next data starts it.
    Status Reset();
    // With a prebuffer the data starts the ring only once it fills half of it (the ring is written
    // from its start while it stands), so the output cannot run past the first piece before the
    // writer's next turn; StartPlaying starts it earlier. Without, the first data starts it.
    void SetPrebuffer(bool prebuffer);
    // Starts a ring that holds data but waits for its prebuffer (unless a pause holds it); nothing
    // else.
    void StartPlaying();
    bool IsStartPending();
    // Same channel count, other rate: plays the ring at that frequency. Otherwise a new zeroed
    // ring (and the output format when that changed), write offset 0.
    virtual Status Reinit(uint16_t channels, uint32_t rate, uint16_t bytesPerSample);

    Status GetPlayPosition(uint32_t* position);
    Status GetWritePosition(uint32_t* position);
    // The play cursor, failing as GetPlayPosition does.
    Status GetPlayCursor(Cursor* cursor);
    // The end of the bytes written last (the write offset), counted in the lap they are played in.
    Status GetWriteEnd(Cursor* cursor);
    // When the output has read past the last bytes written (the data ran out), moves the write
    // offset to where the output reads next: data written there is heard at once, not a lap later.
    // True when it moved.
    bool CatchUpWithOutput();
    Status CopyData(uint32_t length, const uint8_t* source, uint32_t* copied);
    // length 0 means the whole ring.
    Status WriteSilence(uint32_t length);
    // Zeroes `length` bytes from `offset` round the ring; the write offset stays.
    Status ClearRegion(uint32_t offset, uint32_t length);
    Status SetPaused(bool paused);
    // 0..1 linear in hundredths of a decibel (0 -> -10000, 1 -> 0); returns the previous volume.
    float SetVolume(float volume);
    float GetVolume();

    uint32_t GetBufferSize();
    uint32_t GetWriteOffset();
    double GetLatency();
    double GetSecondsPerByte();
    // Counts the rings made and reset, so a writer can tell that its offsets went stale.
    uint64_t GetGeneration();
    bool IsPlayingYet();
    // The output the ring plays on (null while closed): a writer's timer follows its blocks.
    std::shared_ptr<plat::AudioOutput> GetOutput();

private:
    Status MakeRing(uint16_t channels, uint32_t rate, uint16_t bytesPerSample);     // under m_Lock
    void Play();                                                                    // under m_Lock
    Status WriteRegion(uint32_t length, const uint8_t* source, uint32_t* written);  // under m_Lock
    void CloseAll();                                                                // under m_Lock

    plat::AudioBackend& m_Backend;
    std::recursive_mutex m_Lock;
    std::shared_ptr<plat::AudioOutput> m_pOutput;  // the primary buffer's role; guarded by m_Lock
    std::unique_ptr<plat::SoundRing> m_pRing;      // the secondary buffer's role; guarded by m_Lock
    uint32_t m_uiBufferSize = 0;                   // guarded by m_Lock
    uint32_t m_uiWriteOffset = 0;                  // guarded by m_Lock
    uint64_t m_ullWriteTotal = 0;                  // m_uiWriteOffset counted on; guarded by m_Lock
    double m_dSecPerByte = 1.0;                    // guarded by m_Lock
    double m_dLatency = 0.0;                       // guarded by m_Lock
    WindowHandle m_hWnd = nullptr;                 // guarded by m_Lock
    bool m_bNotPlayingYet = false;                 // guarded by m_Lock
    bool m_bHoldsData = false;                     // data copied since the ring stood; guarded by m_Lock
    bool m_bPrebuffer = false;                     // guarded by m_Lock
    bool m_bStartHeld = false;        // paused while waiting for the prebuffer; guarded by m_Lock
    uint32_t m_uiRequestedSize = 0;   // guarded by m_Lock
    uint16_t m_uiChannels = 0;        // guarded by m_Lock
    uint32_t m_uiRate = 0;            // guarded by m_Lock
    uint16_t m_uiBytesPerSample = 0;  // guarded by m_Lock
    uint64_t m_uiGeneration = 0;      // guarded by m_Lock
};

}  // namespace UMC
