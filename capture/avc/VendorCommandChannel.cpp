#include "VendorCommandChannel.h"

namespace capture::avc {

namespace {

enum class Outcome { Answered, Busy, WrongEcho, Failed };

// Page, reserved and function bytes must come back as sent, or the answer belongs to another
// command.
constexpr size_t kEchoed[] = {fmt::VF_PAGE, fmt::VF_RESERVED2, fmt::VF_FUNCTION};

Outcome judge(HRESULT hr, const AvcVendorFrame& sent, const AvcVendorFrame& answer) {
    if (hr == S_FALSE) return Outcome::Busy;
    if (hr != S_OK) return Outcome::Failed;
    if (answer.length() < 0 || answer.length() > AVC_FRAME_CAPACITY) return Outcome::Failed;
    // A unit that does not know the command echoes it with REJECTED or NOT IMPLEMENTED; taking
    // that as an answer would read the echoed 0xFF request bytes as values.
    const uint8_t response = answer.response();
    if (response == fmt::AVC_RESPONSE_REJECTED || response == fmt::AVC_RESPONSE_NOT_IMPLEMENTED)
        return Outcome::Failed;
    if (response == fmt::AVC_RESPONSE_INTERIM) return Outcome::Busy;
    if (sent.length() >= static_cast<int>(fmt::VF_HEADER_SIZE)) {
        for (size_t offset : kEchoed) {
            const auto back = answer.at(offset);
            if (!back || *back != *sent.at(offset)) return Outcome::WrongEcho;
        }
    }
    return Outcome::Answered;
}

}  // namespace

bool VendorCommandChannel::SendVendorCommand(AvcVendorFrame& frame) const {
    DeviceGuard::Scope scope(m_Guard);
    IPIVREX* device = scope.device();
    if (!device || !device->HasDeckControl()) return false;
    const AvcVendorFrame sent = frame;
    for (int attempt = 1; attempt <= VENDOR_ECHO_ATTEMPTS; ++attempt) {
        frame = sent;
        switch (judge(device->SendRawCommand(frame.data(), frame.lengthPtr()), sent, frame)) {
            case Outcome::Answered:
                return true;
            case Outcome::Failed:
                return false;
            case Outcome::Busy:
                if (attempt >= VENDOR_BUSY_ATTEMPTS) return false;
                break;
            case Outcome::WrongEcho:
                if (attempt >= VENDOR_ECHO_ATTEMPTS) return false;
                break;
        }
    }
    return false;
}

}  // namespace capture::avc
