// The frame assemblers per elementary-stream kind that the demuxer creates for its tracks: video
// kinds by class, audio kinds by the track type (and, for AAC, the LATM hint) in their parameters.
#pragma once

#include "ParsedFrameConstructor.h"

namespace UMC {

// MPEG-1 and MPEG-2 video (one parser serves both).
class Mpeg2FrameConstructor : public ParsedFrameConstructor {
    UMC_CLASS_IDENTITY(Mpeg2FrameConstructor, ParsedFrameConstructor)
public:
    Mpeg2FrameConstructor();
};

class Mpeg4FrameConstructor : public ParsedFrameConstructor {
    UMC_CLASS_IDENTITY(Mpeg4FrameConstructor, ParsedFrameConstructor)
public:
    Mpeg4FrameConstructor();
};

class H261FrameConstructor : public ParsedFrameConstructor {
    UMC_CLASS_IDENTITY(H261FrameConstructor, ParsedFrameConstructor)
public:
    H261FrameConstructor();
};

class H263FrameConstructor : public ParsedFrameConstructor {
    UMC_CLASS_IDENTITY(H263FrameConstructor, ParsedFrameConstructor)
public:
    H263FrameConstructor();
};

class H264FrameConstructor : public ParsedFrameConstructor {
    UMC_CLASS_IDENTITY(H264FrameConstructor, ParsedFrameConstructor)
public:
    H264FrameConstructor();
};

// Audio: MPEG audio, AC-3, AAC in ADTS (in LATM with the AAC_MPEG4_STREAM hint), DTS by track
// type; LPCM and unknown kinds pass each PES packet through.
class AudioFrameConstructor : public ParsedFrameConstructor {
    UMC_CLASS_IDENTITY(AudioFrameConstructor, ParsedFrameConstructor)
public:
    AudioFrameConstructor();
    Status Init(MediaBufferParams* params) override;

    // Track types of the stream parsers.
    static constexpr uint32_t kLpcmTrack = 0x20000;
    static constexpr uint32_t kAc3Track = 0x40000;
    static constexpr uint32_t kAacTrack = 0x80000;
    static constexpr uint32_t kMpegAudioTrack = 0x100000;
    static constexpr uint32_t kDtsTrack = 0x400000;
};

// An audio elementary stream without PES packets (its frames carry no times of their own).
class PureAudioFrameConstructor : public AudioFrameConstructor {
    UMC_CLASS_IDENTITY(PureAudioFrameConstructor, AudioFrameConstructor)
};

// Audio whose frames keep the time stamps of their PES packets.
class TimeStampedAudioFrameConstructor : public AudioFrameConstructor {
    UMC_CLASS_IDENTITY(TimeStampedAudioFrameConstructor, AudioFrameConstructor)
};

// Audio of a multiplex; each frame comes out on its own with its PES times.
class BufferedAudioFrameConstructor : public AudioFrameConstructor {
    UMC_CLASS_IDENTITY(BufferedAudioFrameConstructor, AudioFrameConstructor)
};

}  // namespace UMC
