// An AV/C unit on the bus (see FireWireUnit.h).
#include "FireWireUnit.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "AvcTransport.h"
#include "DvProfile.h"
#include "FormatBlock.h"
#include "Utf16.h"

namespace plat::devices::firewire {

// The node is copied out of the identity so setNode can change it after a bus reset while the
// identity stays const; the FCP channel stays on the identity's port.
FireWireUnit::FireWireUnit(const FireWireSeam& seam, const UnitIdentity& identity)
    : m_Identity(identity), m_Node(identity.node), m_Fcp(seam, identity.port) {}

std::u16string FireWireUnit::devicePath() const {
    char path[160];
    // Vendor and model are cut to 24 bits and printed as six hex digits, the GUID as sixteen;
    // vendor 0x1234 appears as 001234.
    std::snprintf(path, sizeof path,
                  "\\\\?\\avc#fw1394&%06x&%06x#%016llx#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\global",
                  m_Identity.vendorId & 0xFFFFFFu, m_Identity.modelId & 0xFFFFFFu,
                  static_cast<unsigned long long>(m_Identity.guid));
    return plat::fromUtf8(path);
}

std::u16string FireWireUnit::friendlyName() const {
    // A ROM label wins; without one the name comes from the IDs, e.g. vendor 0x1234 and model 0x5
    // give "AV/C unit 001234-000005".
    if (!m_Identity.label.empty()) return plat::fromUtf8(m_Identity.label);
    char name[64];
    std::snprintf(name, sizeof name, "AV/C unit %06x-%06x", m_Identity.vendorId & 0xFFFFFFu,
                  m_Identity.modelId & 0xFFFFFFu);
    return plat::fromUtf8(name);
}

void FireWireUnit::learnStream() {
    std::array<uint8_t, FCP_FRAME_CAPACITY> answer{};
    size_t length = 0;
    // Any outcome but an answered, non-empty STABLE response leaves the defaults, DV at 60 Hz.
    if (transact(fmt::AvcOutputPlugSignalFormatCommand().frame(), answer, &length) != AvcOutcome::Answered ||
        length == 0 || answer[0] != fmt::AVC_RESPONSE_STABLE)
        return;
    const std::optional<fmt::AvcSignalFormat> format =
        fmt::ReadAvcOutputPlugSignalFormat(std::span(answer).first(std::min(length, answer.size())));
    if (!format) return;
    m_Stream = format->mpeg2Ts ? UnitStream::Hdv : UnitStream::Dv;
    m_Is50Hz = format->system625;
}

std::vector<MediaType> FireWireUnit::mediaTypes() const {
    // HDV offers one stream type with no format block; DV offers one video type whose picture size
    // and frame time come from the DV profile of the unit's system.
    if (m_Stream == UnitStream::Hdv)
        return {{MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT_STRIDE, FORMAT_None, {}}};
    const fmt::DvProfile& dv = *fmt::DvProfileOfDsf(m_Is50Hz);
    VideoInfo info{static_cast<int32_t>(dv.pictureWidth), static_cast<int32_t>(dv.pictureHeight),
                   dv.avgTimePerFrame, MEDIASUBTYPE_dvsd.Data1, 24};
    return {{MEDIATYPE_Video, MEDIASUBTYPE_dvsd, FORMAT_VideoInfo, makeVideoInfoHeader(info)}};
}

AvcOutcome FireWireUnit::transact(std::span<const uint8_t> command, std::span<uint8_t> response,
                                  size_t* length) {
    // Checked before every transaction, so a gone unit fails without touching the bus.
    if (!present()) return AvcOutcome::Failed;
    return m_Fcp.transact(node(), command, response, length);
}

}  // namespace plat::devices::firewire
