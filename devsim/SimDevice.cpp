// A simulated device (see SimDevice.h).
#include "SimDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "AvcFrame.h"
#include "DeviceCategory.h"
#include "DvProfile.h"
#include "FormatBlock.h"
#include "FrameRate.h"
#include "Utf16.h"

namespace plat::devices::sim {
namespace {

// Every wait is capped at this slice, so stop, the gate and a commanded rewind are seen within
// about 100 ms even without a notification.
constexpr auto WAIT_SLICE = std::chrono::milliseconds(100);  // no wait is longer; state is re-read after
constexpr int64_t MAX_LEAD_NS = 10'000'000'000;              // a unit due further ahead restarts the pacing

// Takes the exact value from the frame-rate table when a row lies near the rate. Otherwise it is
// 10,000,000 divided by the rate, rounded (for 7.0, 1,428,571).
int64_t avgTimePerFrame(double rate) {
    if (const fmt::FrameRate* row = fmt::FrameRateNear(rate)) return row->avgTimePerFrame;
    return static_cast<int64_t>(std::llround(10'000'000.0 / rate));
}

uint32_t fourcc(const GUID& subtype) { return subtype.Data1; }

// Packs two decimal digits into one byte, tens in the high nibble; 59 becomes 0x59. Valid only for
// 0..99.
uint8_t bcd(int64_t v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); }

std::u16string ascii16(const std::string& s) { return plat::fromUtf8(s); }

}  // namespace

SimDevice::SimDevice(uint64_t id, SimDeviceConfig config, std::unique_ptr<SimUnitReader> reader)
    : m_Id(id),
      m_Config(std::move(config)),
      m_Reader(std::move(reader)),
      m_Unit(m_Config.avc, m_Config.firmware) {
    // Read the first unit so that the stream's system is known before anyone asks.
    SimUnit first;
    // Reads one unit and rewinds, so the reader's 50 Hz answer comes from the stream. The first
    // unit is then read again when streaming starts.
    if (m_Reader && m_Reader->next(first)) m_Reader->rewind();
}

std::u16string SimDevice::friendlyName() const { return plat::fromUtf8(m_Config.name); }

std::u16string SimDevice::interfaceName() const {
    // Like a system's device-interface path: the bus, the device, the interface class.
    char path[160];
    // Example: id 7, bus avc, kind dv, video gives "\\?\avc#pivrexsim&dv&0007#7#{...}\global", so
    // characters 4..6 name the bus.
    std::snprintf(path, sizeof path,
                  "\\\\?\\%s#pivrexsim&%s&%04llu#%llu#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\%s",
                  std::string(busName(m_Config.bus)).c_str(), std::string(kindName(m_Config.kind)).c_str(),
                  static_cast<unsigned long long>(m_Id), static_cast<unsigned long long>(m_Id),
                  isAudio() ? "wave" : "global");
    return ascii16(path);
}

// An audio input has no device path of its own; only video kinds return the interface name here.
std::u16string SimDevice::devicePath() const { return isAudio() ? std::u16string() : interfaceName(); }

