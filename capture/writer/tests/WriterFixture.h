// Shared set-up of the writer tests: a writer on the in-memory file layer with a fake clock, a
// recording window for its notifications and a host that hands out the next file name.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <numeric>
#include <vector>

#include "CaptureNotifier.h"
#include "FakeClock.h"
#include "MemoryFileSystem.h"
#include "RecordingWindow.h"
#include "WriterThread.h"

namespace capture::test {

// Hands out the writer's next file name and counts the requests.
struct FakeHost {
    virtual ~FakeHost() = default;
    WriterThread::NameSource names() {
        return [this] { return BuildNextFileName(); };
    }
    virtual std::u16string BuildNextFileName() {
        ++calls;
        if (whileNaming) whileNaming();
        return next;
    }
    std::u16string next = u"/rec/take0002.dv";
    int calls = 0;
    std::function<void()> whileNaming;  // runs while the writer waits for the name, e.g. the guard
};

// Distinct bytes per chunk, so a misplaced or reordered byte shows.
inline std::vector<uint8_t> ChunkBytes(int64_t id, size_t length) {
    std::vector<uint8_t> b(length);
    for (size_t i = 0; i < length; ++i) b[i] = static_cast<uint8_t>(id * 37 + i * 7 + (i >> 8));
    return b;
}

inline std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline std::vector<uint8_t> Slice(const std::vector<uint8_t>& b, size_t from, size_t to) {
    return std::vector<uint8_t>(b.begin() + static_cast<ptrdiff_t>(from),
                                b.begin() + static_cast<ptrdiff_t>(to));
}

class WriterFixture : public ::testing::Test {
protected:
    void SetUp() override { notifier.setWindow(window.handle(), WM_CAPTURE_STATUS); }

    WriterOptions Options(bool runThread = false) {
        WriterOptions o;
        o.fileSystem = &fs;
        o.clock = &clock;
        o.runThread = runThread;
        return o;
    }
    WriterThread& Make(WriterOptions o) {
        writer = std::make_unique<WriterThread>(notifier, host.names(), o);
        return *writer;
    }
    WriterThread& Make() { return Make(Options()); }

    void QueueVideo(int64_t id, size_t length = 1000) {
        const auto b = ChunkBytes(id, length);
        ASSERT_EQ(writer->QueueVideo(static_cast<uint32_t>(b.size()), id, b.data()), 1) << "chunk " << id;
    }
    void Cycles(int n) {
        for (int i = 0; i < n; ++i) writer->RunCycle();
    }
    // WM_COPYDATA texts received, as (code, text).
    std::vector<std::pair<uint64_t, std::u16string>> Texts() const {
        std::vector<std::pair<uint64_t, std::u16string>> out;
        for (const auto& m : window.messages())
            if (m.message == WM_COPYDATA) out.emplace_back(m.copyDataCode, m.text);
        return out;
    }

    plat::RecordingWindow window;
    CaptureNotifier notifier;
    FakeHost host;
    MemoryFileSystem fs{64u << 20};
    plat::FakeClock clock;
    std::unique_ptr<WriterThread> writer;
};

}  // namespace capture::test
