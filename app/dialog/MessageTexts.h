// The message-box texts of the main dialog, English and Japanese (the string table's English id;
// the Japanese text stands at the next id).
#pragma once

#include <string>

namespace app {

enum class MessageText {
    NotSupported = 140,         // a chosen device cannot be opened
    ErrorCaption = 150,
    StopRecordingQuestion = 230,
    DeviceDisconnected = 280,
    CheckAudioOutput = 300,
};

// The text in the user's language; empty for an id the table does not hold.
std::u16string messageText(MessageText id, bool japanese);

}  // namespace app
