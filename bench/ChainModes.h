// The capture_chain_bench modes that run capture-run as a separate program on a 60 s tape.
#pragma once

#include <string>
#include <vector>

namespace bench {

// capture-run against dvgrab on the same tape at the same pacing: CPU seconds per stream second and
// peak memory of each, and the ratio.
int comparePeer(const std::vector<std::string>& tapes, double speed, int repeats);

// Records the looping tape at rising pacings and sorts every trial into lossless, overrun reported,
// or silently corrupt; prints the highest lossless pacing.
int sweepOverruns(const std::vector<std::string>& tapes, const std::vector<double>& speeds, double seconds);

}  // namespace bench
