// The player's control operations. The pipeline itself (build, threads, renders) is built
// elsewhere; until then the operations that need it fail with UMC_ERR_FAILED.
#include "AVSync.h"

#include "DecoderEvent.h"
#include "MessagePort.h"

AVSync::~AVSync() = default;

UMC::Status AVSync::Init(WindowHandle, uint32_t, PlayerSettings*, UMC::StreamDescription*, const uint8_t*,
                         int32_t, const uint8_t*, int32_t) {
    return UMC::UMC_ERR_FAILED;  // the pipeline is built elsewhere
}

UMC::Status AVSync::SetImageBitsCallback(ImageBitsCallBackFunc callback) {
    m_pfnImageBits.store(callback);
    return UMC::UMC_OK;
}

UMC::Status AVSync::SetSeparateAudio(bool separate) {
    m_bSeparateAudio.store(separate);
    return UMC::UMC_OK;
}

UMC::Status AVSync::SetAudioDevice(const GUID* device) {
    m_pAudioDevice.store(device);
    return UMC::UMC_OK;
}

UMC::Status AVSync::Start(int, int, int) {
    return UMC::UMC_ERR_FAILED;  // the pipeline is built elsewhere
}

UMC::Status AVSync::Stop() {
    {
        std::lock_guard lock(m_Mutex);
        if (m_pReader) {
            m_pReader->SetInvalidBreak(true);
            m_pReader->Close();
        }
        m_bStop.store(true);
        m_pReader.reset();
        m_bPipelineBuilt.store(false);
    }
    plat::postMessage(m_hNotify, m_uMessage, DECN_STOPPED, 0);
    return UMC::UMC_OK;
}

UMC::Status AVSync::GetStat(PlayerStat* out) {
    if (!out) return UMC::UMC_ERR_NULL_PTR;
    std::lock_guard lock(m_StatLock);
    *out = m_Stat;
    return UMC::UMC_OK;
}

void AVSync::PutLevel(uint16_t left, uint16_t right, uint8_t updated) {
    std::lock_guard lock(m_StatLock);
    m_Stat.LeftPeak = left;
    m_Stat.RightPeak = right;
    m_Stat.LevelUpdated = updated;
}

UMC::Status AVSync::Step() {
    return UMC::UMC_ERR_FAILED;  // the pipeline is built elsewhere
}

UMC::Status AVSync::Resume() {
    return UMC::UMC_ERR_FAILED;  // the pipeline is built elsewhere
}

UMC::Status AVSync::Pause() {
    return UMC::UMC_ERR_FAILED;  // the pipeline is built elsewhere
}

bool AVSync::IsPlaying() {
    return false;  // no player threads yet; they are built elsewhere
}

bool AVSync::IsStopped() { return m_bStop.load(); }

int AVSync::SetBlueBack(bool) {
    return 0;  // the renders are built elsewhere
}

UMC::Status AVSync::SetPlaybackRate(double rate, PlayerSettings*) {
    m_Rate.store(rate);  // reaching the splitter and the audio render is built elsewhere
    return UMC::UMC_OK;
}

UMC::Status AVSync::PushData(const uint8_t* data, int32_t length) {
    std::lock_guard lock(m_Mutex);
    return m_pReader ? m_pReader->PutData(data, length) : UMC::UMC_OK;
}

UMC::Status AVSync::PushDataWithPcm(const uint8_t* data, int32_t length, const uint8_t* pcm,
                                    int32_t pcmLength) {
    std::lock_guard lock(m_Mutex);
    return m_pReader ? m_pReader->PutBoth(data, length, pcm, pcmLength) : UMC::UMC_OK;
}
