// Codes and values shared by the capture library, the device-graph library, the decoder library
// and the program.
#pragma once

#include <cstdint>

// Window messages the libraries post to the program (numbers the program passes in).
constexpr uint32_t WM_COPYDATA = 0x004A;
constexpr uint32_t WM_DEVICECHANGE = 0x0219;
constexpr uint32_t WM_CAPTURE_STATUS = 0x8001;
constexpr uint32_t WM_CAPTURE_TIMECODE = 0x8002;
constexpr uint32_t WM_DECODER_EVENT = 0x8003;
constexpr uint32_t WM_START_CAPTURE = 0x8004;

// Kind of stream a device delivers.
enum StreamType : int32_t {
    STREAM_NONE = -1,
    STREAM_DV = 0,
    STREAM_MPEG2TS = 1,
    STREAM_YUV422 = 2,
    STREAM_MJPEG = 3,
    STREAM_PCM = 4,  // audio records only
};

// Kinds a video device may be opened for (bit mask).
enum StreamMask : int32_t {
    STREAMMASK_MPEG2TS = 1,
    STREAMMASK_DV = 2,
    STREAMMASK_YUV422 = 4,
    STREAMMASK_MJPEG = 8,
};

// Kind handed to the decoder library.
enum DecoderStreamType : int32_t {
    DECODER_STREAM_MPEG2TS = 1,
    DECODER_STREAM_DV = 2,
    DECODER_STREAM_YUV422 = 3,
    DECODER_STREAM_MJPEG = 4,
};

// Bus of a device, read from its device path.
enum BusType : int32_t {
    BUS_OTHER = -1,
    BUS_AVC = 0,
    BUS_USB = 1,
};

// Index of the format names the program shows.
enum FormatCode : int32_t {
    FORMAT_UNKNOWN = -1,
    FORMAT_HDV_FIRST = 0,  // "HDV 1080/60i"
    FORMAT_HDV_LAST = 15,  // "HDV 576/50P"
    FORMAT_DV_480_60I = 16,
    FORMAT_DV_576_50I = 17,
    FORMAT_DV_480_24P = 18,
    FORMAT_OTHER_TS = 19,
    FORMAT_YUV422 = 20,
    FORMAT_MJPEG = 21,
};

enum FrameRateCode : int32_t {
    FRAMERATE_23_976 = 1,
    FRAMERATE_24 = 2,
    FRAMERATE_25 = 3,
    FRAMERATE_29_97 = 4,
    FRAMERATE_30 = 5,
    FRAMERATE_50 = 6,
    FRAMERATE_59_94 = 7,
    FRAMERATE_60 = 8,
};

// MPEG-2 aspect_ratio_information values.
enum AspectCode : int32_t {
    ASPECT_SQUARE = 1,
    ASPECT_4_3 = 2,
    ASPECT_16_9 = 3,
    ASPECT_2_21 = 4,
};

// Hours, minutes, seconds and frames in BCD, frames in the low byte.
using PackedTimecode = uint32_t;
// Mask of the BCD bits. A time code whose bits under the mask are all set means "no time code".
// Two such values occur: 0x3F7F7F3F from the stream and 0xFFFFFFFF from devices; always test
// with IsTimecodeUnknown.
constexpr PackedTimecode TIMECODE_MASK = 0x3F7F7F3Fu;
constexpr PackedTimecode TIMECODE_UNKNOWN = 0x3F7F7F3Fu;
constexpr bool IsTimecodeUnknown(PackedTimecode tc) { return (tc & TIMECODE_MASK) == TIMECODE_MASK; }

// Deck transport commands and states.
enum DeckCode : int32_t {
    DECK_RECORD = 0,
    DECK_RECORD_PAUSE = 1,
    DECK_STEP_FWD = 2,
    DECK_PLAY_FASTEST_FWD = 17,
    DECK_STEP_REV = 18,
    DECK_PLAY_FASTEST_REV = 33,
    DECK_PLAY = 36,
    DECK_PAUSE = 37,
    DECK_STOP = 38,
    DECK_REW = 39,
    DECK_FF = 40,
    DECK_PLAY_SLOWEST_FWD = 49,
    DECK_PLAY_SLOWEST_REV = 65,
    DECK_STATUS_UNKNOWN = 255,
};

// The maker's converter models, as the AV/C model query answers.
enum TavrinModel : int32_t {
    MODEL_NONE = 0,
    MODEL_TAVRIN_PRO = 1,
    MODEL_TAVRIN_MINI = 2,
    MODEL_KESSA = 3,
};

// Settings channels of CaptureTavrinStatus / CaptureTavrinControl.
enum TavrinChannel : int32_t {
    TCH_FN00 = 0,
    TCH_FN02 = 1,
    TCH_FN01 = 2,
    TCH_FN10 = 3,
    TCH_FN2E = 4,
    TCH_FN1B = 5,
    TCH_FN25 = 6,
    TCH_COMPOSITE_MODE = 7,
    TCH_FN10_STATUS = 8,
    TCH_FN0A = 9,
    TCH_FN16 = 10,
};
