// Stream-information records: what a splitter says about a track and what a codec is initialised
// with. Members nobody fills stay zero.
#pragma once

#include <cstdint>

#include "ColorFormat.h"

namespace UMC {

// Video stream types (CodingType of a video track).
enum VideoStreamType : int32_t {
    UNDEF_VIDEO = 0,
    UNCOMPRESSED_VIDEO = 0x00000001,
    MPEG1_VIDEO = 0x00000011,
    MPEG2_VIDEO = 0x00000012,
    MPEG4_VIDEO = 0x00000014,
    H261_VIDEO = 0x00000120,
    H263_VIDEO = 0x00000140,
    H264_VIDEO = 0x00000180,
    DIGITAL_VIDEO_SD = 0x00001200,
    DIGITAL_VIDEO_50 = 0x00001400,
    DIGITAL_VIDEO_HD = 0x00001800,
    WMV_VIDEO = 0x00010000,
    MJPEG_VIDEO = 0x00020000,
    VC1_VIDEO = 0x00080000,
    AVS_VIDEO = 0x00100000,
};

// Audio stream types (CodingType of an audio track).
enum AudioStreamType : int32_t {
    UNDEF_AUDIO = 0,
    PCM_AUDIO = 0x00000001,
    LPCM_AUDIO = 0x00000002,
    AC3_AUDIO = 0x00000004,
    MPEG1_AUDIO = 0x00000100,
    MPEG1_AUDIO_L1 = 0x00000110,
    MPEG1_AUDIO_L2 = 0x00000120,
    MPEG1_AUDIO_L3 = 0x00000140,
    MPEG2_AUDIO = 0x00000200,
    MPEG2_AUDIO_L1 = 0x00000210,
    MPEG2_AUDIO_L2 = 0x00000220,
    MPEG2_AUDIO_L3 = 0x00000240,
    AAC_AUDIO = 0x00000800,
    AAC_MPEG4_STREAM = 0x00000811,
};

struct VideoStreamInfo {
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t ColorFormat = 0;  // a UMC::ColorFormat value
    double FrameRate = 0.0;   // frames per second
    double Duration = 0.0;    // seconds, -1 unknown
    int32_t CodingType = 0;   // a VideoStreamType value
    int32_t CodingSubtype = 0;
    int32_t AspectRatioX = 0;  // display aspect, 0 when the stream gives none
    int32_t AspectRatioY = 0;
    int32_t BitRate = 0;
    int32_t Interlaced = 0;  // 1 when pictures are coded as fields
    uint32_t StreamPID = 0;  // transport streams: the elementary stream's PID
};

struct AudioStreamInfo {
    int32_t Channels = 0;
    int32_t SamplesPerSec = 0;  // Hz
    int32_t BitRate = 0;
    int32_t BitsPerSample = 0;
    double Duration = 0.0;   // seconds, -1 unknown
    int32_t CodingType = 0;  // an AudioStreamType value
    int32_t CodingSubtype = 0;
    uint32_t ChannelMask = 0;           // 3 = front left and front right
    uint32_t StreamPID = 0;             // transport streams: the elementary stream's PID
    const void* SoundDevice = nullptr;  // the player's sound-device choice, read by the sound render
    // Where a container file's presentation of the track begins (its edit list, its encoder
    // delay): the sound before it, an encoder's priming whose times run below it, is not played.
    // Seconds; -1: none, and times below 0 are not known.
    double PlayFrom = -1.0;
};

}  // namespace UMC
