// AV/C transactions over the FCP registers (see FcpChannel.h).
#include "FcpChannel.h"

#include <libraw1394/csr.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "AvcFrame.h"
#include "Log.h"

namespace plat::devices::firewire {
namespace {

constexpr nodeaddr_t FCP_COMMAND_REGISTER = CSR_REGISTER_BASE + CSR_FCP_COMMAND;
constexpr uint8_t RESPONSE_CODE_MASK = 0x0F;  // the upper nibble is the command/transaction set (0: AV/C)

int elapsedMs(std::chrono::steady_clock::time_point since) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since)
            .count());
}

}  // namespace

FcpChannel::~FcpChannel() {
    std::lock_guard lock(m_Lock);
    closeLocked();
}

bool FcpChannel::openLocked() {
    if (m_Handle) return true;
    m_Handle = m_Seam.newHandle();
    if (!m_Handle) return false;
    if (m_Seam.setPort(m_Handle, m_Port) < 0) {
        closeLocked();
        return false;
    }
    m_Seam.setUserdata(m_Handle, this);
    m_Seam.setFcpHandler(m_Handle, &FcpChannel::onFcp);
    if (m_Seam.startFcpListen(m_Handle) < 0) {
        closeLocked();
        return false;
    }
    return true;
}

void FcpChannel::closeLocked() {
    if (!m_Handle) return;
    m_Seam.stopFcpListen(m_Handle);
    m_Seam.destroyHandle(m_Handle);
    m_Handle = nullptr;
}

// The FCP handler runs inside loopIterate on the thread that waits for the answer.
thread_local FcpChannel* t_Waiting = nullptr;

int FcpChannel::onFcp(raw1394handle_t, nodeid_t node, int response, size_t length, unsigned char* data) {
    FcpChannel* self = t_Waiting;
    // Commands written to our own register, answers of other units and stale answers to an
    // earlier command are not this transaction's.
    if (!self || !response || data == nullptr || length < fmt::AVC_FRAME_MIN || node != self->m_Node)
        return 0;
    if (data[1] != self->m_Subunit ||
        (data[2] != self->m_Opcode && self->m_Opcode != fmt::AVC_OPCODE_TRANSPORT_STATE))
        return 0;
    self->m_Answer.assign(data, data + std::min(length, FCP_FRAME_CAPACITY));
    if ((data[0] & RESPONSE_CODE_MASK) == fmt::AVC_RESPONSE_INTERIM) {
        self->m_Interim = true;
    } else {
        self->m_Final = true;
    }
    return 0;
}

FcpChannel::Wait FcpChannel::awaitAnswer(int timeoutMs) {
    pollfd fd{m_Seam.getFd(m_Handle), POLLIN, 0};
    int left = timeoutMs;
    const bool interimBefore = m_Interim;
    do {
        const auto start = std::chrono::steady_clock::now();
        fd.revents = 0;
        const int ready = m_Seam.poll(&fd, 1, left);
        if (ready == 0) break;  // a poll that timed out waited all of `left`
        if (ready < 0 && errno != EINTR) return Wait::Failed;
        left -= elapsedMs(start);
        if (ready > 0) {
            t_Waiting = this;
            const int result = m_Seam.loopIterate(m_Handle);
            t_Waiting = nullptr;
            if (result < 0) return Wait::Failed;
        }
        if (m_Final) return Wait::Answered;
        if (m_Interim && !interimBefore) return Wait::Interim;
    } while (left > 0);
    return Wait::TimedOut;
}

AvcOutcome FcpChannel::transact(nodeid_t node, std::span<const uint8_t> command, std::span<uint8_t> response,
                                size_t* responseLength) {
    if (command.size() < fmt::AVC_FRAME_MIN || command.size() > FCP_FRAME_CAPACITY) return AvcOutcome::Failed;
    std::lock_guard lock(m_Lock);
    if (!openLocked()) return AvcOutcome::Failed;

    // The register takes whole quadlets; the frame is padded with zeros.
    quadlet_t frame[FCP_FRAME_CAPACITY / sizeof(quadlet_t)] = {};
    std::memcpy(frame, command.data(), command.size());
    const size_t written = (command.size() + 3) & ~size_t{3};

    m_Node = node;
    m_Subunit = command[1];
    m_Opcode = command[2];
    for (int attempt = 1; attempt <= FCP_ATTEMPTS; ++attempt) {
        m_Answer.clear();
        m_Final = false;
        m_Interim = false;
        if (m_Seam.write(m_Handle, node, FCP_COMMAND_REGISTER, written, frame) < 0) {
            // A bus reset makes writes of the old generation fail until its event was handled.
            awaitAnswer(0);
            continue;
        }
        Wait wait = awaitAnswer(FCP_RESPONSE_TIMEOUT_MS);
        if (wait == Wait::Interim) wait = awaitAnswer(FCP_INTERIM_TIMEOUT_MS);
        if (wait == Wait::Failed) break;
        if (wait == Wait::TimedOut && !m_Interim) continue;
        // The final answer, or the INTERIM one when no final answer followed it in time.
        const size_t n = std::min(m_Answer.size(), response.size());
        std::memcpy(response.data(), m_Answer.data(), n);
        response[0] &= RESPONSE_CODE_MASK;
        *responseLength = n;
        return AvcOutcome::Answered;
    }
    log(LogLevel::Info, "firewire", "node %04x: no answer to AV/C opcode %02x after %d attempts", node,
        m_Opcode, FCP_ATTEMPTS);
    return AvcOutcome::Failed;
}

}  // namespace plat::devices::firewire
