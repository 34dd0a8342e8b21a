// The status thread's requests that run the engine's own operations.
#include "EngineStatusHost.h"

#include "CaptureEngine.h"

namespace capture {

void EngineStatusHost::resetStreamState(int notify) { m_Engine.ResetStreamState(notify); }

void EngineStatusHost::stopRecording(StopReason reason) { m_Engine.StopRecordingAfterDrain(reason); }

}  // namespace capture
