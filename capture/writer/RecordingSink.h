// Where the writer thread puts a recording's bytes: a plain file of the stream's own bytes with
// byte-exact splits (PlainFileSink), or a QuickTime movie with its sound (MovieSink).
//
// Called on the writer thread, and by the writer's close once that thread ended; never under the
// writer lock unless a method says so.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CPtrQueue.h"
#include "WriterFile.h"

namespace capture {

// The plain file ends `offset` bytes into chunk `chunkId`; the rest goes into `path`.
struct SplitPoint {
    int64_t chunkId;
    int64_t offset;
    std::u16string path;
};

class RecordingSink {
public:
    virtual ~RecordingSink() = default;
    // True while a chunk can be written (a plain recording has no file after a failed split).
    // Under the writer lock.
    virtual bool Ready() const = 0;
    // True when the announcement also lets the sound through.
    virtual bool SoundFollowsAnnouncement() const = 0;
    // Writes one video chunk, ending the file at each of its split points (ascending offsets).
    virtual void WriteVideo(std::unique_ptr<ChunkItem> video, std::vector<SplitPoint> cuts, bool closing) = 0;
    // Closing: writes a sound chunk queued after the last picture; false when none was left.
    virtual bool WriteRemainingSound() = 0;
    // A new file for a recording that lost its file at a failed split; false when the sink keeps
    // one file for the whole recording. Called while the writer thread runs.
    virtual bool Reopen(std::unique_ptr<WriterFile> file) = 0;
    // Ends the file (a movie gets its final header). False when that failed.
    virtual bool Close() = 0;
};

}  // namespace capture
