// The program's string table.
#include "StringTable.h"

namespace app {
namespace {

// One row per text, holding its English and its Japanese wording.
struct StringRow {
    int id;
    const char* english;
    const char* japanese;  // at id + 1
};

// Lookup relies on no two ids lying within 1 of each other. With 150 and 151 both present, for
// example, id 151 would return the Japanese text of 150, so ids stay at least 2 apart; here they
// step by 10.
constexpr StringRow STRINGS[] = {
    {IDS_TIP_RECORD, "Save the file", "ファイル保存します"},
    {IDS_TIP_STOP, "Stop saving the file", "ファイル保存を停止します"},
    {IDS_TIP_SCREENSHOT, "Take a screen shot", "スクリーンショットを撮ります"},
    {IDS_TIP_CHANGE, "Change the file name", "ファイル名を変更します"},
    {IDS_NOT_SUPPORTED, "This format is not supported.", "このフォーマットは非対応です。"},
    {IDS_ERROR, "Error", "エラー"},
    {IDS_TIP_VIDEO_INPUT, "Select the video device", "映像デバイスを選択します"},
    {IDS_TIP_FORMAT, "This is the current format", "現在のフォーマットです"},
    {IDS_TIP_DISK_SPACE, "Remaining HDD space", "HDDの空き容量です"},
    {IDS_TIP_LENGTH, "The recorded length", "録画した長さです"},
    {IDS_TIP_FILE_NAME, "Name of the file to be saved", "保存するファイル名です"},
    {IDS_CONFIRM_STOP, "Stop recording. Are you sure?", "録画を中止します。よろしいですか？"},
    {IDS_TIP_WIDTH, "Image width", "映像の幅です"},
    {IDS_TIP_HEIGHT, "Image height", "映像の高さです"},
    {IDS_DEVICE_LOST, "Device was disconnected. Stopped recording.",
     "デバイスが失われました。録画を停止しました。"},
    {IDS_TIP_FRAME_RATE, "Frame Rate", "フレームレート"},
    {IDS_AUDIO_JACK, "Check the connection of the audio output jack.",
     "音声出力ジャックの接続を確認してください。"},
    {IDS_DISK_FULL, "Not enough remaining space in HDD. Stopped recording.",
     "ディスクスペースが足りません。録画を停止しました。"},
    {IDS_INFORMATION, "Information", "情報"},
    {IDS_NO_FOLDER, "Folder does not Exist.", "フォルダが存在しません。"},
    {IDS_TIP_OPEN_FOLDER, "Open the explorer", "エクスプローラーを開きます"},
    {IDS_STREAM_ERROR, "Stream error detected. Stopped recording.",
     "ストリームエラーを検知しました。録画を停止しました。"},
    {IDS_LENGTH_LIMIT, "The recording length reached the limitation. Stopped recording.",
     "録画時間の制限に達しました。録画を停止しました。"},
    {IDS_FOLDER_NOT_WRITABLE, "The folder cannot be written to.", "フォルダに書き込めません。"},
    {IDS_NAME_TOO_LONG, "The file name is too long.", "ファイル名が長すぎます。"},
    {IDS_FILE_NOT_CREATED, "The file could not be created.", "ファイルを作成できませんでした。"},
    {IDS_NO_PICTURE_YET, "There is no picture to take yet.", "撮影できる映像がまだありません。"},
    {IDS_FOLDER_NOT_OPENED, "The folder could not be opened.", "フォルダを開けませんでした。"},
    {IDS_SETTINGS_NOT_SAVED, "The settings could not be saved.", "設定を保存できませんでした。"},
    {IDS_TAPE_STOPPED, "Tape stopped", "テープ停止"},
    {IDS_CONFIRM, "Confirm", "確認"},
};

}  // namespace

// Scans every row linearly. The returned pointer is to a string literal, so it stays valid for the
// whole run and the caller must not free it.
const char* loadString(int id) {
    for (const StringRow& row : STRINGS) {
        // The English test comes first within each row. Row order does not matter because each id
        // matches at most one row.
        if (row.id == id) return row.english;
        // Example: IDS_ERROR is 150, so loadString(151) returns "エラー" while 150 returns "Error".
        if (row.id + 1 == id) return row.japanese;
    }
    // Reached for 0, negative ids, an id two or more past an entry (152) and the unused tens such
    // as 160 or 180.
    return nullptr;
}

}  // namespace app
