// The main window in this process, on devices of the tests' fake type: start-up on a first run and
// on a saved set-up, the input auto-mute with the menu's tick, and the files written when the
// window goes.
#include "PexaWindow.h"

#include "PexaEditor.h"
#include "FakeAudioDevices.h"
#include "WindowPixels.h"

#include <gtest/gtest.h>

namespace
{
// Each test gets a temporary folder with a random name, shared by the window and by "files". A
// test can therefore lay down saved files before the start and read what the window wrote after it
// has gone.
class PexaWindowTest : public testing::Test
{
protected:
    PexaWindowTest()
        : folder(juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("pexa-window-" + juce::Uuid().toString())),
          files(folder)
    {
    }
    // Runs after the test body, whose local window has by then been destroyed and has written its
    // files, so nothing is written into the folder after it is deleted.
    ~PexaWindowTest() override { folder.deleteRecursively(); }

    void SetUp() override { ASSERT_TRUE(windowtest::displayAvailable()) << "no X display: run under scripts/with-display.sh"; }

    // A started window whose device manager knows only the fake devices of these names.
    std::unique_ptr<PexaWindow> startWindow(juce::StringArray outputs, juce::StringArray inputs)
    {
        auto window = std::make_unique<PexaWindow>(folder);
        // Must come before startUp(), which opens the devices: a type added later would not be
        // there to choose from.
        window->getDeviceManager().addAudioDeviceType(
            std::make_unique<testsupport::FakeAudioDeviceType>(std::move(outputs), std::move(inputs)));
        window->startUp();
        // Runs the message loop for a while, so that messages posted during start-up are handled
        // before the test looks at the window.
        windowtest::pumpMessages(200);
        return window;
    }
    std::unique_ptr<PexaWindow> startWindow() { return startWindow({ "Out A", "Out B" }, { "In A", "In B" }); }

    static juce::AudioIODevice& device(PexaWindow& window)
    {
        auto* current = window.getDeviceManager().getCurrentAudioDevice();
        EXPECT_NE(current, nullptr);
        return *current;
    }

    // Asks the window for its menu again on each call, so the tick is the present one. The item is
    // found by its identifier 2, not by its place or text; if it is missing, the test fails and
    // false is returned.
    static bool muteTicked(PexaWindow& window)
    {
        const auto menu = window.getMenuForIndex(0, "Audio & MIDI");
        for (juce::PopupMenu::MenuItemIterator item(menu); item.next();)
            if (item.getItem().itemID == 2)
                return item.getItem().isTicked;
        ADD_FAILURE() << "no item 2";
        return false;
    }

    static void chooseOutput(PexaWindow& window, const juce::String& name)
    {
        // Starts from the current set-up, so only the output changes. An empty string from
        // setAudioDeviceSetup() means success, and its second argument marks the set-up as chosen
        // by the user.
        auto setup = window.getDeviceManager().getAudioDeviceSetup();
        setup.outputDeviceName = name;
        EXPECT_EQ(window.getDeviceManager().setAudioDeviceSetup(setup, true), "");
        windowtest::pumpMessages(100); // the change message reaches the window
    }

    // Must stay declared before "files", which is built from it: members are initialised in the
    // order of their declaration.
    juce::File folder;
    StandaloneFiles files;
};

TEST_F(PexaWindowTest, AFirstStartCapsTheBufferShowsTheEditorAndSavesTheSetUpWhenItGoes)
{
    auto window = startWindow();
    ASSERT_NE(window->getProcessor(), nullptr);
    EXPECT_TRUE(window->getProcessor()->isStandalone);
    EXPECT_EQ(window->getProcessor()->deviceManager, &window->getDeviceManager());
    EXPECT_EQ(device(*window).getCurrentBufferSizeSamples(), 128);
    EXPECT_EQ(window->getDeviceManager().getAudioDeviceSetup().outputDeviceName, "Out A");

    EXPECT_EQ(window->getName(), "Quorvel Pexa");
    EXPECT_EQ(window->getMenuBarNames(), juce::StringArray({ "Audio & MIDI" }));
    ASSERT_NE(window->getMenuBarComponent(), nullptr);
    EXPECT_FALSE(window->isResizable());
    auto* editor = window->getContentComponent();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->getWidth(), 940);
    EXPECT_EQ(editor->getHeight(), 644) << "the menu bar is added to the window, not taken from the editor";
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(&juce::LookAndFeel::getDefaultLookAndFeel(), &window->getLookAndFeel());

    const auto menu = window->getMenuForIndex(0, "Audio & MIDI");
    juce::PopupMenu::MenuItemIterator items(menu);
    ASSERT_TRUE(items.next());
    EXPECT_EQ(items.getItem().itemID, 1);
    EXPECT_EQ(items.getItem().text, juce::String(juce::CharPointer_UTF8("Audio & MIDI Settings\xe2\x80\xa6")));
    ASSERT_TRUE(items.next());
    EXPECT_EQ(items.getItem().text, "Mute the Input");
    EXPECT_FALSE(items.next());

    // A recognisable value, so that the state read back at the end can be told from a processor's
    // default.
    window->getProcessor()->setParameterWithGesture("speed", 123.0f);
    // Destroying the window is what writes the files, so every read of them has to come after
    // this.
    window.reset();

