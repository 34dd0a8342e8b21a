// The QuickTime movie of the YUY2 and Motion-JPEG kinds (MovieFile.h): one video chunk and at
// most one announced sound chunk per cycle, then the side-file snapshot and the mdat size patch.
#pragma once

#include "MovieFile.h"
#include "RecordingSink.h"

namespace capture {

struct WriterCore;

class MovieSink final : public RecordingSink {
public:
    explicit MovieSink(WriterCore& core);

    // Refuses a null record, another type, and sound other than 16-bit PCM.
    bool Open(const std::string& utf8Path, const StreamFormatRecord& format, int32_t streamType, int32_t wide,
              uint32_t created);

    bool Ready() const override { return true; }
    bool SoundFollowsAnnouncement() const override { return true; }
    void WriteVideo(std::unique_ptr<ChunkItem> video, std::vector<SplitPoint> cuts, bool closing) override;
    bool WriteRemainingSound() override;
    bool Reopen(std::unique_ptr<WriterFile>) override { return false; }  // a movie is never split
    bool Close() override;

private:
    // Side file and mdat size after the media of one cycle.
    void FinishCycle();

    WriterCore& m_Core;
    CMovieFile m_Movie;  // writer thread; opened and closed while no thread runs
};

}  // namespace capture
