// The settings sheet in the editor: its sections and layout in the plug-in and in the standalone
// program, its mouse handling and drawing, and what it shows of a device manager.

#include "ComponentTestSupport.h"
#include "EditorFixture.h"
#include "FakeAudioDevices.h"
#include "WindowPixels.h"

namespace editortest
{
namespace
{
using componenttest::isNear;

// Short form for expected float bounds; the widgets' own bounds are integer rectangles and are
// compared as such.
juce::Rectangle<float> rect(float x, float y, float w, float h)
{
    return { x, y, w, h };
}

// Shows the sheet on the fixture's editor as it stands, with neither the standalone flag nor a
// device manager set here.
class PluginSheet : public EditorFixture
{
protected:
    PluginSheet() { editor->showSettings(true); }
    SettingsSheet& sheet() { return *editor->settingsSheet; }
};

TEST_F(PluginSheet, LatencyAloneWithTheDelayRow)
{
    const auto& sections = sheet().getSections();
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections[0].name, "Latency");
    EXPECT_EQ(sections[0].heading, "The delay");
    EXPECT_TRUE(sections[0].note.endsWith("The DAW is told 0: nothing is looked ahead."));
    ASSERT_EQ(sections[0].rows.size(), 1u);
    EXPECT_EQ(sections[0].rows[0].label, "Delay now");
    EXPECT_EQ(sections[0].rows[0].control, &sheet().delayReadout);

    // The panel is centred on (470, 322): 140 + 660 / 2 and 232 + 180 / 2. The close box ends at
    // its right edge (770 + 30 = 800), and the first tab starts 40 below its top.
    EXPECT_EQ(sheet().getPanel(), rect(140, 232, 660, 180));
    EXPECT_EQ(sheet().getCloseBox(), rect(770, 232, 30, 30));
    EXPECT_EQ(sheet().tabBounds(0), rect(140, 272, 149, 28));
    EXPECT_EQ(sheet().delayReadout.getBounds(), juce::Rectangle<int>(472, 322, 110, 22));
    EXPECT_TRUE(sheet().delayReadout.isVisible());
    EXPECT_EQ(sheet().delayReadout.getTooltip(), "How far behind the voice the tuned voice is, now");

