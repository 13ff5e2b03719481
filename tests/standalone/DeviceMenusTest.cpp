// The settings sheet's device menus: over the JACK server's devices as the program meets them,
// over the tests' fake devices for rates and buffer sizes of their own, and over lists of MIDI
// devices (these machines have none).
#include "settingsui/DeviceMenus.h"
#include "settingsui/SettingsSheet.h"

#include "FakeAudioDevices.h"
#include "JackTestClient.h"
#include "WindowPixels.h"

#include <gtest/gtest.h>

namespace
{
using namespace settingsui::devicemenus;

// A plain copy of what a menu entry shows, so that a whole menu can be compared with an expected
// list in one assertion.
struct Item
{
    int id;
    juce::String text;
    bool enabled, ticked;
    bool operator==(const Item& other) const
    {
        return id == other.id && text == other.text && enabled == other.enabled && ticked == other.ticked;
    }
};

// GoogleTest finds this through the argument's namespace and prints readable entries when a
// comparison fails.
std::ostream& operator<<(std::ostream& out, const Item& item)
{
    return out << "{" << item.id << ", \"" << item.text << "\", " << item.enabled << ", " << item.ticked << "}";
}

// The menu's items, separators left out.
std::vector<Item> itemsOf(const juce::PopupMenu& menu)
{
    std::vector<Item> items;
    // The iterator stands before the first entry until next() is called. Submenus are not entered,
    // as that has to be asked for in the constructor.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (! it.getItem().isSeparator)
            items.push_back({ it.getItem().itemID, it.getItem().text, it.getItem().isEnabled, it.getItem().isTicked });
    return items;
}

juce::Array<juce::MidiDeviceInfo> midiDevices(std::initializer_list<std::pair<const char*, const char*>> namesAndIds)
{
    juce::Array<juce::MidiDeviceInfo> list;
    for (const auto& [name, id] : namesAndIds)
        list.add({ name, id });
    return list;
}

// A device manager on the tests' JACK server, where the only device type with devices is JACK.
class JackDeviceMenusTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so the tests can use the current
        // device without checking it again.
        ASSERT_TRUE(voice.isOpen()) << "no JACK server: run the tests under scripts/with-jack-server.sh";
        // Two inputs and two outputs, no saved state, and a fallback to the default device if
        // opening fails.
        manager.initialise(2, 2, nullptr, true);
        ASSERT_EQ(manager.getCurrentAudioDeviceType(), "JACK");
        ASSERT_NE(manager.getCurrentAudioDevice(), nullptr);
    }

    // Declared before the manager, so the client is already on the server when SetUp initialises
    // the manager, and leaves only after the manager is destroyed.
    testsupport::JackTestClient voice { "pexa-menu-voice", {}, 0.1 };
    juce::AudioDeviceManager manager;
};

