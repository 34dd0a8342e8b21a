/*
 * Checks the device object against simulated devices without running a graph. It covers opening
 * with no device attached, USB DV units of either video system, and an AV/C converter reached
 * through the raw command pass-through. Each test adds its devices, sets a format mask, opens, and
 * then reads back what the open reported.
 */
#include <gtest/gtest.h>

#include "PivrexFixture.h"
#include "TavrinVendor.h"

using namespace plat::devices;
using namespace plat::devices::sim;
using pivrextest::PivrexTest;
using pivrextest::text;

namespace {

// What every device object does without a graph is the device-object contract (testsupport/contract).
TEST_F(PivrexTest, OpeningFailsWithoutADevice) {
    // With no device added, opening fails with E_FAIL and leaves no video device open.
    DeviceRecord record{};
    device->SetFormatMask(2);
    EXPECT_EQ(device->OpenVideoDevice(&record), E_FAIL);
    EXPECT_EQ(device->IsVideoOpen(), 0);
}

TEST_F(PivrexTest, UsbDvVideoSystemAndNoTimecodeReader) {
    // Runs once per video system: a 625-line unit must report system 1 and a 525-line unit system
    // 0.
    for (const bool is625 : {true, false}) {
        auto dv = add(is625 ? "usb50" : "usb60", SimKind::Dv, SimBus::Usb, SimAvcRole::None,
                      simtest::difFrames(1, is625));
        DeviceRecord record{};
        plat::copyBounded(record.DevicePath, DEVICE_NAME_CHARS, dv->devicePath());
        device->SetFormatMask(STREAMMASK_DV);
        ASSERT_EQ(device->OpenVideoDevice(&record), S_OK);
        EXPECT_EQ(record.Bus, BUS_USB);
        int value = 0;
        device->GetVideoSystem(&value);
        EXPECT_EQ(value, is625 ? 1 : 0);
        // A USB unit has no time code reader, so GetTimecode still succeeds but yields -1. It also
        // has no deck, so device type and deck mode fail and deck control reads 0.
        EXPECT_EQ(device->GetTimecode(&value), S_OK);
        EXPECT_EQ(value, -1);
        EXPECT_EQ(device->GetDeviceType(&value), E_FAIL);
        EXPECT_EQ(device->HasDeckControl(), 0);
        EXPECT_EQ(device->GetDeckMode(&value), E_FAIL);
    }
}

TEST_F(PivrexTest, KessaAnswersVendorCommandsThroughTheRawPassThrough) {
    add("Box", SimKind::Dv, SimBus::Avc, SimAvcRole::Kessa, simtest::difFrames(1, false));
    DeviceRecord record{};
    device->SetFormatMask(STREAMMASK_DV);
    ASSERT_EQ(device->OpenVideoDevice(&record), S_OK);
    // Laid out the way SimAvcUnit::vendorCommand reads a frame: ctype, subunit, opcode, then the
    // 24-bit company id in three bytes, high byte first, then two more bytes. The length of 8
    // covers exactly these bytes.
    uint8_t frame[AVC_FRAME_CAPACITY] = {0x01,
                                         0xFF,
                                         0x00,
                                         uint8_t(TAVRIN_VENDOR_COMPANY_ID >> 16),
                                         uint8_t(TAVRIN_VENDOR_COMPANY_ID >> 8),
                                         uint8_t(TAVRIN_VENDOR_COMPANY_ID),
                                         0xFF,
                                         0xFF};
    int length = 8;
    ASSERT_EQ(device->SendRawCommand(frame, &length), S_OK);
    // The answer keeps its length of 8 and carries the unit's model in byte 7.
    EXPECT_EQ(length, 8);
    EXPECT_EQ(frame[7], MODEL_KESSA);
    // A length one byte beyond the frame capacity gives E_INVALIDARG, and a null frame gives
    // E_POINTER.
    length = AVC_FRAME_CAPACITY + 1;
    EXPECT_EQ(device->SendRawCommand(frame, &length), E_INVALIDARG);
    EXPECT_EQ(device->SendRawCommand(nullptr, &length), E_POINTER);
}

}  // namespace