    // The device widgets are never part of the plug-in's sheet.
    for (juce::Component* widget : { (juce::Component*) &sheet().outputChip, (juce::Component*) &sheet().muteSwitch,
                                     (juce::Component*) &sheet().channelsChip, (juce::Component*) &sheet().bufferReadout })
        EXPECT_EQ(widget->getParentComponent(), nullptr);
}

// The cases press without releasing, so the sheet has to close on the press itself.
TEST_F(PluginSheet, ClicksAndHover)
{
    struct Case
    {
        const char* what;
        juce::Point<float> at;
        bool closes;
    };
    // The panel spans x from 140 up to but not including 800, so 139.5 and 800 both count as
    // outside and close the sheet. The close box covers 770 to 800 by 232 to 262, with (785, 247)
    // at its centre.
    const Case cases[] = {
        { "dimmed area", { 60.0f, 60.0f }, true },
        { "just left of the panel", { 139.5f, 300.0f }, true },
        { "inside the panel, on nothing", { 600.0f, 400.0f }, false },
        { "the tab", { 200.0f, 285.0f }, false },
        { "the close box", { 785.0f, 247.0f }, true },
        { "the panel's right edge belongs outside", { 800.0f, 300.0f }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A closing case leaves the sheet hidden, so it is shown again before each press and no
        // case depends on the one before.
        editor->showSettings(true);
        componenttest::press(sheet(), c.at);
        EXPECT_EQ(sheet().isVisible(), ! c.closes);
        EXPECT_EQ(editor->gear.lit, ! c.closes);
    }

    // The last case closed the sheet. Hovering a tab reports the tab's index, the cross has an
    // index of its own, and -1 stands for nothing under the mouse.
    editor->showSettings(true);
    sheet().mouseMove(componenttest::mouseEvent(sheet(), { 785.0f, 247.0f }));
    EXPECT_EQ(sheet().getHoverIndex(), SettingsSheet::closeBoxIndex);
    // The same point is used for the sheet's mouse event and the editor's snapshot, which relies
    // on the two sharing an origin.
    const auto cross = editor->createComponentSnapshot(editor->getLocalBounds()).getPixelAt(785, 247);
    EXPECT_GT(cross.getRed(), 0xd0); // whitened under the mouse
    sheet().mouseMove(componenttest::mouseEvent(sheet(), { 200.0f, 285.0f }));
    EXPECT_EQ(sheet().getHoverIndex(), 0);
    sheet().mouseExit(componenttest::mouseEvent(sheet(), { 0.0f, 0.0f }));
    EXPECT_EQ(sheet().getHoverIndex(), -1);
}

TEST_F(PluginSheet, PaintsTheDimmedBackdropAndThePanel)
{
    // The editor is painted whole because the backdrop lets it show through. At (600, 45), above
    // the panel, 0x18 (24) times 0.6 gives about 14. A tolerance of 2 still tells that from the
    // undimmed 24, and 24 from the panel's 27.
    const auto image = editor->createComponentSnapshot(editor->getLocalBounds());
    // The editor's background darkened by 40 % black; the panel in its own fill.
    EXPECT_TRUE(isNear(image.getPixelAt(600, 45), juce::Colour(0xff181818).interpolatedWith(juce::Colours::black, 0.4f), 2));
    EXPECT_TRUE(isNear(image.getPixelAt(600, 405), juce::Colour(0xff1b1b1b), 2));
    EXPECT_TRUE(isNear(image.getPixelAt(141, 285), palette::accent, 2)); // the selected tab's bar
    EXPECT_GT(componenttest::brightestChannel(image, { 154, 238, 200, 20 }), 0x80); // the title
}

// The time is samples over rate: 128 / 48000 s is 2.67 ms, shown as 2.7. With a rate of 0 there is
// no time to give, so the text ends after the sample count.
TEST(BufferSizeText, SamplesAndTheirTime)
{
    // The middle dot is not ASCII, and a juce::String made from a plain char pointer expects
    // ASCII, hence the explicit UTF-8 pointer.
    const juce::String dot { juce::CharPointer_UTF8("  \xc2\xb7  ") };
    EXPECT_EQ(bufferSizeText(441, 44100.0), "441 samples" + dot + "10.0 ms");
    EXPECT_EQ(bufferSizeText(128, 48000.0), "128 samples" + dot + "2.7 ms");
    EXPECT_EQ(bufferSizeText(256, 0.0), "256 samples");
}

// The device manager is never initialised here, so the sheet has a manager to ask but no open
// device to show.
class StandaloneSheet : public EditorFixture
{
protected:
    StandaloneSheet()
    {
        // Both fields are set before openEditor(), so the editor opened here finds them in place.
        processor.isStandalone = true;
        processor.deviceManager = &deviceManager;
        openEditor();
        editor->showSettings(true);
    }
    // The device manager is a member of this class and dies before the base class's members. The
    // editor has to go first, or its sheet would outlive the manager it refers to.
    ~StandaloneSheet() override { editor.reset(); }

    SettingsSheet& sheet() { return *editor->settingsSheet; }

    juce::AudioDeviceManager deviceManager;
};

TEST_F(StandaloneSheet, TwoSectionsLaidOutForTheLongest)
{
    const auto& sections = sheet().getSections();
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].name, "Audio & MIDI");
    EXPECT_EQ(sections[0].rows.size(), 8u);
    EXPECT_EQ(sections[1].rows.size(), 2u);
    EXPECT_TRUE(sections[1].note.endsWith("The buffer adds its own, in and out."));

    // Same centre as the plug-in's panel (127 + 390 / 2 = 322). It is 210 taller, which is the
    // seven further rows of 30 in the longer section.
    EXPECT_EQ(sheet().getPanel(), rect(140, 127, 660, 390));
    EXPECT_EQ(sheet().getCloseBox(), rect(770, 127, 30, 30));
    EXPECT_EQ(sheet().tabBounds(0), rect(140, 167, 149, 28));
    EXPECT_EQ(sheet().tabBounds(1), rect(140, 197, 149, 28));
    EXPECT_EQ(sheet().getRowsArea(), rect(308, 175, 474, 286));
    // A row is 30 high and its chip 22, so the chip starts 4 below the row's top: 213 + 4 = 217.
    // The channels chip is in the eighth row, seven steps further down.
    EXPECT_EQ(sections[0].rows[0].labelBounds, rect(318, 213, 140, 30));
    EXPECT_EQ(sheet().outputChip.getBounds(), juce::Rectangle<int>(472, 217, 230, 22));
    EXPECT_EQ(sheet().channelsChip.getBounds(), juce::Rectangle<int>(472, 217 + 7 * 30, 110, 22));

