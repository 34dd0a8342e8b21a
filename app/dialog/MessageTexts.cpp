/*
 * Looks up the main dialog's message-box texts by id in one fixed table of English and Japanese
 * pairs, picking the language per call; an id the table does not hold yields an empty string.
 */
#include "MessageTexts.h"

#include <array>

namespace app {

namespace {

struct MessageRow {
    MessageText id;
    const char16_t* english;
    const char16_t* japanese;
};

constexpr std::array<MessageRow, 5> kMessages{{
    {MessageText::NotSupported, u"This format is not supported.", u"このフォーマットは非対応です。"},
    {MessageText::ErrorCaption, u"Error", u"エラー"},
    {MessageText::StopRecordingQuestion, u"Stop recording. Are you sure?", u"録画を中止します。よろしいですか？"},
    {MessageText::DeviceDisconnected, u"Device was disconnected. Stopped recording.",
     u"デバイスが失われました。録画を停止しました。"},
    {MessageText::CheckAudioOutput, u"Check the connection of the audio output jack.",
     u"音声出力ジャックの接続を確認してください。"},
}};

}  // namespace

std::u16string messageText(MessageText id, bool japanese) {
    // A linear scan over the five rows where the first match wins, so a duplicated id would return
    // its earlier row.
    for (const MessageRow& row : kMessages)
        if (row.id == id) return japanese ? row.japanese : row.english;
    return {};
}

}  // namespace app