std::vector<MediaType> SimDevice::mediaTypes() const {
    bool is50Hz;
    {
        std::lock_guard lock(m_Lock);
        // A reader's answer comes from the stream's first unit; the configured FrameRate is used
        // only when there is no reader.
        is50Hz = m_Reader ? m_Reader->is50Hz() : m_Config.is50Hz();
    }
    std::vector<MediaType> types;
    switch (m_Config.kind) {
        case SimKind::Dv: {
            const fmt::DvProfile& dv = *fmt::DvProfileOfDsf(is50Hz);
            VideoInfo info{static_cast<int32_t>(dv.pictureWidth), static_cast<int32_t>(dv.pictureHeight),
                           dv.avgTimePerFrame, fourcc(MEDIASUBTYPE_dvsd), 24};
            types.push_back(
                {MEDIATYPE_Video, MEDIASUBTYPE_dvsd, FORMAT_VideoInfo, makeVideoInfoHeader(info)});
            break;
        }
        case SimKind::Hdv:
            types.push_back({MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT_STRIDE, FORMAT_None, {}});
            break;
        case SimKind::Yuy2:
        case SimKind::Mjpeg: {
            const GUID& subtype = m_Config.kind == SimKind::Yuy2 ? MEDIASUBTYPE_YUY2 : MEDIASUBTYPE_MJPG;
            VideoInfo info{m_Config.width, m_Config.height, avgTimePerFrame(m_Config.frameRate),
                           fourcc(subtype), static_cast<uint16_t>(m_Config.kind == SimKind::Yuy2 ? 16 : 24)};
            info.aspectX = 4;
            info.aspectY = 3;
            // Like USB cameras, both the plain and the extended video header are offered.
            types.push_back({MEDIATYPE_Video, subtype, FORMAT_VideoInfo, makeVideoInfoHeader(info)});
            types.push_back({MEDIATYPE_Video, subtype, FORMAT_VideoInfo2, makeVideoInfoHeader2(info)});
            break;
        }
        case SimKind::Pcm: {
            WaveFormat wave{WAVE_FORMAT_PCM, static_cast<uint16_t>(m_Config.channels),
                            static_cast<uint32_t>(m_Config.sampleRate), 16};
            types.push_back({MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, makeWaveFormatEx(wave)});
            break;
        }
    }
    return types;
}

// Wakes awaitUnit so a device taken away or back is seen at once, not after a wait slice.
void SimDevice::setPresent(bool present) {
    m_Present = present;
    wake();
}

void SimDevice::wake() {
    std::lock_guard lock(m_Lock);
    m_Wake.notify_all();
}

// Called with m_Lock held. Units flow only while the device is present and the AV/C unit streams,
// for example a deck in PLAY.
bool SimDevice::gateOpen() const { return m_Present.load() && m_Unit.streaming(); }

bool SimDevice::readUnit(SimUnit& unit) {
    if (m_Ended || !m_Reader) return false;
    if (m_Reader->next(unit)) return true;
    // With Loop set, a finished stream starts over and the first unit is marked as a discontinuity
    // so pacing restarts from it. Without Loop, m_Ended latches until a commanded rewind clears
    // it.
    if (m_Config.loop && m_Reader->rewind() && m_Reader->next(unit)) {
        unit.discontinuity = true;
        return true;
    }
    m_Ended = true;
    return false;
}

// Blocks until a unit is due and hands it over in unit, or returns Stopped when stop is set. End
// is returned once for a source without a transport. Each pass re-checks every condition under the
// lock, because waits end on any notification or after a slice.
SimDevice::Await SimDevice::awaitUnit(const std::atomic<bool>& stop, SimPacing& pacing, SimUnit& unit) {
    std::unique_lock lock(m_Lock);
    for (;;) {
        if (stop.load()) return Await::Stopped;
        // A rewind restarts the reader, drops a unit read ahead, clears the end and sets
        // m_LastFrame to -1, which timecodeLocked reads as frame 0.
        if (m_Unit.takeRewound()) {
            if (m_Reader) m_Reader->rewind();
            m_Pending.reset();
            m_Ended = false;
            m_LastFrame = -1;
            pacing.rebase = true;
        }
        // A closed gate, or step mode with no credits, also asks for a new pacing base. Otherwise
        // the units held back would be due at once and rush out when the flow resumes.
        if (!gateOpen() || (m_Stepped && m_Credits == 0)) {
            pacing.rebase = true;
            m_Wake.wait_for(lock, WAIT_SLICE);
            continue;
        }
        if (!m_Pending) {
            SimUnit next;
            next.bytes = std::move(m_SpareBytes);  // a frame's buffer per unit, not a fresh allocation
            if (!readUnit(next)) {
                m_SpareBytes = std::move(next.bytes);
                // A unit with a transport has no End: the end of tape stops the deck, and the next
                // pass finds the gate in its new state.
                if (m_Unit.hasTransport()) {
                    m_Unit.endOfTape();  // the deck stops at the end of its tape
                    m_Wake.notify_all();
                    continue;
                }
                // The End is reported once per pacing state; later calls wait in slices until
                // stop, a rewind or a loop changes things.
                if (!pacing.endReported) {
                    pacing.endReported = true;
                    return Await::End;
                }
                m_Wake.wait_for(lock, WAIT_SLICE);
                continue;
            }
            m_Pending = std::move(next);
        }
        if (m_Pending->discontinuity) {
            pacing.rebase = true;
            m_Pending->discontinuity = false;
        }
        // Step mode and Speed 0 skip pacing, so units go out as fast as they are asked for.
        if (!m_Stepped && m_Config.speed > 0) {
            const auto now = std::chrono::steady_clock::now();
            if (pacing.rebase) {
                pacing.wallBase = now;
                pacing.mediaBase = m_Pending->mediaNs;
                pacing.rebase = false;
            }
            // Example: speed 2 and a unit 1 s of media after the base is due 0.5 s of wall time
            // after wallBase. A unit before the base, or more than 10 s after it, becomes the new
            // base and goes out at once.
            const int64_t lead = m_Pending->mediaNs - pacing.mediaBase;
            if (lead < 0 || lead > MAX_LEAD_NS) {
                pacing.rebase = true;
                continue;
            }
            const auto due =
                pacing.wallBase + std::chrono::nanoseconds(static_cast<int64_t>(lead / m_Config.speed));
            if (now < due) {
                // Sleeps to the due time but no longer than a slice, then loops to re-check stop
                // and the gate.
                m_Wake.wait_until(lock, std::min(due, now + WAIT_SLICE));
                continue;
            }
        }
        // In step mode each delivered unit uses one credit given by step().
        if (m_Stepped) --m_Credits;
        // The caller is done with the unit it passed in: its buffer carries the next read.
        std::vector<uint8_t> delivered = std::move(unit.bytes);
        unit = std::move(*m_Pending);
        m_Pending.reset();
        m_SpareBytes = std::move(delivered);
        return Await::Unit;
    }
}