    // Without an open device the chips say so.
    EXPECT_EQ(sheet().outputChip.text, "None");
    EXPECT_EQ(sheet().sampleRateChip.text, juce::String(juce::CharPointer_UTF8("\xe2\x80\x93")));
    EXPECT_EQ(sheet().midiInChip.text, "None");
    EXPECT_EQ(sheet().midiOutChip.text, "None");
}

TEST_F(StandaloneSheet, TabsShowTheirOwnRowsAndAreKeptWhileHidden)
{
    // The second tab covers y 197 to 225 and the first 167 to 195, so 210 and 180 each fall well
    // inside one of them.
    componenttest::press(sheet(), { 200.0f, 210.0f }); // "Latency"
    EXPECT_EQ(sheet().getSelectedSection(), 1);
    EXPECT_FALSE(sheet().outputChip.isVisible());
    EXPECT_FALSE(sheet().channelsChip.isVisible());
    EXPECT_TRUE(sheet().delayReadout.isVisible());
    EXPECT_TRUE(sheet().bufferReadout.isVisible());
    EXPECT_EQ(sheet().getPanel(), rect(140, 127, 660, 390)); // same size on every tab

    // Hiding and showing must not reset the selection to the first tab.
    editor->showSettings(false);
    editor->showSettings(true);
    EXPECT_EQ(sheet().getSelectedSection(), 1);

    componenttest::press(sheet(), { 200.0f, 180.0f }); // "Audio & MIDI"
    EXPECT_TRUE(sheet().outputChip.isVisible());
    EXPECT_TRUE(sheet().muteSwitch.isVisible());
    EXPECT_FALSE(sheet().delayReadout.isVisible());
}

// The flag is stored directly, so the switch gets it on the next tick(). Both directions are
// checked, since a switch that could only turn on would pass the first half.
TEST_F(StandaloneSheet, MuteSwitchFollowsTheProcessor)
{
    processor.inputMuted.store(true);
    tick();
    EXPECT_TRUE(sheet().muteSwitch.on);
    processor.inputMuted.store(false);
    tick();
    EXPECT_FALSE(sheet().muteSwitch.on);
}
// The standalone's sheet on an open device of the tests' fake type.
class SheetOnADevice : public EditorFixture
{
protected:
    SheetOnADevice()
    {
        // JUCE creates the system's device types only when none has been added, so adding the fake
        // one before initialise() keeps real hardware out of the test.
        deviceManager.addAudioDeviceType(std::make_unique<testsupport::FakeAudioDeviceType>(
            juce::StringArray { "Out A", "Out B" }, juce::StringArray { "In A" }));
        juce::AudioDeviceManager::AudioDeviceSetup setup;
        // The device names stay empty; the true passed to initialise() lets the manager fall back
        // to default devices, here "Out A" and "In A".
        setup.bufferSize = 128;
        deviceManager.initialise(2, 2, nullptr, true, {}, &setup);
        processor.isStandalone = true;
        processor.deviceManager = &deviceManager;
        openEditor();
    }
    ~SheetOnADevice() override { editor.reset(); }

    SettingsSheet& sheet() { return *editor->settingsSheet; }

    // Edits a copy of the current set-up, so whatever the edit leaves alone is kept. An empty
    // string from setAudioDeviceSetup() means success. The manager announces changes
    // asynchronously, so without pumping messages the sheet would still show the old texts.
    void change(std::function<void(juce::AudioDeviceManager::AudioDeviceSetup&)> edit)
    {
        auto setup = deviceManager.getAudioDeviceSetup();
        edit(setup);
        ASSERT_EQ(deviceManager.setAudioDeviceSetup(setup, true), "");
        windowtest::pumpMessages(50); // the change message arrives
    }

    juce::AudioDeviceManager deviceManager;
};

