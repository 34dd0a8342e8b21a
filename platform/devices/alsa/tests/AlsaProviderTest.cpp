/*
 * Checks that the ALSA provider lists, under the audio input category, one entry per capture
 * device of each card whose driver is USB-Audio, and that it skips other cards and cards that fail
 * to open. It also checks that it lists nothing for video, derives the expected interface names,
 * and binds an entry to a filter offering 16-bit 48 kHz stereo PCM. After the cards are unplugged,
 * the same provider lists nothing and no longer binds the old entry. ScriptedAlsa supplies the
 * card table through scripted.api().
 */
#include <gtest/gtest.h>

#include "AlsaProvider.h"
#include "DeviceCategory.h"
#include "FormatBlock.h"
#include "ScriptedAlsa.h"

using namespace plat::devices;

namespace {

// Builds an AlsaCard in the field order id, name, driver, then the numbers of its capture devices.
AlsaCard card(std::string id, std::string name, std::string driver, std::vector<int> capture) {
    return {std::move(id), std::move(name), std::move(driver), std::move(capture)};
}

TEST(AlsaProvider, ListsTheCaptureDevicesOfUsbCards) {
    alsatest::ScriptedAlsa scripted;
    scripted.cards[0] = card("PCH", "HDA Intel PCH", "HDA-Intel", {0});  // not a USB card
    scripted.cards[1] = card("C920", "HD Pro Webcam C920", "USB-Audio", {0});
    scripted.cards[2] = card("Speaker", "USB Speaker", "USB-Audio", {});  // playback only
    scripted.cards[4] = card("Mixer", "Studio Mixer", "USB-Audio", {0, 2});
    // The scripted nextCard merges cards and cardErrors, so card 3 is still visited and cardInfo
    // fails for it; the walk runs 0, 1, 2, 3, 4.
    scripted.cardErrors[3] = -EACCES;  // no permission: skipped with an info line
    auto provider = AlsaProvider::create(scripted.api(), nullptr);

    // Tracing the table: card 1 device 0 gets waveInId 0, card 4 device 0 gets 1, and card 4
    // device 2 gets 2. Only a device other than 0 gets the "(device N)" suffix.
    const auto entries = provider->enumerate(CLSID_AudioInputDeviceCategory);
    struct Expected {
        const char16_t* name;
        int32_t waveInId;
    };
    const Expected expected[] = {
        {u"HD Pro Webcam C920", 0}, {u"Studio Mixer", 1}, {u"Studio Mixer (device 2)", 2}};
    // ASSERT rather than EXPECT, so the loop below never indexes past either array.
    ASSERT_EQ(entries.size(), std::size(expected));
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].friendlyName, expected[i].name);
        EXPECT_EQ(entries[i].waveInId, expected[i].waveInId);
        EXPECT_FALSE(entries[i].devicePath);
    }
    EXPECT_TRUE(provider->enumerate(CLSID_VideoInputDeviceCategory).empty());
    // Each name embeds the card id, then the device number, then the card number: Mixer&2#4 is
    // device 2 of card 4.
    EXPECT_EQ(provider->interfaceNames(),
              (std::vector<std::u16string>{
                  u"\\\\?\\usb#alsa&C920&0#1#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\wave",
                  u"\\\\?\\usb#alsa&Mixer&0#4#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\wave",
                  u"\\\\?\\usb#alsa&Mixer&2#4#{65e8773d-8f56-11d0-a3b9-00a0c9223196}\\wave"}));

    // The filter offers 16-bit PCM, 48 kHz stereo.
    std::shared_ptr<DeviceInstance> instance;
    // entries[0] is the webcam on card 1.
    ASSERT_EQ(provider->createInstance(entries[0], &instance), S_OK);
    std::shared_ptr<Filter> filter;
    ASSERT_EQ(instance->filter(&filter), S_OK);
    const auto types = filter->pins()[0]->mediaTypes();
    ASSERT_EQ(types.size(), 1u);
    EXPECT_EQ(types[0].majortype, MEDIATYPE_Audio);
    EXPECT_EQ(types[0].subtype, MEDIASUBTYPE_PCM);
    EXPECT_EQ(types[0].formattype, FORMAT_WaveFormatEx);
    const auto wave = readWaveFormatEx(types[0].format);
    ASSERT_TRUE(wave);
    EXPECT_EQ(wave->channels, 2);
    EXPECT_EQ(wave->samplesPerSec, 48000u);
    EXPECT_EQ(wave->bitsPerSample, 16);

    // Unplugged: nothing listed, and the listed entry no longer binds.
    scripted.cards.clear();
    // With both maps empty, the first nextCard call already yields -1, so the walk visits no card.
    scripted.cardErrors.clear();
    EXPECT_TRUE(provider->enumerate(CLSID_AudioInputDeviceCategory).empty());
    // The instance bound before the unplug is left as it was; only a new bind of the stale entry
    // fails.
    EXPECT_EQ(provider->createInstance(entries[0], &instance), VFW_E_DEVICE_GONE);
}

}  // namespace
