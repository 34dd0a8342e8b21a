// A looping sound buffer: a ring of PCM that the output plays round and round while it is started.
// The play cursor is where the sound being heard now starts, the write cursor is where the output
// will read next; bytes from the write cursor round to the play cursor are free to write. Playing
// converts the ring's format to the output's: the ring is read at its playback frequency
// (resampled linearly to the output rate), rings with more channels than the output are mixed
// down, and the volume (hundredths of a decibel, -10000 silent .. 0 unchanged) is applied.
//
// Threads: the output calls mixInto on its device thread; every other call may come from any
// thread. One mutex guards the bytes and the state, so writing never races with playing.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "AudioExport.h"
#include "AudioFormat.h"
#include "AudioSource.h"

namespace plat {

class AudioOutput;

class PLAT_AUDIO_API SoundRing : public AudioSource {
public:
    static constexpr int32_t kVolumeMin = -10000;  // hundredths of a decibel: silent
    static constexpr int32_t kVolumeMax = 0;       // unchanged

    // A zero-filled, stopped ring of `bytes` (a whole number of frames, at least one) in `format`,
    // attached to `output`. Null with InvalidFormat for a format or size it cannot play.
    static std::unique_ptr<SoundRing> create(AudioOutput& output, const AudioFormat& format, uint32_t bytes,
                                             AudioResult* result = nullptr);
    ~SoundRing() override;  // detaches from the output
    SoundRing(const SoundRing&) = delete;
    SoundRing& operator=(const SoundRing&) = delete;

    uint32_t size() const { return static_cast<uint32_t>(m_Bytes.size()); }
    AudioFormat format() const { return m_Format; }

    // Copies up to `bytes` at `offset`, never past the ring's end (null source: zeros). Returns
    // the bytes written; 0 for an offset outside the ring.
    uint32_t write(uint32_t offset, const uint8_t* source, uint32_t bytes);
    void clear();

    void play();
    void stop();
    bool playing() const;

    struct Cursors {
        uint32_t play = 0;
        uint32_t write = 0;
        // The same cursors counted on without wrapping since the ring was made or positioned, so
        // that a lap can be told from the next.
        uint64_t playTotal = 0;
        uint64_t writeTotal = 0;
    };
    Cursors cursors() const;
    // Both cursors to `offset` (rounded down to a frame); the counts start again there.
    void setPosition(uint32_t offset);

    // Sample frames per second read from the ring; starts at the format's rate.
    AudioResult setFrequency(int hz);
    int frequency() const;

    // Clamped to kVolumeMin..kVolumeMax.
    void setVolume(int32_t hundredthsOfDb);
    int32_t volume() const;

    // Device thread: the next `frames` output frames in the output's format.
    void mixInto(uint8_t* out, size_t frames, const AudioFormat& outFormat) override;

private:
    SoundRing(AudioOutput& output, const AudioFormat& format, uint32_t bytes);
    float sampleAt(uint32_t frame, int channel) const;  // under m_Mutex
    // Copies `frames` frames from the read position unchanged and moves it on; under m_Mutex.
    void copyFramesOut(uint8_t* out, size_t frames);
    // 16-bit samples into as many 16-bit channels, at `step` ring frames an output frame and
    // `gain`: the preview's sound while its speed is adjusted. Under m_Mutex.
    void resampleFramesOut(uint8_t* out, size_t frames, float gain, double step);
    // Moves the read position on by `step` frames, the fraction kept in m_Phase; under m_Mutex.
    void advancePhase(double step);

    AudioOutput& m_Output;
    const AudioFormat m_Format;
    const uint32_t m_Frames;
    mutable std::mutex m_Mutex;
    std::vector<uint8_t> m_Bytes;   // guarded by m_Mutex
    bool m_Playing = false;         // guarded by m_Mutex
    uint32_t m_ReadFrame = 0;       // next frame to read; guarded by m_Mutex
    double m_Phase = 0.0;           // fraction of a frame past m_ReadFrame; guarded by m_Mutex
    uint32_t m_PlayFrame = 0;       // start of the block played last; guarded by m_Mutex
    uint64_t m_ReadCount = 0;       // m_ReadFrame without wrapping; guarded by m_Mutex
    uint64_t m_PlayCount = 0;       // m_PlayFrame without wrapping; guarded by m_Mutex
    int m_Frequency;                // guarded by m_Mutex
    int32_t m_Volume = kVolumeMax;  // guarded by m_Mutex
};

// Gain of a volume in hundredths of a decibel (0 at kVolumeMin and below).
PLAT_AUDIO_API double gainOfVolume(int32_t hundredthsOfDb);

}  // namespace plat
