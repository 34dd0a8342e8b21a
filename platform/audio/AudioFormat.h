// The format of interleaved PCM, and the results of the sound-output layer.
#pragma once

#include <cstdint>

namespace plat {

struct AudioFormat {
    int channels = 0;        // interleaved, 1..8
    int rate = 0;            // sample frames per second
    int bytesPerSample = 0;  // 1 (unsigned 8-bit) or 2 (signed 16-bit, native order)

    int frameBytes() const { return channels * bytesPerSample; }
    bool operator==(const AudioFormat&) const = default;
};

constexpr int kMaxAudioChannels = 8;
constexpr int kMinAudioRate = 100;  // the range a playback frequency may take
constexpr int kMaxAudioRate = 200000;

// True for a format the layer can play.
inline bool isPlayable(const AudioFormat& f) {
    return f.channels >= 1 && f.channels <= kMaxAudioChannels && f.rate >= kMinAudioRate &&
           f.rate <= kMaxAudioRate && (f.bytesPerSample == 1 || f.bytesPerSample == 2);
}

enum class AudioResult {
    Ok,
    NoDevice,       // no sound system or no output device could be opened
    InvalidFormat,  // a format or frequency the layer cannot play
    NotOpen,        // the output or ring is closed
    Lost,           // the device went away while open
};

}  // namespace plat
