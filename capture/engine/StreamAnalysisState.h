// The stream analysis state the capture thread's analysers work on (format, DV and TS detection,
// the last time code, the DV frame geometry, frame alignment and the format-scan latch), with the
// lock that guards it. The capture thread analyses under it; the program's thread, the status
// thread and the recorder's threads reset or read parts of it.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "DvAnalysisState.h"
#include "DvFrameGeometry.h"
#include "FormatFindings.h"
#include "StreamAnalyser.h"
#include "StreamFormatState.h"
#include "TimecodeStore.h"
#include "TsChunkIndexer.h"
#include "TsDetectionState.h"
#include "TsPacket.h"

namespace capture {

class StreamAnalysisState {
public:
    StreamAnalysisState() = default;
    StreamAnalysisState(const StreamAnalysisState&) = delete;
    StreamAnalysisState& operator=(const StreamAnalysisState&) = delete;

    // Runs fn(AnalysisState&) under the lock. found: the poll's findings, the capture thread's own.
    template <class Fn>
    auto withState(FormatFindings& found, Fn&& fn) {
        std::lock_guard lock(m_Lock);
        AnalysisState state{m_Format,    m_DvState,         m_TsState,      m_Timecode, m_DvGeometry,
                            m_DvAligned, m_FormatScanLatch, m_BlockScratch, found};
        return fn(state);
    }

    // Detection starts over (the time code and the DV geometry stay); true when a stream had
    // been detected.
    bool reset();
    // An integrity failure: the stream counts as not detected and the DV format scan is skipped
    // until the next reset or recording start.
    void dropDetection();
    // The stream was lost under a recording: the format scan is skipped until the next reset.
    void latchFormatScan();
    // A new recording starts: the format scan runs again.
    void rescanFormat();
    // Reading goes on at a position that may lie inside a frame.
    void restartDvAlignment();

    // CaptureInitialize's geometry from the device's video system.
    void setDvGeometry(const DvFrameGeometry& geometry);
    // A USB device's picture codes (-1: not one the engine handles).
    void setAspect(int32_t aspect);
    void setFrameRate(int32_t frameRate);

    bool detected();
    int32_t formatCode();
    DvFrameGeometry dvGeometry();
    TsIndexContext tsIndexContext();

private:
    std::mutex m_Lock;
    StreamFormatState m_Format;      // guarded by m_Lock
    DvAnalysisState m_DvState;       // guarded by m_Lock
    TsDetectionState m_TsState;      // guarded by m_Lock
    TimecodeStore m_Timecode;        // guarded by m_Lock
    DvFrameGeometry m_DvGeometry{};  // guarded by m_Lock
    int32_t m_DvAligned = 0;         // guarded by m_Lock
    int32_t m_FormatScanLatch = 0;   // guarded by m_Lock
    // A DIF block or TS packet across the ring's end; guarded by m_Lock.
    std::array<uint8_t, fmt::kTsPacketSize> m_BlockScratch{};
};

}  // namespace capture
