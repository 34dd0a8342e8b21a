// The stream analysis state and its lock.
#include "StreamAnalysisState.h"

namespace capture {

// The detected flag is read before m_Format is reset so that the return reports the state before
// the reset; the whole reset happens under one lock hold, so no reader sees it half done.
bool StreamAnalysisState::reset() {
    std::lock_guard lock(m_Lock);
    const bool wasDetected = m_Format.detected == 1;
    m_Format.reset();
    m_TsState.reset();
    m_DvState.reset();
    m_DvAligned = 0;
    m_FormatScanLatch = 0;
    return wasDetected;
}

// The latch and the cleared flag are set under one lock hold, so an analyser never sees the stream
// undetected with the scan still allowed.
void StreamAnalysisState::dropDetection() {
    std::lock_guard lock(m_Lock);
    m_FormatScanLatch = 1;
    m_Format.detected = 0;
}

void StreamAnalysisState::latchFormatScan() {
    std::lock_guard lock(m_Lock);
    m_FormatScanLatch = 1;
}

// Only the latch is cleared; whether a stream counts as detected is left unchanged.
void StreamAnalysisState::rescanFormat() {
    std::lock_guard lock(m_Lock);
    m_FormatScanLatch = 0;
}

void StreamAnalysisState::restartDvAlignment() {
    std::lock_guard lock(m_Lock);
    m_DvAligned = 0;
}

void StreamAnalysisState::setDvGeometry(const DvFrameGeometry& geometry) {
    std::lock_guard lock(m_Lock);
    m_DvGeometry = geometry;
}

void StreamAnalysisState::setAspect(int32_t aspect) {
    std::lock_guard lock(m_Lock);
    m_Format.aspect = aspect;
}

void StreamAnalysisState::setFrameRate(int32_t frameRate) {
    std::lock_guard lock(m_Lock);
    m_Format.frameRate = frameRate;
}

// Only the value 1 counts as detected.
bool StreamAnalysisState::detected() {
    std::lock_guard lock(m_Lock);
    return m_Format.detected == 1;
}

int32_t StreamAnalysisState::formatCode() {
    std::lock_guard lock(m_Lock);
    return m_Format.formatCode;
}

DvFrameGeometry StreamAnalysisState::dvGeometry() {
    std::lock_guard lock(m_Lock);
    return m_DvGeometry;
}

// The four TS fields are copied under one lock hold, so they all come from the same detection
// state.
TsIndexContext StreamAnalysisState::tsIndexContext() {
    std::lock_guard lock(m_Lock);
    return {m_TsState.registration, m_TsState.videoPid, m_TsState.auxA1Pid, m_TsState.auxA2Pid};
}

}  // namespace capture
