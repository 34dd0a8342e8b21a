// The duration of an elementary MPEG audio stream, by walking its frames.
#pragma once

#include "DataReader.h"

namespace UMC {

// From the reader's position: the first frame header that another header of the same version,
// layer and sampling frequency follows, then frame by frame while the headers keep those values.
// Seconds, or -1 when no such pair of frames is found. The reader is set back where it was.
double MeasureMpegAudioDuration(DataReader& reader);

}  // namespace UMC