TEST_F(JackDeviceMenusTest, OutputsAndInputsAreTheServersClientsAndAChoiceIsApplied)
{
    const auto output = deviceMenu(manager, false);
    ASSERT_TRUE(output.has_value());
    // At least the server's own "system" and the fixture's client.
    ASSERT_GE(output->items.size(), 2);
    EXPECT_EQ(output->items[0], "system");
    EXPECT_TRUE(output->items.contains("pexa-menu-voice"));
    const auto items = itemsOf(output->menu);
    ASSERT_EQ(items.size(), (size_t) output->items.size());
    for (size_t i = 0; i < items.size(); ++i)
    {
        // Ids are the list index plus 1, because JUCE reports 0 for a menu dismissed without a
        // choice. The calls to chooseDevice below add 1 to indexOf for the same reason.
        EXPECT_EQ(items[i].id, (int) i + 1);
        EXPECT_EQ(items[i].text, output->items[(int) i]);
        EXPECT_EQ(items[i].ticked, items[i].text == "system") << "the current output is ticked";
    }

    // Choosing the voice's client as output keeps the input as it was.
    chooseDevice(manager, output->items, false, output->items.indexOf("pexa-menu-voice") + 1);
    EXPECT_EQ(manager.getAudioDeviceSetup().outputDeviceName, "pexa-menu-voice");
    EXPECT_EQ(manager.getAudioDeviceSetup().inputDeviceName, "system");
    // JUCE returns a state only once a setup has been applied as an explicit choice; the default
    // device opened in SetUp would leave this null.
    EXPECT_NE(manager.createStateXml(), nullptr) << "kept as the user's own choice";

    // The list is rescanned on every click: a client that came up since is offered.
    testsupport::JackTestClient late("pexa-menu-late", {}, 0.1);
    const auto input = deviceMenu(manager, true);
    ASSERT_TRUE(input.has_value());
    EXPECT_TRUE(input->items.contains("pexa-menu-late"));
    chooseDevice(manager, input->items, true, input->items.indexOf("pexa-menu-late") + 1);
    EXPECT_EQ(manager.getAudioDeviceSetup().inputDeviceName, "pexa-menu-late");
    // Choosing an input must likewise leave the output chosen earlier in place.
    EXPECT_EQ(manager.getAudioDeviceSetup().outputDeviceName, "pexa-menu-voice");
}

TEST_F(JackDeviceMenusTest, RateAndBufferMenusAreTheServersOwn)
{
    const double rate = voice.sampleRate();
    const int buffer = voice.bufferSize();

    const auto rates = sampleRateMenu(manager);
    ASSERT_TRUE(rates.has_value());
    EXPECT_EQ(itemsOf(rates->menu), (std::vector<Item> { { 1, juce::String(juce::roundToInt(rate)) + " Hz", true, true } }));

    const auto sizes = bufferMenu(manager);
    ASSERT_TRUE(sizes.has_value());
    EXPECT_EQ(itemsOf(sizes->menu), (std::vector<Item> { { 1, bufferSizeText(buffer, rate), true, true } }));

    // The menu holds the server's one size, and choosing the size in effect changes nothing. A
    // size held from before the server changed its own is applied as the user's choice: the
    // server keeps its size, and the device stays open on it.
    ASSERT_EQ(manager.createStateXml(), nullptr);
    const juce::Array<int> heldBefore { buffer * 2 };
    chooseBufferSize(manager, heldBefore, 1);
    ASSERT_NE(manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ(manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), buffer);
    EXPECT_NE(manager.createStateXml(), nullptr) << "kept as the user's own choice";
    chooseBufferSize(manager, sizes->items, 1);
    EXPECT_EQ(manager.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), buffer);
}

// A device manager on the tests' fake devices, with rates and buffer sizes to choose from, opened
// at the size given (0: the device's own); the refused sizes are listed but do not open.
std::unique_ptr<juce::AudioDeviceManager> fakeManager(juce::StringArray outputs, juce::StringArray inputs,
                                                      juce::Array<int> refusedBufferSizes = {}, int bufferSize = 0)
{
    auto manager = std::make_unique<juce::AudioDeviceManager>();
    auto type = std::make_unique<testsupport::FakeAudioDeviceType>(std::move(outputs), std::move(inputs));
    type->refuseBufferSizes(std::move(refusedBufferSizes));
    manager->addAudioDeviceType(std::move(type));
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    setup.bufferSize = bufferSize;
    manager->initialise(2, 2, nullptr, true, {}, &setup);
    return manager;
}

