/*
 * Turns the layout that a subclass's BuildLayout reads into the splitter's track table. Each
 * layout track gets one TrackInfo, one TrackIndex and one optional AAC configuration, pushed in
 * the same order so one track number finds all three. The first video track and the first
 * non-video track start selected; later tracks of the same kind start deselected. Init then sets
 * AdtsPrefix as the sample-prefix writer, so samples of a track with an AAC configuration get an
 * ADTS header in front. Close and every failed Init after the base Init go through ReleaseAll,
 * which stops the reading and empties these tables.
 */
#include "FileSplitter.h"

#include <cstring>

#include "Log.h"

namespace UMC {

// The qualified call runs this class's Close, not a subclass override.
FileSplitter::~FileSplitter() { FileSplitter::Close(); }

Status FileSplitter::Init(SplitterParams* params, StreamDescription* description, bool live) {
    // m_pReader is set only by a successful earlier Init and is cleared by ReleaseAll, so a second
    // Init without a Close in between is refused.
    if (m_pReader) return UMC_ERR_FAILED;
    if (!params || !params->m_pDataReader) return UMC_ERR_NULL_PTR;
    Status status = IndexSplitter::Init(params, description, live);
    if (status != UMC_OK) return status;
    m_pDataReader = params->m_pDataReader;

    ContainerLayout layout;
    // BuildLayout runs after the base Init, so m_pReader is already set. Any failure except a
    // memory shortage is reported as UMC_ERR_FAILED.
    status = BuildLayout(layout);
    if (status != UMC_OK) {
        ReleaseAll();
        return status == UMC_ERR_ALLOC ? status : UMC_ERR_FAILED;
    }

    auto info = std::make_unique<SplitterInfo>();
    info->m_splitter_flags = params->m_lFlags;
    info->m_SystemType = SystemType();
    info->m_dRate.store(1.0);
    info->m_dDuration = layout.duration;
    bool haveVideo = false;
    bool haveAudio = false;
    for (ContainerTrack& track : layout.tracks) {
        auto t = std::make_unique<TrackInfo>();
        t->m_Type = track.trackType;
        // m_PID is the track's position in the table: the third track listed gets 2.
        t->m_PID = static_cast<uint32_t>(info->m_ppTrackInfo.size());
        // taken refers to the flag for this track's kind, and non-video tracks share the audio
        // flag. For example, video, audio, audio comes out as selected, selected, deselected.
        bool& taken = IsVideoTrack(track.trackType) ? haveVideo : haveAudio;
        t->m_isSelected.store(taken ? 0 : 1);
        taken = true;
        if (!track.decoderSpecific.empty()) {
            t->m_pDecSpecInfo = std::make_unique<MediaData>();
            if (t->m_pDecSpecInfo->Alloc(track.decoderSpecific.size()) != UMC_OK) {
                ReleaseAll();
                return UMC_ERR_ALLOC;
            }
            std::memcpy(t->m_pDecSpecInfo->GetDataPointer(), track.decoderSpecific.data(),
                        track.decoderSpecific.size());
            t->m_pDecSpecInfo->SetDataSize(track.decoderSpecific.size());
        }
        std::visit([&t](const auto& described) { t->m_StreamInfo = described; }, track.info);
        info->m_ppTrackInfo.push_back(std::move(t));
        // The entries are moved out of the layout, which is destroyed at return.
        m_pTrackIndex.emplace_back(std::move(track.entries));
        m_aac.push_back(track.aac);
    }
    info->m_nOfTracks = static_cast<uint32_t>(info->m_ppTrackInfo.size());
    m_pInfo = std::move(info);
    // Set last, once every table the writer reads is complete, because the reading threads call it
    // for each sample.
    m_SamplePrefix = [this](uint32_t track, uint32_t size, uint8_t* prefix) {
        return AdtsPrefix(track, size, prefix);
    };
    return UMC_OK;
}

uint32_t FileSplitter::AdtsPrefix(uint32_t track, uint32_t size, uint8_t* prefix) const {
    // Returns 0 prefix bytes for a track past the table, a track without an AAC configuration, or
    // a header that cannot be written. Otherwise the sample gets ADTS_HEADER_SIZE bytes in front.
    if (track >= m_aac.size() || !m_aac[track]) return 0;
    return fmt::WriteAdtsHeader(*m_aac[track], size, prefix) ? fmt::ADTS_HEADER_SIZE : 0;
}

Status FileSplitter::Close() {
    StopThreads();
    ReleaseAll();
    return UMC_OK;
}

void FileSplitter::ReleaseAll() {
    // The stop flag is set before the join, so running track threads leave their loops before the
    // buffers they fill are cleared below.
    m_bStop.store(true);
    JoinReadingThreads();
    m_ppBuffer.clear();
    m_ppHandedOut.clear();
    m_pIsHandedOut.clear();
    m_pTrackIndex.clear();
    m_SamplePrefix = nullptr;
    m_aac.clear();
    m_pInfo.reset();
    m_pReader = nullptr;
    m_pDataReader = nullptr;
}

}  // namespace UMC
