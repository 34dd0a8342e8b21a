// What the recording writer needs from the engine that owns it.
#pragma once

#include <string>

namespace capture {

class IWriterHost {
  public:
    virtual ~IWriterHost() = default;
    // Called on the writer thread when the next file of a split cannot be created: forms the
    // next free file name, keeps it for the free-space guard (which opens that file later) and
    // returns it. No writer lock is held during the call.
    virtual std::u16string BuildNextFileName() = 0;
};

}  // namespace capture