TEST_F(SheetOnADevice, ShowsTheDeviceWhenShownAndFollowsItsChangesOnlyWhileVisible)
{
    const juce::String dot { juce::CharPointer_UTF8("  \xc2\xb7  ") };
    editor->showSettings(true);
    EXPECT_EQ(sheet().outputChip.text, "Out A");
    EXPECT_EQ(sheet().inputChip.text, "In A");
    EXPECT_EQ(sheet().sampleRateChip.text, "48000 Hz");
    EXPECT_EQ(sheet().bufferChip.text, "128 samples" + dot + "2.7 ms");
    EXPECT_EQ(sheet().bufferReadout.text, sheet().bufferChip.text);
    EXPECT_EQ(sheet().midiInChip.text, "None") << "no MIDI devices here";
    EXPECT_EQ(sheet().midiOutChip.text, "None");

    // The buffer stays at 128 samples but its time must follow the new rate: 128 / 44100 s is 2.9
    // ms.
    change([](auto& setup) { setup.outputDeviceName = "Out B"; setup.sampleRate = 44100.0; });
    EXPECT_EQ(sheet().outputChip.text, "Out B");
    EXPECT_EQ(sheet().sampleRateChip.text, "44100 Hz");
    EXPECT_EQ(sheet().bufferReadout.text, "128 samples" + dot + "2.9 ms");

    // The message is pumped while the sheet is hidden, so the old text proves that it was ignored,
    // not that it was late. Showing the sheet then reads the device afresh: 256 / 44100 s is 5.8
    // ms.
    editor->showSettings(false);
    change([](auto& setup) { setup.bufferSize = 256; });
    EXPECT_EQ(sheet().bufferChip.text, "128 samples" + dot + "2.9 ms") << "hidden, it waits to be shown";
    editor->showSettings(true);
    EXPECT_EQ(sheet().bufferChip.text, "256 samples" + dot + "5.8 ms");
    EXPECT_EQ(sheet().bufferReadout.text, sheet().bufferChip.text);

    // refresh() is called directly, with no messages pumped. Rate and buffer come from the open
    // device and turn into a dash, while the output's name comes from the set-up.
    deviceManager.closeAudioDevice();
    sheet().refresh();
    EXPECT_EQ(sheet().sampleRateChip.text, juce::String(juce::CharPointer_UTF8("\xe2\x80\x93")));
    EXPECT_EQ(sheet().bufferReadout.text, sheet().sampleRateChip.text);
    EXPECT_EQ(sheet().outputChip.text, "Out B") << "the set-up keeps its device while it is closed";
}

TEST(SettingsSheetMidiTexts, EnabledInputsByNameOrCountAndTheChosenOutput)
{
    const juce::Array<juce::MidiDeviceInfo> inputs { juce::MidiDeviceInfo { "Quorvel Pexa", "in-own" },
                                                     juce::MidiDeviceInfo { "Keys", "in-keys" },
                                                     juce::MidiDeviceInfo { "Pads", "in-pads" } };
    // Builds the "is this input enabled" test from a list of identifiers. The lambda holds its own
    // copy of the array, so it stays valid after this call returns.
    const auto enabled = [](std::initializer_list<const char*> ids)
    {
        const juce::StringArray on(ids.begin(), (int) ids.size());
        return [on](const juce::String& id) { return on.contains(id); };
    };
    EXPECT_EQ(midiInputsText(inputs, enabled({})), "None");
    EXPECT_EQ(midiInputsText(inputs, enabled({ "in-pads" })), "Pads");
    EXPECT_EQ(midiInputsText(inputs, enabled({ "in-own", "in-keys", "in-pads" })), "3 inputs") << "the own port counts";
    // An enabled identifier without a listed device counts for nothing, as with an input that has
    // been unplugged.
    EXPECT_EQ(midiInputsText({}, enabled({ "in-keys" })), "None");

    const juce::Array<juce::MidiDeviceInfo> outputs { juce::MidiDeviceInfo { "Synth", "out-synth" },
                                                      juce::MidiDeviceInfo { "loopMIDI Port", "out-loop" } };
    // The output is looked up by identifier and shown by name; an unknown or empty identifier
    // gives "None".
    EXPECT_EQ(midiOutputText(outputs, "out-loop"), "loopMIDI Port");
    EXPECT_EQ(midiOutputText(outputs, "out-gone"), "None");
    EXPECT_EQ(midiOutputText(outputs, ""), "None");
}
} // namespace
} // namespace editortest
