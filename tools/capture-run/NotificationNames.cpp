// The tables of notification names (see NotificationNames.h).
#include "NotificationNames.h"

#include <string_view>

#include "CaptureNotify.h"
#include "WindowHandle.h"

namespace capturerun {
namespace {

// One row of a name table; a signed 64-bit code lets one type hold status codes, signed values and
// device events.
struct Named {
    int64_t code;
    std::string_view name;
};

// Searched row by row, so order does not matter; if a code appeared twice, the first row would
// win.
constexpr Named STATUS_NAMES[] = {
    {CAPN_PMT_PID, "PMT PID"},
    {CAPN_VIDEO_PID, "video PID"},
    {CAPN_AUDIO_PID, "audio PID"},
    {CAPN_AUX_PID_A1, "auxiliary PID A1"},
    {CAPN_AUX_PID_A0, "auxiliary PID A0"},
    {CAPN_AUX_PID_A2, "auxiliary PID A2"},
    {CAPN_NIT_PID, "NIT PID"},
    {CAPN_PCR_PID, "PCR PID"},
    {CAPN_DEVICE_MODE, "device mode"},
    {CAPN_REGISTRATION_ID, "registration id"},
    {CAPN_PROGRAM_NUMBER, "program number"},
    {CAPN_WIDTH, "width"},
    {CAPN_HEIGHT, "height"},
    {CAPN_ASPECT, "aspect"},
    {CAPN_FRAME_RATE, "frame rate"},
    {CAPN_PULLDOWN, "pulldown"},
    {CAPN_SCAN_TYPE, "scan type"},
    {CAPN_PROFILE_LEVEL, "profile and level"},
    {CAPN_VIDEO_BITRATE, "video bit rate"},
    {CAPN_AUDIO_BITRATE, "audio bit rate"},
    {CAPN_FORMAT, "format"},
    {CAPN_AUDIO_SAMPLE_RATE, "audio sample rate"},
    {CAPN_STREAM_DETECTED, "stream detected"},
    {CAPN_AUDIO_STATUS, "audio input"},
    {CAPN_DETECTION_RESET, "detection reset"},
    {CAPN_NO_INPUT_HINT, "no input"},
    {CAPN_RECORDING_STOPPED, "recording stopped"},
    {CAPN_DISK_FREE_MB, "free space MB"},
    {CAPN_DISK_FULL_MB, "free space below the limit, MB"},
    {CAPN_FILE_OPENED, "file opened"},
    {CAPN_FILE_DELETED, "empty file deleted"},
    {CAPN_FILE_CLOSED, "file closed, frames"},
    {CAPN_FRAMES_RECORDED, "frames recorded"},
    {CAPN_DEVICE_VERSION, "device version"},
    {CAPN_MODEL, "model"},
    {CAPN_SETTING_CH1, "setting CH1"},
    {CAPN_SETTING_CH6, "setting CH6"},
    {CAPN_SETTING_CH3, "setting CH3"},
    {CAPN_SETTING_CH7, "setting CH7"},
    {CAPN_SPLIT_FILE_OPENED, "split file opened"},
    {CAPN_DECK_STATUS, "deck status"},
    {CAPN_PLAY_LEFT, "play left"},
    {CAPN_PLAY_ENTERED, "play entered"},
    {CAPN_PAUSED, "paused"},
    {CAPN_DV_ALIGN_FAILED, "DV frame alignment failed"},
};

// Names the recording-stopped value both in statusText() and in stopReasonText(), so the two
// always agree.
constexpr Named STOP_REASONS[] = {
    {STOP_DECK, "the deck left play or the device was removed"},
    {STOP_USER, "user"},
    {STOP_STREAM_ERROR, "stream error"},
    {STOP_DISK_FULL, "free space below the limit"},
    {STOP_LENGTH_LIMIT, "length limit"},
};
constexpr Named RESET_REASONS[] = {
    {RESET_REQUESTED, "requested"},
    {RESET_STREAM_LOST, "stream lost"},
    {RESET_DECK_STOP_VENDOR, "deck stopped (converter)"},
    {RESET_DECK_STOP, "deck stopped"},
    {RESET_PREROLL_OVERFLOW, "pre-roll overflow"},
};
constexpr Named AUDIO_STATES[] = {
    {AUDIO_NO_PCM, "no PCM"},
    {AUDIO_PCM_READY, "PCM ready"},
    {AUDIO_OPEN_FAILED, "open failed"},
    {AUDIO_IN_STREAM, "in the stream"},
};
constexpr Named DEVICE_MODES[] = {
    {DEVICE_MODE_UNKNOWN, "unknown"}, {DEVICE_MODE_CAMERA, "camera"}, {DEVICE_MODE_VCR, "VCR"}};
constexpr Named SCAN_TYPES[] = {{SCAN_INTERLACED, "interlaced"}, {SCAN_PROGRESSIVE, "progressive"}};

// The notifications whose value is one of a few states, and those states' names.
struct ValueTable {
    // Ties a status code to the range [first, last) of its value names.
    int64_t code;
    const Named* first;
    const Named* last;
};
template <size_t N>
constexpr ValueTable valuesOf(int64_t code, const Named (&table)[N]) {
    // N comes from the array's type, so no range end is counted by hand.
    return {code, table, table + N};
}
// statusText() appends one value name for every row whose code matches, so a code listed twice
// would get two suffixes.
constexpr ValueTable VALUE_TABLES[] = {
    valuesOf(CAPN_RECORDING_STOPPED, STOP_REASONS), valuesOf(CAPN_DETECTION_RESET, RESET_REASONS),
    valuesOf(CAPN_AUDIO_STATUS, AUDIO_STATES),      valuesOf(CAPN_DEVICE_MODE, DEVICE_MODES),
    valuesOf(CAPN_SCAN_TYPE, SCAN_TYPES),
};

// The WM_COPYDATA codes, looked up apart from STATUS_NAMES even where the same CAPN_ code appears
// in both.
constexpr Named TEXT_NAMES[] = {
    {CAPN_FILE_OPENED, "file opened"},
    {CAPN_FILE_DELETED, "empty file deleted"},
    {CAPN_DEVICE_VERSION, "device version"},
    {CAPN_SPLIT_FILE_OPENED, "split file opened"},
};
constexpr Named DEVICE_EVENTS[] = {{DBT_DEVICEARRIVAL, "arrival"}, {DBT_DEVICEREMOVECOMPLETE, "removal"}};

// Linear search over [first, last); null when no row has the code.
const Named* find(const Named* first, const Named* last, int64_t code) {
    for (; first != last; ++first)
        if (first->code == code) return first;
    return nullptr;
}
template <size_t N>
std::string nameIn(const Named (&table)[N], int64_t code, const char* unknown) {
    const Named* row = find(table, table + N, code);
    // An unknown code gives the prefix and the decimal code, as "status 99" or "event 7".
    return row ? std::string(row->name) : unknown + std::to_string(code);
}

}  // namespace

std::string statusText(uint64_t code, int32_t value) {
    // For CAPN_RECORDING_STOPPED with STOP_USER this gives "recording stopped" and the loop adds
    // ": user"; an unknown value adds ": value 7", and a code with no value table gets no suffix.
    std::string text = nameIn(STATUS_NAMES, static_cast<int64_t>(code), "status ");
    for (const ValueTable& values : VALUE_TABLES) {
        // The code is compared as signed 64-bit, the type the tables hold.
        if (values.code != static_cast<int64_t>(code)) continue;
        const Named* row = find(values.first, values.last, value);
        text += ": " + (row ? std::string(row->name) : "value " + std::to_string(value));
    }
    return text;
}

std::string textName(uint64_t code) { return nameIn(TEXT_NAMES, static_cast<int64_t>(code), "text "); }

std::string deviceEventName(uint64_t event) {
    return nameIn(DEVICE_EVENTS, static_cast<int64_t>(event), "event ");
}

// An unknown reason reads "value 7".
std::string stopReasonText(int32_t value) { return nameIn(STOP_REASONS, value, "value "); }

}  // namespace capturerun
