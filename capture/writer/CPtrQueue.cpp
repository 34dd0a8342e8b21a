// Chunk queue of the recording writer.
#include "CPtrQueue.h"

#include <algorithm>
#include <iterator>

namespace capture {

namespace {
// Strict item cap, inclusive byte cap: with 600 of 1000 bytes queued, a 400-byte chunk fits and a
// 401-byte one does not.
bool fits(size_t items, uint64_t queued, size_t length, size_t maxItems, uint64_t maxBytes) {
    return length != 0 && items < maxItems && queued + length <= maxBytes;
}
}  // namespace

uint64_t ChunkFrames::countIn(size_t from, size_t to) const {
    // Starts ascend, so the second search begins at the first and the distance counts starts in
    // [from, to): {0, 188, 376} with from 100 and to 376 gives 1.
    const auto first = std::lower_bound(starts.begin(), starts.end(), from);
    return static_cast<uint64_t>(std::lower_bound(first, starts.end(), to) - first);
}

size_t ChunkFrames::wholeEnd(size_t from, size_t reached) const {
    if (reached <= from) return from;
    // From 0 and reached 500 with 188-byte units give 0 + 2 x 188 = 376.
    if (unitBytes != 0) return from + (reached - from) / unitBytes * unitBytes;
    // A frame ends where the next begins: the last start reached ends the whole frames before it.
    const auto after = std::upper_bound(starts.begin(), starts.end(), reached);
    // A start equal to reached counts as reached; none in [from, reached] means no frame was
    // completed.
    if (after == starts.begin() || *std::prev(after) < from) return from;
    return *std::prev(after);
}

void ChunkFrames::dropFront(size_t n) {
    // Starts in the taken bytes go and the rest shift down by n: {0, 188, 376} with n 200 leaves
    // {176}.
    std::erase_if(starts, [n](uint32_t start) { return start < n; });
    for (uint32_t& start : starts) start -= static_cast<uint32_t>(n);
}

bool CPtrQueue::push(int64_t id, std::vector<uint8_t>&& bytes, size_t maxItems, uint64_t maxBytes,
                     ChunkFrames frames) {
    // Checked before the move, so a refused buffer is left intact.
    if (!fits(m_Items.size(), m_Bytes, bytes.size(), maxItems, maxBytes)) return false;
    auto item = std::make_unique<ChunkItem>();
    item->id = id;
    item->bytes = std::move(bytes);
    item->frames = std::move(frames);
    m_Bytes += item->bytes.size();
    m_Items.push_back(std::move(item));
    return true;
}

bool CPtrQueue::push(int64_t id, std::span<const uint8_t> bytes, size_t maxItems, uint64_t maxBytes,
                     ChunkFrames frames) {
    if (!fits(m_Items.size(), m_Bytes, bytes.size(), maxItems, maxBytes)) return false;
    return push(id, std::vector<uint8_t>(bytes.begin(), bytes.end()), maxItems, maxBytes, std::move(frames));
}

void CPtrQueue::pushFront(std::unique_ptr<ChunkItem> item) {
    // The caps do not apply, so the put-back rest is never refused; null or empty items are
    // dropped.
    if (!item || item->bytes.empty()) return;
    m_Bytes += item->bytes.size();
    m_Items.push_front(std::move(item));
}

std::unique_ptr<ChunkItem> CPtrQueue::pop() {
    if (m_Items.empty()) return nullptr;
    auto item = std::move(m_Items.front());
    m_Items.pop_front();
    m_Bytes -= item->bytes.size();
    return item;
}

void CPtrQueue::clear() {
    m_Items.clear();
    m_Bytes = 0;
}

}  // namespace capture
