// AV/C transactions with the units of one bus: each command is written to the unit's FCP command
// register and its answer comes back to ours (IEC 61883-1 Function Control Protocol). Every wait is
// bounded: a unit answers within FCP_RESPONSE_TIMEOUT_MS or the command is sent again, at most
// FCP_ATTEMPTS times; after an INTERIM answer the final one is awaited up to FCP_INTERIM_TIMEOUT_MS,
// and when it does not come the INTERIM answer is handed back. One transaction at a time runs on
// a channel; callers on several threads are served in turn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "ExternalDevice.h"
#include "FireWireSeam.h"

namespace plat::devices::firewire {

constexpr int FCP_RESPONSE_TIMEOUT_MS = 100;  // AV/C: a unit answers (or answers INTERIM) within 100 ms
constexpr int FCP_ATTEMPTS = 3;
constexpr int FCP_INTERIM_TIMEOUT_MS = 1000;
// FCP frames are written in whole quadlets into a register that holds the largest AV/C frame.
constexpr size_t FCP_FRAME_CAPACITY = fmt::AVC_FRAME_CAPACITY;
// The longest a transaction can wait in all.
constexpr int FCP_WORST_CASE_WAIT_MS = FCP_ATTEMPTS * FCP_RESPONSE_TIMEOUT_MS + FCP_INTERIM_TIMEOUT_MS;

class FcpChannel {
public:
    FcpChannel(const FireWireSeam& seam, int port) : m_Seam(seam), m_Port(port) {}
    ~FcpChannel();
    FcpChannel(const FcpChannel&) = delete;
    FcpChannel& operator=(const FcpChannel&) = delete;

    // One transaction with the unit at `node`. `response` has room for FCP_FRAME_CAPACITY bytes.
    AvcOutcome transact(nodeid_t node, std::span<const uint8_t> command, std::span<uint8_t> response,
                        size_t* responseLength);

private:
    enum class Wait { Answered, Interim, TimedOut, Failed };
    bool openLocked();
    void closeLocked();
    // Handles events until the final answer came or `timeoutMs` ran out.
    Wait awaitAnswer(int timeoutMs);
    static int onFcp(raw1394handle_t handle, nodeid_t node, int response, size_t length, unsigned char* data);

    const FireWireSeam& m_Seam;
    const int m_Port;
    std::mutex m_Lock;                   // held for a whole transaction
    raw1394handle_t m_Handle = nullptr;  // guarded by m_Lock
    // The transaction in progress (guarded by m_Lock; the FCP handler runs inside awaitAnswer).
    nodeid_t m_Node = 0;
    uint8_t m_Subunit = 0;
    uint8_t m_Opcode = 0;
    std::vector<uint8_t> m_Answer;
    bool m_Final = false;
    bool m_Interim = false;
};

}  // namespace plat::devices::firewire
