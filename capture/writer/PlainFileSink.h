// The plain recording file of the DV (".dv") and MPEG-2 TS (".m2t") kinds: the stream's bytes as
// they came, with byte-exact splits into the next file.
#pragma once

#include "RecordingSink.h"

namespace capture {

struct WriterCore;

class PlainFileSink final : public RecordingSink {
public:
    PlainFileSink(WriterCore& core, std::unique_ptr<WriterFile> file);

    bool Ready() const override { return m_File != nullptr; }
    bool SoundFollowsAnnouncement() const override { return false; }
    void WriteVideo(std::unique_ptr<ChunkItem> video, std::vector<SplitPoint> cuts, bool closing) override;
    bool WriteRemainingSound() override { return false; }
    bool Reopen(std::unique_ptr<WriterFile> file) override;
    bool Close() override;

private:
    // Bytes [from, to) of the item at the file's end; false when they did not all reach it.
    bool Write(WriterFile& file, const ChunkItem& item, size_t from, size_t to);
    // Bytes and frames that reached the file.
    void Advance(uint64_t bytes, uint64_t frames);
    // Creates the file a split opens; a name taken meanwhile gives way to a free one, and `path`
    // says which was created. Null when none could be (errno says why).
    std::unique_ptr<WriterFile> CreateSplitFile(std::u16string& path);
    // False when the chunk did not reach a file completely.
    bool WriteItem(WriterFile* file, std::unique_ptr<ChunkItem> item, std::vector<SplitPoint> cuts);

    WriterCore& m_Core;
    // The pointer is swapped under the writer lock; the file itself is written by the writer
    // thread only (and closed after the thread ended). Installed only while null, so a pointer
    // the thread took under the lock stays valid while it writes.
    std::unique_ptr<WriterFile> m_File;
    uint64_t m_Pos = 0;  // owner of m_File
};

}  // namespace capture
