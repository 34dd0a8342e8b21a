// The capture library's notification channel: codes posted in wParam of WM_CAPTURE_STATUS (or sent
// as WM_COPYDATA texts) and the value tables that go with them.
#pragma once

#include <cstdint>

enum CaptureNotify : int32_t {
    CAPN_PMT_PID = 1,
    CAPN_VIDEO_PID = 2,
    CAPN_AUDIO_PID = 3,
    CAPN_AUX_PID_A1 = 4,
    CAPN_AUX_PID_A0 = 5,
    CAPN_AUX_PID_A2 = 6,
    CAPN_NIT_PID = 7,
    CAPN_PCR_PID = 8,
    CAPN_DEVICE_MODE = 9,
    CAPN_REGISTRATION_ID = 10,
    CAPN_PROGRAM_NUMBER = 11,
    CAPN_WIDTH = 12,
    CAPN_HEIGHT = 13,
    CAPN_ASPECT = 14,
    CAPN_FRAME_RATE = 15,
    CAPN_PULLDOWN = 16,
    CAPN_SCAN_TYPE = 17,
    CAPN_PROFILE_LEVEL = 18,
    CAPN_VIDEO_BITRATE = 19,
    CAPN_AUDIO_BITRATE = 22,
    CAPN_FORMAT = 23,
    CAPN_AUDIO_SAMPLE_RATE = 24,
    CAPN_STREAM_DETECTED = 25,
    CAPN_AUDIO_STATUS = 26,
    CAPN_DETECTION_RESET = 27,
    CAPN_NO_INPUT_HINT = 28,
    CAPN_RECORDING_STOPPED = 29,
    CAPN_DISK_FREE_MB = 30,
    CAPN_DISK_FULL_MB = 31,
    CAPN_FILE_OPENED = 32,   // WM_COPYDATA text
    CAPN_FILE_DELETED = 33,  // WM_COPYDATA text
    CAPN_FILE_CLOSED = 35,
    CAPN_FRAMES_RECORDED = 36,
    CAPN_DEVICE_VERSION = 37,  // WM_COPYDATA text
    CAPN_MODEL = 38,
    CAPN_SETTING_CH1 = 39,
    CAPN_SETTING_CH6 = 40,
    CAPN_SETTING_CH3 = 42,
    CAPN_SETTING_CH7 = 43,
    CAPN_SPLIT_FILE_OPENED = 44,  // WM_COPYDATA text
    CAPN_DECK_STATUS = 45,
    CAPN_PLAY_LEFT = 46,
    CAPN_PLAY_ENTERED = 47,
    CAPN_PAUSED = 48,
    CAPN_DV_ALIGN_FAILED = 49,
};

// Value of CAPN_RECORDING_STOPPED.
enum StopReason : int32_t {
    STOP_DECK = 0,
    STOP_USER = 1,
    STOP_STREAM_ERROR = 2,
    STOP_DISK_FULL = 3,
    STOP_LENGTH_LIMIT = 4,
};

// Value of CAPN_DETECTION_RESET.
enum ResetReason : int32_t {
    RESET_REQUESTED = 1,
    RESET_STREAM_LOST = 2,
    RESET_DECK_STOP_VENDOR = 6,
    RESET_DECK_STOP = 7,
    RESET_PREROLL_OVERFLOW = 8,
};

// Value of CAPN_AUDIO_STATUS: state of the separate audio input.
enum AudioStatus : int32_t {
    AUDIO_NO_PCM = -1,
    AUDIO_PCM_READY = 0,
    AUDIO_OPEN_FAILED = 2,
    AUDIO_IN_STREAM = 5,
};

// Value of CAPN_DEVICE_MODE.
enum DeviceMode : int32_t {
    DEVICE_MODE_UNKNOWN = -1,
    DEVICE_MODE_CAMERA = 0,
    DEVICE_MODE_VCR = 1,
};

// Value of CAPN_SCAN_TYPE.
enum ScanType : int32_t {
    SCAN_INTERLACED = 1,
    SCAN_PROGRESSIVE = 2,
};