// The caller reports a unit after it is sent on. Its frame feeds the time code, and the count
// releases step() and deliveredUnits() waiters.
void SimDevice::delivered(const SimUnit& unit) {
    std::lock_guard lock(m_Lock);
    m_LastFrame = unit.frame;
    ++m_Delivered;
    m_Wake.notify_all();
}

// Switching mode either way drops all credits, so credits given before the switch are not spent
// after it.
void SimDevice::setStepped(bool stepped) {
    std::lock_guard lock(m_Lock);
    m_Stepped = stepped;
    m_Credits = 0;
    m_Wake.notify_all();
}

bool SimDevice::step(uint64_t n, uint32_t timeoutMs) {
    std::unique_lock lock(m_Lock);
    // Waits until n more units than before are delivered. On timeout, credits for units not yet
    // delivered are taken back. Example: n = 3 and 1 delivered in time takes back 2, so none go
    // out later.
    const uint64_t target = m_Delivered + n;
    m_Credits += n;
    m_Wake.notify_all();
    if (m_Wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_Delivered >= target; }))
        return true;
    m_Credits -= std::min(m_Credits, target - m_Delivered);
    return false;
}

// Waits until the transport reaches mode; putMode and avcTransaction notify, so a command moves it
// at once.
bool SimDevice::waitForTransportMode(int32_t mode, uint32_t timeoutMs) const {
    std::unique_lock lock(m_Lock);
    return m_Wake.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return m_Unit.transportMode() == mode; });
}

uint64_t SimDevice::deliveredUnits() const {
    std::lock_guard lock(m_Lock);
    return m_Delivered;
}

void SimDevice::injectFaults(const SimFaults& faults) {
    std::lock_guard lock(m_Lock);
    m_Faults = faults;
}

// Called with m_Lock held. Injected failures hit every call; busy answers and wrong echoes only
// AV/C transactions (raw). Each fault is used up as it is given.
SimDevice::Fault SimDevice::takeFault(bool raw) {
    if (m_Faults.failures > 0) {
        --m_Faults.failures;
        return Fault::Fail;
    }
    if (!raw) return Fault::None;
    if (m_Faults.busy > 0) {
        --m_Faults.busy;
        return Fault::Busy;
    }
    if (m_Faults.wrongEchoes > 0) {
        --m_Faults.wrongEchoes;
        return Fault::WrongEcho;
    }
    return Fault::None;
}

