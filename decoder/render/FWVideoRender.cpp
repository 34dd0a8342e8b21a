/*
 * Writes each picture given to the null video render to a file as raw planes. Init opens the file,
 * truncated or at its end for append, before the null render starts. UnLockInputBuffer writes each
 * plane's lines of width times sample size bytes, leaving out the padding up to the pitch, and
 * Close reports any failed write. After the first failed write nothing more is written to that
 * file.
 */
#include "FWVideoRender.h"

#include "Log.h"
#include "Utf16.h"

namespace UMC {

namespace {

constexpr const char* kLogComponent = "render";

// The end mark the player gives behind the last picture: no time, no data.
bool IsEndMark(const VideoData& picture) { return picture.GetTime() < 0 && picture.GetDataSize() == 0; }

}  // namespace

FWVideoRender::~FWVideoRender() { FWVideoRender::Close(); }

Status FWVideoRender::Init(MediaReceiverParams* params) {
    auto* p = KitCast<FWVideoRenderParams>(params);
    if (!p) return UMC_ERR_NULL_PTR;
    {
        std::lock_guard lock(m_FileLock);
        const std::string path = plat::toUtf8(p->m_FileName);
        // Append opens read-write and seeks to the file's size; an empty path fails without
        // opening anything.
        const bool opened =
            !path.empty() && (p->m_bAppend ? m_File.open(path, plat::File::Mode::ReadWrite) &&
                                                 m_File.seek(m_File.size().value_or(0))
                                           : m_File.open(path, plat::File::Mode::CreateTruncate));
        if (!opened) {
            plat::log(plat::LogLevel::Error, kLogComponent,
                      "the picture file '%s' cannot be written (errno %d)", path.c_str(), m_File.lastError());
            return UMC_ERR_OPEN_FAILED;
        }
        m_bWriteFailed = false;
    }
    // If the null render fails to start, the file just opened is closed again so Init leaves
    // nothing open.
    const Status status = NULLVideoRender::Init(params);
    if (status != UMC_OK) {
        std::lock_guard lock(m_FileLock);
        m_File.close();
    }
    return status;
}

Status FWVideoRender::UnLockInputBuffer(MediaData* in, Status streamStatus) {
    const auto* picture = KitCast<VideoData>(in);
    // The end mark carries no picture, so nothing is written for it.
    if (picture && streamStatus == UMC_OK && !IsEndMark(*picture)) {
        std::lock_guard lock(m_FileLock);
        for (int32_t i = 0; i < picture->GetNumPlanes() && m_File.isOpen() && !m_bWriteFailed; ++i) {
            const VideoData::Plane& plane = picture->GetPlane(i);
            // For example, a plane 1920 samples wide with 1-byte samples gives 1920 bytes a line,
            // whatever its pitch.
            const size_t lineBytes =
                static_cast<size_t>(plane.nWidth) * static_cast<size_t>(plane.nSampleSize);
            // A plane without memory is skipped; a failed line ends this picture and stops all
            // later writes.
            for (int32_t line = 0; line < plane.nHeight && plane.pPlane && !m_bWriteFailed; ++line) {
                if (!m_File.write(plane.pPlane + static_cast<size_t>(line) * plane.nPitch, lineBytes)) {
                    m_bWriteFailed = true;
                    plat::log(plat::LogLevel::Error, kLogComponent, "writing a picture failed (errno %d)",
                              m_File.lastError());
                }
            }
        }
    }
    return NULLVideoRender::UnLockInputBuffer(in, streamStatus);
}

Status FWVideoRender::Close() {
    const Status status = NULLVideoRender::Close();
    std::lock_guard lock(m_FileLock);
    if (!m_File.isOpen()) return status;
    const bool closed = m_File.close();
    // The file is closed even after a failed write; the failure shows only in this status.
    return closed && !m_bWriteFailed ? status : UMC_ERR_FAILED;
}

}  // namespace UMC
