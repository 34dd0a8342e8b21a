/*
 * Sends vendor commands for the converter's model, firmware version and settings channels. It
 * keeps the model in an atomic and the Kessa's functions 0x02, 0x10 and 0x16 as last read or
 * written. A channel read or write looks up its ChannelRow and checks the model's access, then
 * either sends one one-byte frame or, for the composite channel, works through the three stored
 * functions. InitializeConverter stores the model; before that, modelForCall queries the converter
 * on each call. Composite-mode changes wrap their writes in hold on and hold off.
 */
#include "ConverterControl.h"

#include <chrono>
#include <string>
#include <thread>

#include "AvcVendorFrame.h"
#include "CompositeMode.h"
#include "SharedTypes.h"
#include "TavrinChannelTable.h"
#include "TavrinVendor.h"
#include "Utf16.h"

namespace capture::avc {

namespace {

constexpr uint8_t FIRMWARE_DATA_LENGTH = fmt::VENDOR_FIRMWARE_CHARS;

struct VersionPrefix {
    int32_t model;
    const char* prefix;
};
constexpr VersionPrefix kVersionPrefixes[] = {
    {MODEL_TAVRIN_PRO, "Tavrin-Pro Ver-"},
    {MODEL_TAVRIN_MINI, "Tavrin-Mini Ver-"},
    {MODEL_KESSA, "Kessa I/O Ver-"},
};

// Null for a model with no prefix row, so QueryFirmwareVersion fails before sending anything.
const char* versionPrefix(int32_t model) {
    for (const VersionPrefix& row : kVersionPrefixes)
        if (row.model == model) return row.prefix;
    return nullptr;
}

void sleepFor(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

ConverterControl::ConverterControl(DeviceGuard& guard, const CaptureNotifier& notifier, Pause pause)
    : m_Channel(guard), m_Notifier(notifier), m_Pause(pause ? std::move(pause) : Pause(sleepFor)) {}

int32_t ConverterControl::QueryModel() {
    AvcVendorFrame frame = AvcVendorFrame::modelQuery();
    if (m_Channel.SendVendorCommand(frame)) {
        const auto high = frame.at(fmt::VF_RESERVED);
        const auto low = frame.at(fmt::VF_MODEL);
        // The reserved byte is the high byte: answers 0x00 and 0x03 give model 3.
        if (high && low) return *high * 256 + *low;
    }
    // Only a failed query stores its result here; a successful answer reaches m_Model through
    // InitializeConverter.
    m_Model.store(MODEL_NONE);
    return MODEL_NONE;
}

bool ConverterControl::QueryFirmwareVersion(int32_t model) {
    m_VersionText.clear();
    const char* prefix = versionPrefix(model);
    if (!prefix) return false;
    AvcVendorFrame frame =
        AvcVendorFrame::statusRequest(static_cast<uint8_t>(model), fmt::VENDOR_PAGE_STATUS,
                                      fmt::VENDOR_FN_FIRMWARE, FIRMWARE_DATA_LENGTH, VF_LENGTH_FIRMWARE);
    if (!m_Channel.SendVendorCommand(frame)) return false;
    std::string text(prefix);
    // At most FIRMWARE_DATA_LENGTH characters follow the prefix; a byte missing from the answer
    // fails the query and leaves m_VersionText empty.
    for (size_t i = 0; i < FIRMWARE_DATA_LENGTH; ++i) {
        const auto c = frame.at(fmt::VF_DATA + i);
        if (!c) return false;
        if (*c == 0) break;  // the characters form a C text: a zero byte ends it
        text.push_back(static_cast<char>(*c));
    }
    m_VersionText = plat::fromUtf8(text);
    return true;
}

int ConverterControl::InitializeConverter() {
    const int32_t model = QueryModel();
    // Stored before the range check, so the polling threads see even a model that initialisation
    // then rejects.
    m_Model.store(model);
    if (model < MODEL_NONE || model > MODEL_KESSA) return 0;
    m_Notifier.postStatus(CAPN_MODEL, model);
    // No converter is not a failure: the model is posted and initialisation goes on with 1.
    if (model == MODEL_NONE) return 1;
    if (!QueryFirmwareVersion(model)) return 0;
    m_Notifier.sendText(CAPN_DEVICE_VERSION, m_VersionText);
    if (model != MODEL_KESSA) return 1;

    // Function 0x00 is written before the reads. The fn02, fn10 and fn16 read here seed the
    // shortcut in setCompositeMode.
    writeOnModel(TCH_FN00, 0, model);  // includes the converter's settle time
    m_KessaFn02 = readOnModel(TCH_FN02, model);
    const int32_t fn25 = readOnModel(TCH_FN25, model);
    m_KessaFn10 = readOnModel(TCH_FN10, model);
    m_KessaFn16 = readOnModel(TCH_FN16, model);
    m_Notifier.postStatus(CAPN_SETTING_CH1, m_KessaFn02);
    m_Notifier.postStatus(CAPN_SETTING_CH6, fn25);
    m_Notifier.postStatus(CAPN_SETTING_CH3, m_KessaFn10);
    const int32_t composite = MapCompositeMode(m_KessaFn02, m_KessaFn10, m_KessaFn16);
    // A combination matching no table row posts no composite setting.
    if (composite != -1) m_Notifier.postStatus(CAPN_SETTING_CH7, composite);
    return 1;
}

int32_t ConverterControl::modelForCall() {
    const int32_t model = m_Model.load();
    // The queried model is not stored here, so the query repeats on each call until m_Model leaves
    // MODEL_NOT_ASKED.
    return model == MODEL_NOT_ASKED ? QueryModel() : model;
}

int32_t ConverterControl::readChannel(int32_t channel) { return readOnModel(channel, modelForCall()); }

int ConverterControl::writeChannel(int32_t channel, int32_t value) {
    return writeOnModel(channel, value, modelForCall());
}

int32_t ConverterControl::readOnModel(int32_t channel, int32_t model) {
    const ChannelRow* row = findChannel(channel);
    // An unknown channel, or one the model cannot read, gives -1 without sending a command.
    if (!row || !canRead(channelAccess(*row, model))) return -1;
    // The composite channel reads three functions and maps them instead of sending one frame.
    if (row->readMapping == ReadMapping::Composite) return readCompositeMode(model);
    AvcVendorFrame frame = AvcVendorFrame::statusRequest(static_cast<uint8_t>(model), row->readPage,
                                                         row->function, 1, VF_LENGTH_ONE_BYTE);
    if (!m_Channel.SendVendorCommand(frame)) return channelReadFailure(*row, model);
    const auto answer = frame.at(fmt::VF_DATA);
    if (!answer) return channelReadFailure(*row, model);
    // Both failure paths return the row's own failure value, which need not be -1.
    return mapChannelAnswer(row->readMapping, *answer);
}

int ConverterControl::writeOnModel(int32_t channel, int32_t value, int32_t model) {
    const ChannelRow* row = findChannel(channel);
    if (!row || !canWrite(channelAccess(*row, model))) return 0;
    if (row->readMapping == ReadMapping::Composite) return setCompositeMode(value, model);
    // The stored Kessa values below record this data byte, not the caller's value.
    const uint8_t data = channelDataByte(*row, model, value);
    AvcVendorFrame frame = AvcVendorFrame::control(static_cast<uint8_t>(model), fmt::VENDOR_PAGE_SETTINGS,
                                                   row->function, {data});
    const bool ok = m_Channel.SendVendorCommand(frame);
    // The composite shortcut compares against these, so they follow every write that took.
    if (ok && model == MODEL_KESSA) {
        if (channel == TCH_FN10) m_KessaFn10 = data;
        if (channel == TCH_FN02) m_KessaFn02 = data;
        if (channel == TCH_FN16) m_KessaFn16 = data;
    }
    // The settle pause runs even when the write failed.
    if (channel == TCH_FN00) m_Pause(CONVERTER_SETTLE_MS);
    return ok ? 1 : 0;
}

int32_t ConverterControl::readCompositeMode(int32_t model) {
    // A failed read stores -1, which no table row holds, so the mode comes back -1.
    m_KessaFn10 = readOnModel(TCH_FN10, model);
    m_KessaFn02 = readOnModel(TCH_FN02, model);
    m_KessaFn16 = readOnModel(TCH_FN16, model);
    return MapCompositeMode(m_KessaFn02, m_KessaFn10, m_KessaFn16);
}

// Always addresses the Kessa, whatever model was found.
int ConverterControl::SetCompositeMode(int32_t mode) { return setCompositeMode(mode, MODEL_KESSA); }

int ConverterControl::setCompositeMode(int32_t mode, int32_t model) {
    const CompositeSettings* target = findCompositeMode(mode);
    if (!target) return 0;
    // When only fn 0x16 differs, one write switches between modes 5 and 6 without the hold. A
    // target equal to all three stored values still takes the full path.
    if (target->fn02 == m_KessaFn02 && target->fn10 == m_KessaFn10 && target->fn16 != m_KessaFn16)
        return writeOnModel(TCH_FN16, target->fn16, model);
    // The three writes run between hold on and hold off, and stop at the first that fails.
    if (!sendHold(true)) return 0;
    const bool written = writeOnModel(TCH_FN02, target->fn02, model) &&
                         writeOnModel(TCH_FN10, target->fn10, model) &&
                         writeOnModel(TCH_FN16, target->fn16, model);
    const bool released = sendHold(false);
    if (written && released) return 1;
    // After any failure the release is sent once more, whether or not the first release succeeded;
    // 0 is returned either way.
    sendHold(false);
    return 0;
}

bool ConverterControl::sendHold(bool hold) {
    AvcVendorFrame frame = AvcVendorFrame::control(MODEL_KESSA, fmt::VENDOR_PAGE_SETTINGS,
                                                   fmt::VENDOR_FN_HOLD, {static_cast<uint8_t>(hold ? 1 : 0)});
    return m_Channel.SendVendorCommand(frame);
}

int ConverterControl::SaveParameters() {
    AvcVendorFrame frame = AvcVendorFrame::control(
        MODEL_KESSA, fmt::VENDOR_PAGE_SETTINGS, fmt::VENDOR_FN_STORE, {TAVRIN_STORE_SETTINGS_CONFIRMATION});
    return m_Channel.SendVendorCommand(frame) ? 1 : 0;
}

int ConverterControl::ResetDeviceDriver() {
    const int32_t model = m_Model.load();
    if (model != MODEL_KESSA) return 0;
    const int32_t old = readOnModel(TCH_FN02, model);
    if (old < 0) return 0;
    // Off and on again; a setting other than 1 is restored afterwards.
    const int32_t first = old == 1 ? 0 : 1;
    const int32_t second = old == 1 ? 1 : old;
    if (!writeOnModel(TCH_FN02, first, model)) return 0;
    // The converter gets its settle time between the two writes.
    m_Pause(CONVERTER_SETTLE_MS);
    return writeOnModel(TCH_FN02, second, model);
}

}  // namespace capture::avc
