// The formats layer's probes read a file's start through a reader: peeks that never move it.
#pragma once

#include "DataReader.h"
#include "FileTypeProbe.h"

namespace UMC {

// Peeks of 1 to 4 bytes at an offset from the reader's position; a peek that does not deliver
// every byte asked for fails.
fmt::FilePeek PeekThrough(DataReader& reader);
// Copies of the bytes from the reader's position on; a copy that comes short at the end of the
// source gives what there is.
fmt::FileStartCopy StartCopyThrough(DataReader& reader);

}  // namespace UMC
