/*
 * Builds the vendor-dependent AV/C frames sent to the converter and reads bytes back within the
 * frame's current length. Each factory starts from a zeroed buffer, writes the shared header
 * through writeHeader, then fills its own page, function and data bytes and sets the length.
 */
#include "AvcVendorFrame.h"

#include "TavrinVendor.h"

namespace capture::avc {

void AvcVendorFrame::writeHeader(AvcCtype ctype, uint8_t reserved, uint8_t model) {
    m_Bytes[fmt::VF_CTYPE] = static_cast<uint8_t>(ctype);
    m_Bytes[fmt::VF_SUBUNIT] = fmt::AVC_SUBUNIT_UNIT;
    m_Bytes[fmt::VF_OPCODE] = fmt::AVC_OPCODE_VENDOR_DEPENDENT;
    // The three company-id bytes go out high byte first: bits 23..16, then 15..8, then 7..0.
    m_Bytes[fmt::VF_COMPANY_ID] = static_cast<uint8_t>(TAVRIN_VENDOR_COMPANY_ID >> 16);
    m_Bytes[fmt::VF_COMPANY_ID + 1] = static_cast<uint8_t>(TAVRIN_VENDOR_COMPANY_ID >> 8);
    m_Bytes[fmt::VF_COMPANY_ID + 2] = static_cast<uint8_t>(TAVRIN_VENDOR_COMPANY_ID);
    m_Bytes[fmt::VF_RESERVED] = reserved;
    m_Bytes[fmt::VF_MODEL] = model;
}

AvcVendorFrame AvcVendorFrame::modelQuery() {
    AvcVendorFrame f;
    // No page, function or data bytes are written; the query byte fills both the reserved and
    // model positions.
    f.writeHeader(AvcCtype::Status, fmt::VF_MODEL_QUERY_BYTE, fmt::VF_MODEL_QUERY_BYTE);
    f.m_Length = fmt::VF_LENGTH_MODEL_QUERY;
    return f;
}

AvcVendorFrame AvcVendorFrame::statusRequest(uint8_t model, uint8_t page, uint8_t function,
                                             uint8_t dataLength, int frameLength) {
    AvcVendorFrame f;
    f.writeHeader(AvcCtype::Status, 0x00, model);
    f.m_Bytes[fmt::VF_PAGE] = page;
    f.m_Bytes[fmt::VF_FUNCTION] = function;
    f.m_Bytes[fmt::VF_DATA_LENGTH] = dataLength;
    // Each requested data byte goes out as 0xFF for the answer to overwrite; a frameLength not
    // above VF_DATA fills nothing.
    for (int i = static_cast<int>(fmt::VF_DATA); i < frameLength; ++i) f.m_Bytes[i] = 0xFF;
    f.m_Length = frameLength;
    return f;
}

AvcVendorFrame AvcVendorFrame::control(uint8_t model, uint8_t page, uint8_t function,
                                       std::initializer_list<uint8_t> data) {
    AvcVendorFrame f;
    f.writeHeader(AvcCtype::Control, 0x00, model);
    f.m_Bytes[fmt::VF_PAGE] = page;
    f.m_Bytes[fmt::VF_FUNCTION] = function;
    f.m_Bytes[fmt::VF_DATA_LENGTH] = static_cast<uint8_t>(data.size());
    size_t pos = fmt::VF_DATA;
    for (uint8_t b : data) f.m_Bytes[pos++] = b;
    // The length is the offset after the last data byte, so two data bytes give VF_DATA + 2.
    f.m_Length = static_cast<int>(pos);
    return f;
}

std::optional<uint8_t> AvcVendorFrame::at(size_t offset) const {
    // A frame of length VF_DATA + 1 answers at(VF_DATA) but gives nothing for at(VF_DATA + 1), as
    // it does for any negative length.
    if (m_Length < 0 || offset >= static_cast<size_t>(m_Length) || offset >= m_Bytes.size())
        return std::nullopt;
    return m_Bytes[offset];
}

}  // namespace capture::avc
