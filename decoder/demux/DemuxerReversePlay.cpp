// The demuxer's reverse play: windows of the file read forward from the end backwards, the master
// track's frames of each window handed out in order.
#include "Demuxer.h"
#include "TrackRules.h"

namespace UMC {

bool Demuxer::MasterIsVideo() const {
    const int32_t master = m_iMasterTrack.load();
    const Mpeg2TrackInfo* info = master >= 0 ? m_pParser->GetTrackInfo(uint32_t(master)) : nullptr;
    return info && Assembler(uint32_t(master)) && IsVideoTrack(info->m_Type);
}

void Demuxer::StartReverseWindow(uint64_t end) {
    m_Reverse.end = end;
    m_Reverse.length = kReverseWindow;
    m_Reverse.start = end > kReverseWindow ? end - kReverseWindow : 0;
    m_Reverse.reading = false;
    m_Reverse.frames = 0;
}

void Demuxer::ReadReverseWindow() {
    // The master's assembler starts afresh at the window's first byte.
    const uint32_t master = uint32_t(m_iMasterTrack.load());
    ReleaseHeldFrame(master);
    m_pFC[master]->Reset();
    m_pParser->SetPosition(m_Reverse.start);
    m_Reverse.reading = true;
    m_Reverse.flushed = false;
    m_Reverse.frames = 0;
}

// The window was read: the one before it comes next; a window that gave no frame is read again at
// twice the length. false at the start of the file.
bool Demuxer::NextReverseWindow() {
    m_Reverse.reading = false;
    if (m_Reverse.frames == 0) {
        if (m_Reverse.start == 0) return false;
        m_Reverse.length *= 2;
    } else {
        if (m_Reverse.start == 0) return false;
        m_Reverse.end = m_Reverse.start;
    }
    m_Reverse.start = m_Reverse.end > m_Reverse.length ? m_Reverse.end - m_Reverse.length : 0;
    return true;
}

Status Demuxer::PullNextPacketReverse(MediaData* data, uint32_t* track) {
    if (!MasterIsVideo()) return UMC_ERR_FAILED;
    const uint32_t master = uint32_t(m_iMasterTrack.load());
    FrameConstructor* fc = m_pFC[master].get();
    // Each window is read forward; its master frames come out in order, then the window before.
    for (;;) {
        if (m_Reverse.reading && fc->TakeAssembledFrame(m_Ready, m_uiReadySize)) {
            if (m_Ready.position < m_Reverse.end) {
                ++m_Reverse.frames;
                *track = master;
                DescribeAssembled(data);
                return UMC_OK;
            }
            // A frame of the window after this one: every frame of this window is out.
            if (!NextReverseWindow()) break;
            continue;
        }
        if (!m_Reverse.reading) {
            ReadReverseWindow();
            continue;
        }
        uint32_t t = 0;
        Status status = m_pParser->CheckNextData(&m_Packet, &t);
        if (status == UMC_ERR_END_OF_STREAM) {
            if (!m_Reverse.flushed) {
                fc->UnLockInputBuffer(nullptr, UMC_ERR_END_OF_STREAM);  // the file's last frame
                m_Reverse.flushed = true;
            } else if (!NextReverseWindow()) {
                break;
            }
            continue;
        }
        if (status != UMC_OK) return status;
        if (t != master) {
            if (const Status skipped = m_pParser->MoveToNextHeader(); skipped != UMC_OK) return skipped;
            continue;
        }
        if (const Status fed = FeedPacket(*fc, t); fed != UMC_OK) return fed;
    }
    m_bEndOfStream = 1;
    return UMC_ERR_END_OF_STREAM;
}

}  // namespace UMC
