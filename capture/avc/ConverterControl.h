// Control of the maker's converters (Tavrin-Pro, Tavrin-Mini, Kessa) by AV/C vendor-dependent
// commands: model and firmware queries, the settings channels, the Kessa's composite mode, store
// settings and the input restart. Owns the vendor-command channel that deck control and the
// polling threads share.
//
// Threads: the exports call everything here under the API lock. The status thread and the capture
// thread call model(), the channel and readChannel() of single-function channels concurrently;
// those touch only the atomic model and their own frames. The stored Kessa settings (read with
// the composite mode, written by writes) and the version text belong to the API thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "CaptureNotifier.h"
#include "DeviceGuard.h"
#include "VendorCommandChannel.h"

namespace capture::avc {

// m_Model before CaptureInitialize has asked the converter.
constexpr int32_t MODEL_NOT_ASKED = -1;
// Settle time of the converter after a channel-0 write and between the writes of an input restart.
constexpr uint32_t CONVERTER_SETTLE_MS = 200;

class ConverterControl {
public:
    // Pauses the calling thread; tests pass one that records instead of sleeping.
    using Pause = std::function<void(uint32_t ms)>;

    ConverterControl(DeviceGuard& guard, const CaptureNotifier& notifier, Pause pause = {});

    const VendorCommandChannel& channel() const { return m_Channel; }

    // The model (TavrinModel) CaptureInitialize found; MODEL_NOT_ASKED before. Any thread.
    int32_t model() const { return m_Model.load(); }

    // The converter's answer to the model query, 0 when it did not answer (m_Model is then 0).
    int32_t QueryModel();
    // Asks the firmware version of a model 1..3 and keeps its text; false when it did not answer.
    bool QueryFirmwareVersion(int32_t model);
    const std::u16string& versionText() const { return m_VersionText; }

    // The converter steps of CaptureInitialize: model (posting CAPN_MODEL), firmware version
    // (sent as CAPN_DEVICE_VERSION) and, on a Kessa, the start-up write and the settings it posts.
    // 0 when initialisation must end with 0: a model outside 0..3 or no firmware version.
    int InitializeConverter();

    // Body of CaptureTavrinStatus: the channel's value, or -1 (or the channel's failure value).
    int32_t readChannel(int32_t channel);
    // Body of CaptureTavrinControl: 1 when the converter took the value, else 0.
    int writeChannel(int32_t channel, int32_t value);

    // Kessa composite mode 0..8: 1 when every write succeeded.
    int SetCompositeMode(int32_t mode);
    // Body of CaptureSaveParameters.
    int SaveParameters();
    // Body of CaptureResetDeviceDriver (Kessa only): toggles fn 0x02 so the converter restarts its
    // input.
    int ResetDeviceDriver();

    // Last value of Kessa function 0x16 as read or successfully written.
    int32_t kessaFn16() const { return m_KessaFn16; }

private:
    int32_t modelForCall();
    int32_t readOnModel(int32_t channel, int32_t model);
    int writeOnModel(int32_t channel, int32_t value, int32_t model);
    int32_t readCompositeMode(int32_t model);
    int setCompositeMode(int32_t mode, int32_t model);
    bool sendHold(bool hold);

    VendorCommandChannel m_Channel;
    const CaptureNotifier& m_Notifier;
    Pause m_Pause;

    std::atomic<int32_t> m_Model{MODEL_NOT_ASKED};  // written on the API thread, read by the polling threads
    std::u16string m_VersionText;                   // API thread only
    int32_t m_KessaFn10 = 0;                        // API thread only
    int32_t m_KessaFn02 = 0;                        // API thread only
    int32_t m_KessaFn16 = 0;                        // API thread only
};

}  // namespace capture::avc
