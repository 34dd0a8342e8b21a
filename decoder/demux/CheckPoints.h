// Time jumps in a file's time stamps (a clock reset, a splice of two recordings): each check point
// is a byte position and the jump found there; every time read at or after a check point is reduced
// by its jump, so that the file's times run on across the jumps.
#pragma once

#include <cstdint>
#include <vector>

#include "UmcStatus.h"

namespace UMC {

class StreamParser;

class CheckPoints {
public:
    // Starts afresh for the parser whose times it corrects (null: no correction).
    void Reset(StreamParser* parser);
    StreamParser* GetParser() const { return m_pParser; }
    bool Empty() const { return m_Entries.empty(); }

    void Add(uint64_t position, double jump);
    // The time read at `position`, reduced by the jumps at or before it.
    double Correct(uint64_t position, double time) const;
    // For times read in order: corrects; a corrected time more than 1 s before or more than 10 s
    // after the previous one adds a check point there and is reduced by it.
    double Adjust(uint64_t position, double time);
    // The next time stamp from the parser's position before `limit` as the stream gives it, and the
    // byte position of its packet.
    Status ReadTime(uint64_t limit, double& time, uint64_t& position) const;

private:
    struct Entry {
        uint64_t position;
        double jump;
    };
    static constexpr double kMaxBackward = 1.0;
    static constexpr double kMaxForward = 10.0;

    StreamParser* m_pParser = nullptr;
    double m_dLastTime = -1.0;
    std::vector<Entry> m_Entries;  // in position order
};

}  // namespace UMC
