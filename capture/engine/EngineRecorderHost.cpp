// The recorder's request that runs the engine's own detection reset.
#include "EngineRecorderHost.h"

#include "CaptureEngine.h"

namespace capture {

void EngineRecorderHost::onStreamLost() {
    m_Engine.ResetStreamState(0);
    m_Analysis.latchFormatScan();
}

}  // namespace capture
