// The program's string table: tooltips, message-box texts and captions. Each text has an English
// entry at its id and a Japanese one at the next id, so a caller adds the language offset
// (uiLanguageOffset()) to the id it names.
#pragma once

namespace app {

// String ids of the English entries.
enum StringId : int {
    IDS_TIP_RECORD = 100,
    IDS_TIP_STOP = 110,
    IDS_TIP_SCREENSHOT = 120,
    IDS_TIP_CHANGE = 130,
    IDS_NOT_SUPPORTED = 140,
    IDS_ERROR = 150,
    IDS_TIP_VIDEO_INPUT = 170,
    IDS_TIP_FORMAT = 190,
    IDS_TIP_DISK_SPACE = 200,
    IDS_TIP_LENGTH = 210,
    IDS_TIP_FILE_NAME = 220,
    IDS_CONFIRM_STOP = 230,
    IDS_TIP_WIDTH = 240,
    IDS_TIP_HEIGHT = 250,
    IDS_DEVICE_LOST = 280,
    IDS_TIP_FRAME_RATE = 290,
    IDS_AUDIO_JACK = 300,
    IDS_DISK_FULL = 310,
    IDS_INFORMATION = 320,
    IDS_NO_FOLDER = 330,
    IDS_TIP_OPEN_FOLDER = 340,
    IDS_STREAM_ERROR = 350,
    IDS_LENGTH_LIMIT = 380,
    IDS_FOLDER_NOT_WRITABLE = 400,
    IDS_NAME_TOO_LONG = 410,
    IDS_FILE_NOT_CREATED = 420,
    IDS_NO_PICTURE_YET = 430,
    IDS_FOLDER_NOT_OPENED = 440,
    IDS_SETTINGS_NOT_SAVED = 450,
    IDS_TAPE_STOPPED = 460,
    IDS_CONFIRM = 470,
};

// The UTF-8 text of a string id (English id, or English id + 1 for Japanese); nullptr for an id the
// table does not hold.
const char* loadString(int id);

}  // namespace app