    const auto devices = files.readDeviceState();
    ASSERT_NE(devices, nullptr) << "the capped buffer is a chosen set-up";
    EXPECT_EQ(devices->getIntAttribute("audioDeviceBufferSize"), 128);
    EXPECT_EQ(devices->getStringAttribute("audioOutputDeviceName"), "Out A");
    EXPECT_TRUE(files.guardedInputsFile().existsAsFile());
    juce::MemoryBlock state;
    ASSERT_TRUE(files.readState(state));
    // A fresh processor decodes the saved bytes, which checks the state by what it restores and
    // not by its format.
    PexaProcessor restored;
    restored.setStateInformation(state.getData(), (int) state.getSize());
    EXPECT_FLOAT_EQ(restored.apvts.getRawParameterValue("speed")->load(), 123.0f);
}

TEST_F(PexaWindowTest, AStartWithSavedFilesRestoresTheStateAndKeepsTheSavedSetUp)
{
    // The values differ from what a first start would give: the second devices instead of the
    // first, and a buffer of 512 that the first-run cap would bring down to 128. Each check below
    // can thus tell a restored set-up from a default one.
    juce::XmlElement saved("DEVICESETUP");
    saved.setAttribute("deviceType", "Fake");
    saved.setAttribute("audioOutputDeviceName", "Out B");
    saved.setAttribute("audioInputDeviceName", "In B");
    saved.setAttribute("audioDeviceRate", 44100.0);
    saved.setAttribute("audioDeviceBufferSize", 512);
    files.createFolder();
    files.writeDeviceState(&saved);
    {
        // A processor of its own makes the state file and is gone before the window creates
        // another, so the value can reach the window only through the file.
        PexaProcessor earlier;
        earlier.setParameterWithGesture("humanize", 77.0f);
        juce::MemoryBlock state;
        earlier.getStateInformation(state);
        files.writeState(state);
    }
    // No listed device has this identifier. It has to survive both the guard at start-up and the
    // writing at the end.
    files.writeGuardedInputs({ "absent-input" });

    auto window = startWindow();
    EXPECT_EQ(device(*window).getCurrentBufferSizeSamples(), 512) << "no first-run cap";
    EXPECT_EQ(device(*window).getCurrentSampleRate(), 44100.0);
    EXPECT_EQ(window->getDeviceManager().getAudioDeviceSetup().outputDeviceName, "Out B");
    EXPECT_FLOAT_EQ(window->getProcessor()->apvts.getRawParameterValue("humanize")->load(), 77.0f);
    EXPECT_EQ(window->getGuardedMidiInputs(), juce::StringArray({ "absent-input" }));

    window.reset();
    EXPECT_EQ(files.readGuardedInputs(), juce::StringArray({ "absent-input" })) << "an absent device stays listed";
}

TEST_F(PexaWindowTest, BuiltInSpeakersAndMicrophoneMuteTheInputUntilTheDevicesChange)
{
    // The first names become the default devices, so the test starts on a pair that the mute rule
    // matches. "Headphones" is there to switch away to.
    auto window = startWindow({ "MacBook Pro Speakers", "Headphones" }, { "MacBook Pro Microphone" });
    // A reference into the window's processor, valid only while the window lives. This test
    // therefore keeps the window to its end.
    auto& muted = window->getProcessor()->inputMuted;
    EXPECT_TRUE(muted.load()) << "muted at start";
    EXPECT_TRUE(muteTicked(*window));
    auto* editor = dynamic_cast<PexaEditor*>(window->getContentComponent());
    ASSERT_NE(editor, nullptr);
    windowtest::pumpMessages(100); // the editor's timer follows the flag
    EXPECT_TRUE(editor->micBanner.isVisible()) << "the microphone banner tells why nothing comes in";

    // The user unmutes from the menu; a change that is not a change of device keeps that.
    window->menuItemSelected(2, 0);
    EXPECT_FALSE(muted.load());
    EXPECT_FALSE(muteTicked(*window));
    windowtest::pumpMessages(100);
    EXPECT_FALSE(editor->micBanner.isVisible());
    // Only the buffer size changes, from the first-run 128 to 256. The set-up does change, but the
    // device names do not, so the mute rule must not be applied again over the user's choice.
    auto setup = window->getDeviceManager().getAudioDeviceSetup();
    setup.bufferSize = 256;
    window->getDeviceManager().setAudioDeviceSetup(setup, true);
    windowtest::pumpMessages(100);
    EXPECT_FALSE(muted.load()) << "the user's choice stays while the devices are the same";

    // Going to the headphones and back makes two changes of device. The first pair does not match
    // the rule, so the input stays open; the second matches, and the mute returns although the
    // user had lifted it on these same devices.
    chooseOutput(*window, "Headphones");
    EXPECT_FALSE(muted.load());
    chooseOutput(*window, "MacBook Pro Speakers");
    EXPECT_TRUE(muted.load()) << "back on the speakers";

    // The menu item inverts the flag whoever set it; twice leaves it as it was.
    window->menuItemSelected(2, 0);
    window->menuItemSelected(2, 0);
    EXPECT_TRUE(muted.load());
    // Sets the flag without going through the window. The tick must still follow, so it has to
    // come from the flag and not from a copy kept by the menu.
    muted.store(false); // as the editor's banner button does
    EXPECT_FALSE(muteTicked(*window));
}

TEST_F(PexaWindowTest, OtherDevicesNeverMuteTheInput)
{
    // "Speakers" alone would satisfy the output half of the rule; "Line In" is no microphone, so
    // the start leaves the input open.
    auto window = startWindow({ "Speakers" }, { "Line In" });
    EXPECT_FALSE(window->getProcessor()->inputMuted.load());
}
} // namespace