TEST(DeviceMenus, RatesAndBufferSizesOfTheOpenDeviceWithTheCurrentOnesTicked)
{
    const auto manager = fakeManager({ "Out A", "Out B", "Out C" }, { "In A" });
    ASSERT_EQ(manager->getCurrentAudioDevice()->getCurrentSampleRate(), 48000.0);

    const auto rates = sampleRateMenu(*manager);
    ASSERT_TRUE(rates.has_value());
    EXPECT_EQ(itemsOf(rates->menu), (std::vector<Item> { { 1, "44100 Hz", true, false }, { 2, "48000 Hz", true, true } }));
    // Id 1 is the first entry, 44100 Hz. The buffer texts checked below depend on this change
    // having been made first.
    chooseSampleRate(*manager, rates->items, 1);
    EXPECT_EQ(manager->getCurrentAudioDevice()->getCurrentSampleRate(), 44100.0);

    const auto sizes = bufferMenu(*manager);
    ASSERT_TRUE(sizes.has_value());
    const auto items = itemsOf(sizes->menu);
    ASSERT_EQ(items.size(), 5u);
    // The times follow the rate just chosen: 128 / 44100 is 2.9 ms and 512 / 44100 is 11.6 ms,
    // where 48000 would give 2.7 and 10.7. The escaped bytes are a middle dot in UTF-8, which
    // needs the explicit CharPointer_UTF8 because a plain char pointer is taken as ASCII.
    EXPECT_EQ(items[1], (Item { 2, juce::String(juce::CharPointer_UTF8("128 samples  \xc2\xb7  2.9 ms")), true, false }));
    EXPECT_EQ(items[3], (Item { 4, juce::String(juce::CharPointer_UTF8("512 samples  \xc2\xb7  11.6 ms")), true, true }));
    chooseBufferSize(*manager, sizes->items, 2);
    EXPECT_EQ(manager->getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 128);

    const auto outputs = deviceMenu(*manager, false);
    ASSERT_TRUE(outputs.has_value());
    EXPECT_EQ(itemsOf(outputs->menu),
              (std::vector<Item> { { 1, "Out A", true, true }, { 2, "Out B", true, false }, { 3, "Out C", true, false } }));
    chooseDevice(*manager, outputs->items, false, 2);
    EXPECT_EQ(manager->getAudioDeviceSetup().outputDeviceName, "Out B");
    EXPECT_EQ(manager->getAudioDeviceSetup().inputDeviceName, "In A");
}

