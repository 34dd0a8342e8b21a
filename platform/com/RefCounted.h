// Reference counting for COM-style objects: the last Release deletes.
#pragma once

#include <atomic>

#include "HResult.h"

namespace plat {

class RefCount {
public:
    ULONG addRef() { return ++m_Count; }
    // Returns the count after the release; the caller deletes at 0.
    ULONG release() { return --m_Count; }
    ULONG count() const { return m_Count.load(); }

private:
    std::atomic<ULONG> m_Count{1};
};

}  // namespace plat
