// The player's built pipeline: track selection and the one teardown.
#include "Pipeline.h"

#include <algorithm>

namespace player {
namespace {

// Splitters that take the invalid-break flag: a reader or splitter waiting for live data gives up.
constexpr int32_t kInvalidBreakSystemTypes[] = {UMC::MPEG_SYSTEM_STREAM, UMC::RAW_DV_STREAM,
                                                UMC::RAW_MJPEG_STREAM};

}  // namespace

bool TakesInvalidBreak(int32_t systemType) {
    for (int32_t type : kInvalidBreakSystemTypes)
        if (type == systemType) return true;
    return false;
}

Pipeline::~Pipeline() { TearDown(0); }

void Pipeline::FindTracks(UMC::SplitterInfo& info) {
    hasAudioTrack = hasVideoTrack = false;
    audioInfo = nullptr;
    videoInfo = nullptr;
    audioRecord = videoRecord = nullptr;
    trackCount = info.m_nOfTracks;
    const size_t count = std::min<size_t>(info.m_nOfTracks, info.m_ppTrackInfo.size());
    for (size_t i = 0; i < count; ++i) {
        UMC::TrackInfo* track = info.m_ppTrackInfo[i].get();
        if (!track || !track->m_isSelected.load()) continue;
        // A track whose description is not of its kind cannot be played and is passed over.
        if (UMC::IsVideoTrack(track->m_Type) && track->GetVideoInfo()) {
            hasVideoTrack = true;
            videoTrack = static_cast<uint32_t>(i);
            videoInfo = track->GetVideoInfo();
            videoRecord = track->m_pDecSpecInfo.get();
        }
        if (UMC::IsAudioTrack(track->m_Type) && track->GetAudioInfo()) {
            hasAudioTrack = true;
            audioTrack = static_cast<uint32_t>(i);
            audioInfo = track->GetAudioInfo();
            audioRecord = track->m_pDecSpecInfo.get();
        }
    }
}

void Pipeline::DisableTrack(uint32_t track) {
    if (splitter) splitter->EnableTrack(track, 0);
}

void Pipeline::TearDown(int32_t systemType, const std::function<void()>& endUsers) {
    if (reader) reader->SetInvalidBreak(true);
    if (splitter && TakesInvalidBreak(systemType)) splitter->SetInvalidBreak(1);
    if (endUsers) endUsers();
    // A file never keeps a reading thread waiting, so a file's splitter stops first: closing the
    // file under its reading threads would take the bytes away in the middle of a read. A live
    // reader is closed first, which ends a read that waits for data.
    const bool fileInput = reader && !reader->IsLive();
    if (splitter && fileInput) splitter->Stop();
    if (reader) reader->Close();
    if (splitter && !fileInput) splitter->Stop();
    videoRender.reset();
    if (UMC::AudioRender* render = audioRender.exchange(nullptr)) {
        render->Stop();
        delete render;
    }
    // Users before what they use: the decoder before its converter, the wrapper before its codec
    // and buffer, the splitter before its reader.
    videoDecoder.reset();
    converter.reset();
    audioDecoder.reset();
    audioBuffer.reset();
    audioCodec.reset();
    splitter.reset();
    reader.reset();
    audioInfo = nullptr;
    videoInfo = nullptr;
    audioRecord = videoRecord = nullptr;
    hasAudioTrack = hasVideoTrack = false;
}

}  // namespace player