// The device manager closes a device that cannot open with the set-up chosen: the device then
// runs at its own default size, or, when it cannot do that either, as it ran before the choice.
TEST(DeviceMenus, AChoiceTheDeviceCannotOpenWithLeavesItPlaying)
{
    struct Case
    {
        const char* what;
        juce::Array<int> refused;
        int expectedSize;
        bool madeAChoice;
    };
    const Case cases[] = {
        { "the device's own size", { 256 }, 512, true },
        { "the set-up before", { 256, 512 }, 128, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto manager = fakeManager({ "Out A", "Out B" }, { "In A" }, c.refused, 128);
        ASSERT_NE(manager->getCurrentAudioDevice(), nullptr);
        ASSERT_EQ(manager->getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 128);
        ASSERT_EQ(manager->createStateXml(), nullptr);

        const auto sizes = bufferMenu(*manager);
        ASSERT_TRUE(sizes.has_value());
        chooseBufferSize(*manager, sizes->items, sizes->items.indexOf(256) + 1);
        auto* device = manager->getCurrentAudioDevice();
        ASSERT_NE(device, nullptr) << "no audio after the choice";
        EXPECT_TRUE(device->isOpen());
        EXPECT_EQ(device->getCurrentBufferSizeSamples(), c.expectedSize);
        EXPECT_EQ(manager->getAudioDeviceSetup().outputDeviceName, "Out A");
        EXPECT_EQ(manager->createStateXml() != nullptr, c.madeAChoice) << "what runs is saved only when it is a choice";
    }
}

TEST(DeviceMenus, NoTypeOrNoOpenDeviceOpensNoMenu)
{
    juce::AudioDeviceManager empty;
    // A type with no device names leaves the manager with a current type but nothing to open. That
    // separates the two outcomes below: no menu at all for rate and buffer size, but a menu
    // without entries for the devices.
    empty.addAudioDeviceType(std::make_unique<testsupport::FakeAudioDeviceType>(juce::StringArray(), juce::StringArray()));
    empty.initialise(2, 2, nullptr, true);
    ASSERT_EQ(empty.getCurrentAudioDevice(), nullptr);
    EXPECT_FALSE(sampleRateMenu(empty).has_value());
    EXPECT_FALSE(bufferMenu(empty).has_value());
    const auto outputs = deviceMenu(empty, false);
    ASSERT_TRUE(outputs.has_value());
    EXPECT_TRUE(itemsOf(outputs->menu).empty()) << "a type without devices gives an empty menu";
}

// The chosen MIDI output is known by its identifier; the sheet and the loop guard need its name.
TEST(DeviceMenus, AMidiDeviceIsNamedByItsIdentifier)
{
    const auto outputs = midiDevices({ { "Synth", "out-1" }, { "loopMIDI Port", "out-2" } });
    EXPECT_EQ(midiDeviceName(outputs, "out-2"), "loopMIDI Port");
    EXPECT_EQ(midiDeviceName(outputs, "out-9"), "");
    EXPECT_EQ(midiDeviceName(outputs, ""), "");
}

TEST(DeviceMenus, MidiInputsLeaveOutTheProgramsPortAndDisableTheOneThatWouldLoop)
{
    // The first input carries the program's own port name and must not be listed, so "Keys" gets
    // id 1. The loop port has different identifiers as input and output, so the two sides can only
    // be matched by name.
    const auto inputs = midiDevices({ { "Quorvel Pexa", "in-own" }, { "Keys", "in-keys" }, { "loopMIDI Port", "in-loop" } });
    const auto outputs = midiDevices({ { "Synth", "out-synth" }, { "loopMIDI Port", "out-loop" } });
    const auto allEnabled = [](const juce::String&) { return true; };
    const auto onlyLoop = [](const juce::String& id) { return id == "in-loop"; };

    // One menu to build: the identifier of the chosen MIDI output, a predicate that tells by
    // identifier whether an input is in use, and the entries that should result.
    struct Case
    {
        const char* defaultOutput;
        std::function<bool(const juce::String&)> enabled;
        std::vector<Item> expected;
    };
    // In the first case the loop port is the chosen output, so its input is disabled and loses its
    // tick although the predicate says it is in use. In the last, "out-gone" is not among the
    // outputs, so there is no name to match and both inputs stay available.
    const Case cases[] = {
        { "out-loop", allEnabled, { { 1, "Keys", true, true }, { 2, "loopMIDI Port (the MIDI out: it would loop)", false, false } } },
        { "", onlyLoop, { { 1, "Keys", true, false }, { 2, "loopMIDI Port", true, true } } },
        { "out-synth", onlyLoop, { { 1, "Keys", true, false }, { 2, "loopMIDI Port", true, true } } },
        { "out-gone", allEnabled, { { 1, "Keys", true, true }, { 2, "loopMIDI Port", true, true } } },
    };
    for (const auto& c : cases)
    {
        const auto shown = midiInputMenu(inputs, outputs, c.defaultOutput, c.enabled);
        EXPECT_EQ(itemsOf(shown.menu), c.expected) << "default output " << c.defaultOutput;
        ASSERT_EQ(shown.items.size(), 2);
        EXPECT_EQ(shown.items[1].identifier, "in-loop") << "ids index the list without the program's port";
    }

    // A single port with the same name and identifier on both sides. It is still listed, disabled,
    // rather than replaced by the placeholder for an empty list.
    const auto through = midiInputMenu(midiDevices({ { "Midi Through Port-0", "14:0" } }),
                                       midiDevices({ { "Midi Through Port-0", "14:0" } }), "14:0", allEnabled);
    EXPECT_EQ(itemsOf(through.menu), (std::vector<Item> { { 1, "Midi Through Port-0 (the MIDI out: it would loop)", false, false } }));

    // No inputs at all and only the program's own port come to the same result: a disabled
    // placeholder, whose id of -1 cannot be mistaken for a list position.
    for (const auto& none : { midiDevices({}), midiDevices({ { "Quorvel Pexa", "in-own" } }) })
        EXPECT_EQ(itemsOf(midiInputMenu(none, outputs, "", allEnabled).menu),
                  (std::vector<Item> { { -1, "No MIDI inputs", false, false } }));
}

TEST(DeviceMenus, MidiOutputsOfferNoneFirstAndTickTheChosenOne)
{
    const auto outputs = midiDevices({ { "Synth", "out-synth" }, { "loopMIDI Port", "out-loop" } });
    // "None" takes id 1, so devices start at 2: "out-loop", at index 1 of the list, has id 3.
    EXPECT_EQ(itemsOf(midiOutputMenu(outputs, "").menu),
              (std::vector<Item> { { 1, "None", true, true }, { 2, "Synth", true, false }, { 3, "loopMIDI Port", true, false } }));
    EXPECT_EQ(itemsOf(midiOutputMenu(outputs, "out-loop").menu),
              (std::vector<Item> { { 1, "None", true, false }, { 2, "Synth", true, false }, { 3, "loopMIDI Port", true, true } }));
    // Without any devices "None" is still offered and ticked.
    EXPECT_EQ(itemsOf(midiOutputMenu({}, "").menu), (std::vector<Item> { { 1, "None", true, true } }));
}

// The sheet's chips open their menus when clicked, and the chips without anything to offer open
// none; "Open…" hides the sheet before the device window opens.
TEST(SettingsSheetDevices, ChipsOpenTheirMenusAndOpenHidesTheSheetFirst)
{
    ASSERT_TRUE(windowtest::displayAvailable()) << "no X display: run under scripts/with-display.sh";
    const auto manager = fakeManager({ "Out A", "Out B" }, { "In A" });
    std::vector<juce::String> calls;
    bool muted = false;
    SettingsSheet::Context context;
    context.deviceManager = manager.get();
    context.isInputMuted = [&] { return muted; };
    context.setInputMuted = [&](bool on) { muted = on; calls.push_back(on ? "mute" : "unmute"); };
    context.openDeviceWindow = [&] { calls.push_back("device window"); };
    context.version = "1.0.0";
    SettingsSheet sheet(std::move(context));
    sheet.onClose = [&] { calls.push_back("close"); };
    sheet.setSize(940, 644);
    windowtest::ShownWindow shown(sheet);
    ASSERT_TRUE(shown.isShown());
    sheet.refresh();
    // A popup menu closes itself while none of the program's windows has focus; a user's pointer
    // is on the sheet when a chip is clicked.
    shown.pointTo(sheet.getLocalPoint(&sheet.outputChip, sheet.outputChip.getLocalBounds().getCentre()));

    for (auto* chip : { &sheet.outputChip, &sheet.inputChip, &sheet.sampleRateChip, &sheet.bufferChip,
                        &sheet.midiInChip, &sheet.midiOutChip })
    {
        ASSERT_TRUE(chip->onClick != nullptr);
        chip->onClick();
        windowtest::pumpMessages(50);
        EXPECT_TRUE(juce::PopupMenu::dismissAllActiveMenus()) << "a menu opened";
        windowtest::pumpMessages(50);
    }

    manager->closeAudioDevice();
    sheet.sampleRateChip.onClick();
    sheet.bufferChip.onClick();
    windowtest::pumpMessages(50);
    EXPECT_FALSE(juce::PopupMenu::dismissAllActiveMenus()) << "no open device: no rate or buffer menu";

    ASSERT_TRUE(sheet.muteSwitch.onChange != nullptr);
    sheet.muteSwitch.onChange(true);
    EXPECT_TRUE(muted);
    sheet.channelsChip.onClick();
    EXPECT_EQ(calls, (std::vector<juce::String> { "mute", "close", "device window" }));
}
} // namespace
