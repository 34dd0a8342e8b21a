// One simulated device as the hardware it stands for: its configuration and identity, its
// presence on the bus, the stream it sends (its tape or live input) with the pacing of that
// stream, its AV/C unit and time code, and the faults a test injects. Filters bound to it stream
// its units; the device outlives them and keeps its tape position and settings across graphs.
//
// Threads: a streaming thread per running filter waits in awaitUnit; tests and the API thread
// call everything else. One lock guards the state; every wait is on its condition and ends when
// the waiting filter's stop flag is set and wake() is called.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ExternalDevice.h"
#include "MediaType.h"
#include "SimAvcUnit.h"
#include "SimConfig.h"
#include "SimUnitReader.h"

namespace plat::devices::sim {

// Faults for the next AV/C calls, consumed one per call in this order: failures (no answer,
// E_FAIL from every interface), busy answers (raw commands), wrong echoes (raw commands answered
// with a different function byte).
struct SimFaults {
    int failures = 0;
    int busy = 0;
    int wrongEchoes = 0;
};

// Per streaming thread: where its pacing stands.
struct SimPacing {
    bool rebase = true;
    std::chrono::steady_clock::time_point wallBase{};
    int64_t mediaBase = 0;
    bool endReported = false;
};

class SimDevice {
public:
    SimDevice(uint64_t id, SimDeviceConfig config, std::unique_ptr<SimUnitReader> reader);

    uint64_t id() const { return m_Id; }
    const SimDeviceConfig& config() const { return m_Config; }
    bool isAudio() const { return m_Config.kind == SimKind::Pcm; }
    std::u16string friendlyName() const;
    // The path its property bag reports ("\\?\avc#...", "\\?\usb#..."); audio inputs report none.
    std::u16string devicePath() const;
    // The device-interface name its notifications carry (the device path, or an audio input's own).
    std::u16string interfaceName() const;
    // The output pin's media types, in the order offered.
    std::vector<MediaType> mediaTypes() const;

    bool present() const { return m_Present.load(); }
    void setPresent(bool present);

    // Streaming. awaitUnit blocks (bounded by the stop flag) until the next unit is due:
    //   Unit    a unit to deliver now;
    //   End     the source ended (reported once per streaming thread; devices with a transport
    //           never end, their deck stops instead);
    //   Stopped the stop flag is set.
    enum class Await { Unit, End, Stopped };
    Await awaitUnit(const std::atomic<bool>& stop, SimPacing& pacing, SimUnit& unit);
    // After the unit was handed downstream: advances the time code and the step count.
    void delivered(const SimUnit& unit);
    // Wakes every waiting streaming thread (a stop flag was set).
    void wake();

    // Stepping: while stepped, a unit is produced only for a step credit, at once.
    void setStepped(bool stepped);
    // Grants n units and waits up to timeoutMs until they were delivered; on a time-out the
    // grants not yet taken are withdrawn.
    bool step(uint64_t n, uint32_t timeoutMs);
    // Waits up to timeoutMs until the transport is in this mode.
    bool waitForTransportMode(int32_t mode, uint32_t timeoutMs) const;
    uint64_t deliveredUnits() const;

    void injectFaults(const SimFaults& faults);

    // AV/C: only units on the avc bus with a role have them. All fail once the device is gone.
    bool hasAvc() const;
    HRESULT getCapability(int32_t capability, int32_t* value);
    HRESULT getMode(int32_t* mode);
    HRESULT putMode(int32_t mode);
    HRESULT readTimecode(PackedTimecode* timecode);
    AvcOutcome avcTransaction(std::span<const uint8_t> command, std::span<uint8_t> response, size_t* length);

    // For tests: the unit's state.
    int32_t transportMode() const;
    PackedTimecode timecode() const;
    std::optional<uint8_t> setting(uint8_t page, uint8_t function) const;
    bool setSetting(uint8_t page, uint8_t function, uint8_t value);

private:
    // Lock held. The fault the next AV/C call takes, if any.
    enum class Fault { None, Fail, Busy, WrongEcho };
    Fault takeFault(bool raw);
    bool gateOpen() const;
    bool readUnit(SimUnit& unit);
    PackedTimecode timecodeLocked() const;

    const uint64_t m_Id;
    const SimDeviceConfig m_Config;
    std::atomic<bool> m_Present{true};

    mutable std::mutex m_Lock;
    mutable std::condition_variable m_Wake;
    std::unique_ptr<SimUnitReader> m_Reader;  // guarded by m_Lock
    std::optional<SimUnit> m_Pending;         // guarded by m_Lock: read, not yet delivered
    std::vector<uint8_t> m_SpareBytes;        // guarded by m_Lock: the delivered unit's buffer, reused
    bool m_Ended = false;                     // guarded by m_Lock: a non-looping source ran out
    SimAvcUnit m_Unit;                        // guarded by m_Lock
    int64_t m_LastFrame = -1;                 // guarded by m_Lock: frame of the last delivered unit
    bool m_Stepped = false;                   // guarded by m_Lock
    uint64_t m_Credits = 0;                   // guarded by m_Lock
    uint64_t m_Delivered = 0;                 // guarded by m_Lock
    SimFaults m_Faults;                       // guarded by m_Lock
};

}  // namespace plat::devices::sim
