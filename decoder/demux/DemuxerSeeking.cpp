// The demuxer's seeking, play rates and duration for files: the seek by time over the check
// points, the byte position, fast forward's skipping and the duration estimates.
#include <algorithm>
#include <cmath>

#include "Demuxer.h"

namespace UMC {

void Demuxer::CountMasterFrame() {
    ++m_uiMasterFrames;
    m_uiMasterBytes += m_uiReadySize;
}

double Demuxer::MasterFrameRate() const {
    const int32_t master = m_iMasterTrack.load();
    const Mpeg2TrackInfo* info = master >= 0 ? m_pParser->GetTrackInfo(uint32_t(master)) : nullptr;
    const VideoStreamInfo* video = info ? std::get_if<VideoStreamInfo>(&info->m_StreamInfo) : nullptr;
    return video && video->FrameRate > 0 ? video->FrameRate : kDefaultFrameRate;
}

void Demuxer::SkipAhead() {
    // Fast forward: jump over half a second of bytes per frame, times the rate and the skip step.
    if (m_uiSourceSize == 0 || m_Span.byteRate <= 0) return;
    const double bytes = std::floor(m_Span.byteRate * 0.5 / MasterFrameRate()) * m_dRate * m_uiSkipStep;
    const uint64_t target = m_Ready.position + uint64_t(bytes);
    // Only forward: a jump shorter than what the parser has read past the frame (several frames in
    // one packet) would bring the same frames again, for ever.
    if (target > m_pParser->GetPosition() && target < m_uiSourceSize) m_pParser->SetPosition(target);
}

double Demuxer::GetDuration() const {
    if (m_Span.duration >= 0) return m_Span.duration;
    if (m_pParser->GetDuration() >= 0) return m_pParser->GetDuration();
    const int32_t master = m_iMasterTrack.load();
    const Mpeg2TrackInfo* info = master >= 0 ? m_pParser->GetTrackInfo(uint32_t(master)) : nullptr;
    if (!info || m_uiSourceSize == 0) return -1.0;
    if (const auto* video = std::get_if<VideoStreamInfo>(&info->m_StreamInfo)) {
        if (video->FrameRate <= 0 && video->BitRate > 0)
            return double(m_uiSourceSize) / (video->BitRate / 8.0);
        const bool counted = m_uiMasterFrames > kFramesForRate || m_bEndOfStream || m_bBufferFull;
        if (counted && m_uiMasterBytes > 0)
            return double(m_uiSourceSize) / double(m_uiMasterBytes.load()) * m_uiMasterFrames.load() /
                   MasterFrameRate();
    } else if (const auto* audio = std::get_if<AudioStreamInfo>(&info->m_StreamInfo);
               audio && audio->BitRate > 0) {
        return double(m_uiSourceSize) / (audio->BitRate / 8.0);
    }
    return -1.0;
}

void Demuxer::ResetAssemblers() {
    m_iCurTrack = -1;
    for (uint32_t i = 0; i < kMaxTracks; ++i) {
        ReleaseHeldFrame(i);
        if (m_pFC[i]) m_pFC[i]->Reset();
        if (m_pOutput[i]) m_pOutput[i]->Close();
    }
}

Status Demuxer::SetPosition(uint64_t position) {
    if (!m_pParser) return UMC_ERR_NOT_INITIALIZED;
    const Status status = m_pParser->SetPosition(position);
    if (status != UMC_OK) return status;
    m_bEndOfStream = 0;
    ResetAssemblers();
    if (m_dRate < 0) StartReverseWindow(position);
    return UMC_OK;
}

Status Demuxer::SetRate(double rate) {
    if (!m_pParser) return UMC_ERR_NOT_INITIALIZED;
    m_dRate = rate;
    m_Info.m_dRate.store(rate);
    m_uiSkipStep = 1;
    m_dSkipHint = -1.0;
    m_bEndOfStream = 0;
    ResetAssemblers();
    if (rate < 0 && MasterIsVideo()) {
        StartReverseWindow(m_pParser->GetPosition());
        return UMC_OK;
    }
    return UMC_ERR_FAILED;  // only a negative rate with a video master changes direction
}

Status Demuxer::SetSkipHint(double hint) {
    if (hint > 0 && hint > m_dSkipHint) ++m_uiSkipStep;
    m_dSkipHint = hint;
    return UMC_OK;
}

Status Demuxer::SetTimePosition(double seconds) {
    if (!m_pParser) return UMC_ERR_NOT_INITIALIZED;
    if (!m_CheckPoints.GetParser() || m_uiSourceSize == 0 || m_Span.duration <= 0) {
        const double duration = GetDuration();
        const double byteRate = duration > 0 ? double(m_uiSourceSize) / duration : 0.0;
        return SetPosition(uint64_t(std::max(0.0, seconds * byteRate)));
    }
    const double target = std::clamp(m_Span.firstTime + seconds, m_Span.firstTime, m_Span.lastTime);
    ResetAssemblers();
    // Interpolate between the bracketing probes until a time stamp lies close enough to the target.
    uint64_t lowPosition = m_Span.firstPosition, highPosition = m_Span.lastPosition;
    double lowTime = m_Span.firstTime, highTime = m_Span.lastTime;
    uint64_t chosen = lowPosition;
    for (int i = 0; i < kSeekProbes && highTime > lowTime; ++i) {
        const double share = (target - lowTime) / (highTime - lowTime);
        const uint64_t at = lowPosition + uint64_t(share * double(highPosition - lowPosition));
        double time = 0;
        uint64_t position = 0;
        if (m_pParser->SetPosition(at) != UMC_OK ||
            m_CheckPoints.ReadTime(highPosition + 1, time, position) != UMC_OK)
            break;
        time = m_CheckPoints.Correct(position, time);
        chosen = position;
        if (std::fabs(time - target) < kSeekTolerance) break;
        if (time < target) {
            lowPosition = position;
            lowTime = time;
        } else {
            highPosition = position;
            highTime = time;
        }
    }
    return SetPosition(chosen);
}

}  // namespace UMC
