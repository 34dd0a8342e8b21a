// The recording index: one node per DV frame start or MPEG-2 TS GOP start of the running
// recording, in stream order, with the chunk it lies in, its byte offset there and the
// camcorder's recording date and time once known. The capture thread appends, completes, walks
// and prunes; an API thread empties the list only while no recording runs.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace capture {

// Recording chunk counter: 0 for the first chunk of a recording, -1 for "none". Signed, so that
// "none" compares below every real chunk.
using ChunkId = int64_t;
constexpr ChunkId kNoChunk = -1;

// A place in the recording: a chunk and a byte offset in it. {-1, -1} lies before every place.
struct IndexPosition {
    ChunkId chunkId = kNoChunk;
    int32_t offset = -1;

    friend auto operator<=>(const IndexPosition&, const IndexPosition&) = default;
};

// 33-bit decoding time stamps are compared without the bits above bit 32.
constexpr uint64_t kTimeStampMask = (uint64_t{1} << 33) - 1;

struct FrameIndexNode {
    ChunkId chunkId = kNoChunk;
    uint64_t key = 0;       // MPEG-2 TS: DTS of the GOP's video PES (33 bits); unused for DV
    int32_t offset = 0;     // DV frame's first DIF block, or the TS packet with PES and sequence header
    bool complete = false;  // the date question is settled: it has a date, or none will come
    int64_t time = 0;       // local recording date and time in seconds since 1970; 0 when none

    IndexPosition position() const { return {chunkId, offset}; }
};

// What indexing one chunk gives the capture thread.
struct ChunkIndex {
    int32_t splitOffset = -1;  // first frame or GOP start that can begin a new file; -1 for none
    uint64_t frames = 0;       // frames that began in the chunk, for the recorded-frames count
    // Where each counted frame begins (a TS frame: the packet of its PES start), ascending; the
    // writer counts from them what reached each file.
    std::vector<uint32_t> frameStarts;
};

class FrameIndexList {
public:
    void append(const FrameIndexNode& node);
    std::optional<FrameIndexNode> last() const;
    size_t count() const;
    // The node at a zero-based position, or nothing when the position is not below the count.
    std::optional<FrameIndexNode> get(size_t position) const;
    void clear();

    // Gives the date to the first node not yet complete whose key equals the time stamp (33 bits)
    // and completes it. False when no node matches.
    bool completeFirstWithKey(uint64_t timeStamp, int64_t time);
    // Gives the date to the newest node and completes it. False when the list is empty.
    bool completeLast(int64_t time);
    // Unlinks head nodes while drop(head) holds; returns how many went.
    template <class Pred>
    size_t dropHeadWhile(Pred&& drop) {
        std::lock_guard lock(m_Mutex);
        size_t n = 0;
        while (!m_Nodes.empty() && drop(std::as_const(m_Nodes.front()))) {
            m_Nodes.pop_front();
            ++n;
        }
        return n;
    }
    // Runs fn over the nodes (a const std::deque<FrameIndexNode>&, head first) under the lock.
    template <class Fn>
    decltype(auto) read(Fn&& fn) const {
        std::lock_guard lock(m_Mutex);
        return fn(std::as_const(m_Nodes));
    }

private:
    mutable std::mutex m_Mutex;
    std::deque<FrameIndexNode> m_Nodes;  // guarded by m_Mutex
};

}  // namespace capture
