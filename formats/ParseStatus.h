// The outcome of every parser of the stream-format layer.
#pragma once

namespace fmt {

// NeedMore: the bytes end before the structure does; Invalid: the bytes are not the structure.
enum class ParseStatus { NeedMore, Invalid, Ok };

}  // namespace fmt
