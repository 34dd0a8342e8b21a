// QuickTime movie cycles.
#include "MovieSink.h"

#include "WriterCore.h"

namespace capture {

MovieSink::MovieSink(WriterCore& core) : m_Core(core), m_Movie(core.fs) {}

bool MovieSink::Open(const std::string& utf8Path, const StreamFormatRecord& format, int32_t streamType,
                     int32_t wide, uint32_t created) {
    return m_Movie.Open(utf8Path, format, streamType, wide, created);
}

void MovieSink::FinishCycle() {
    if (!m_Movie.FinishCycle()) m_Core.FailIo("writing", m_Core.CurrentPath());
    m_Core.videoFrames.store(m_Movie.videoFrames());
    // A movie is never split, so the current file's frame count is the whole recording's.
    m_Core.fileFrames.store(m_Movie.videoFrames());
    m_Core.largestCount.store(m_Movie.largestCount());
    // The mdat header sits at kMovMdatOffset and m_MdatSize counts its 8 bytes, so 1000 media
    // bytes give a mdatSize of 1008, 1000 bytes written and a file end at 40 + 1008 = 1048, the
    // 48-byte file header plus the media.
    m_Core.bytesWritten.store(m_Movie.mdatSize() - 8);
    m_Core.currentFileBytes.store(m_Movie.mdatSize() + kMovMdatOffset);
}

void MovieSink::WriteVideo(std::unique_ptr<ChunkItem> video, std::vector<SplitPoint>, bool closing) {
    WriterCore& c = m_Core;
    // A movie deleted under the recording takes writes without complaint; they would be lost.
    if (!c.StillNamed(!m_Movie.removed(), c.CurrentPath())) return c.Recycle(std::move(video));
    std::unique_ptr<ChunkItem> audio;
    {
        std::lock_guard g(c.lock);
        m_Movie.SetUserText(c.userText);
        const ChunkItem* head = c.audioQueue.head();
        // At most one sound chunk goes with each picture chunk, and only one whose id the
        // announcement has reached, unless closing.
        if (head && (closing || head->id <= c.announcedAudio)) audio = c.audioQueue.pop();
    }
    bool ok = m_Movie.WriteVideoChunk(video->bytes);
    if (ok) c.lastWrittenVideo.store(video->id);
    // Sound is written only after its video chunk succeeded.
    if (ok && audio) {
        ok = m_Movie.WriteAudioChunk(audio->bytes);
        if (ok) c.lastWrittenAudio.store(audio->id);
    }
    if (!ok) c.FailIo("writing", c.CurrentPath());
    // The cycle end runs after a failed write too, so the published counts match what reached the
    // file.
    FinishCycle();
    c.Recycle(std::move(video));
    c.Recycle(std::move(audio));
}

// True whenever a chunk was taken, even if writing it failed; false once the recording failed or
// no sound is queued.
bool MovieSink::WriteRemainingSound() {
    WriterCore& c = m_Core;
    std::unique_ptr<ChunkItem> audio;
    {
        std::lock_guard g(c.lock);
        if (c.Failed()) return false;
        audio = c.audioQueue.pop();
    }
    if (!audio) return false;
    if (m_Movie.WriteAudioChunk(audio->bytes))
        c.lastWrittenAudio.store(audio->id);
    else
        c.FailIo("writing", c.CurrentPath());
    FinishCycle();
    c.Recycle(std::move(audio));
    return true;
}

bool MovieSink::Close() {
    std::u16string path;
    {
        std::lock_guard g(m_Core.lock);
        m_Movie.SetUserText(m_Core.userText);
        path = m_Core.path;
    }
    const bool named = m_Core.StillNamed(!m_Movie.removed(), path);
    // The movie is closed before the name check is combined, so its final header is written even
    // when the file lost its name.
    return m_Movie.Close() && named;
}

}  // namespace capture