bool SimDevice::hasAvc() const { return m_Config.bus == SimBus::Avc && m_Config.avc != SimAvcRole::None; }

HRESULT SimDevice::getCapability(int32_t capability, int32_t* value) {
    std::lock_guard lock(m_Lock);
    // A Fail fault is used up even for a capability that would then be E_NOTIMPL.
    if (!present() || takeFault(false) == Fault::Fail) return E_FAIL;
    if (capability == ED_DEVCAP_DEVICE_TYPE) {
        *value = m_Unit.deviceType();
        return S_OK;
    }
    if (capability == ED_DEVCAP_NORMAL_RATE) {
        *value = (m_Reader && m_Reader->is50Hz()) ? ED_RATE_25 : ED_RATE_2997;
        return S_OK;
    }
    return E_NOTIMPL;
}

HRESULT SimDevice::getMode(int32_t* mode) {
    std::lock_guard lock(m_Lock);
    if (!present() || takeFault(false) == Fault::Fail) return E_FAIL;
    *mode = m_Unit.readMode();  // as a real deck's state reads back
    return S_OK;
}

HRESULT SimDevice::putMode(int32_t mode) {
    std::lock_guard lock(m_Lock);
    if (!present() || takeFault(false) == Fault::Fail) return E_FAIL;
    const HRESULT hr = m_Unit.putMode(mode);
    m_Wake.notify_all();
    return hr;
}

PackedTimecode SimDevice::timecodeLocked() const {
    // Example at 30 frames per second: last frame 1805 is 60 s and 5 frames, packed as hours,
    // minutes, seconds and frames in BCD: 0x00010005. Before any unit has been delivered this is
    // 0.
    const int64_t frame = m_LastFrame < 0 ? 0 : m_LastFrame;
    const int64_t base = (m_Reader && m_Reader->is50Hz()) ? 25 : 30;
    const int64_t seconds = frame / base;
    return PackedTimecode(bcd((seconds / 3600) % 24)) << 24 | PackedTimecode(bcd((seconds / 60) % 60)) << 16 |
           PackedTimecode(bcd(seconds % 60)) << 8 | bcd(frame % base);
}

HRESULT SimDevice::readTimecode(PackedTimecode* timecode) {
    std::lock_guard lock(m_Lock);
    if (!present() || takeFault(false) == Fault::Fail) return E_FAIL;
    *timecode = timecodeLocked();
    return S_OK;
}

AvcOutcome SimDevice::avcTransaction(std::span<const uint8_t> command, std::span<uint8_t> response,
                                     size_t* length) {
    std::lock_guard lock(m_Lock);
    if (!present()) return AvcOutcome::Failed;
    // A failure or busy answer returns before the unit sees the command, so a mode change is not
    // applied.
    const Fault fault = takeFault(true);
    if (fault == Fault::Fail) return AvcOutcome::Failed;
    if (fault == Fault::Busy) return AvcOutcome::Busy;
    m_Unit.transact(command, response, length, timecodeLocked());
    // A wrong echo changes one byte of a real answer: the byte at VF_FUNCTION when the answer
    // reaches that far, else the byte at VF_OPCODE.
    if (fault == Fault::WrongEcho) {
        const size_t at = *length > fmt::VF_FUNCTION ? fmt::VF_FUNCTION : fmt::VF_OPCODE;
        response[at] ^= 0xFF;
    }
    m_Wake.notify_all();  // a deck command may open or close the stream
    return AvcOutcome::Answered;
}

int32_t SimDevice::transportMode() const {
    std::lock_guard lock(m_Lock);
    return m_Unit.transportMode();
}

PackedTimecode SimDevice::timecode() const {
    std::lock_guard lock(m_Lock);
    return timecodeLocked();
}

std::optional<uint8_t> SimDevice::setting(uint8_t page, uint8_t function) const {
    std::lock_guard lock(m_Lock);
    return m_Unit.setting(page, function);
}

bool SimDevice::setSetting(uint8_t page, uint8_t function, uint8_t value) {
    std::lock_guard lock(m_Lock);
    const bool ok = m_Unit.setSetting(page, function, value);
    m_Wake.notify_all();
    return ok;
}

}  // namespace plat::devices::sim
