// The main window in this process, on devices of the tests' fake type: start-up on a first run, on
// a saved set-up and on one whose devices are absent, the input auto-mute with the menu's tick,
// the MIDI output that follows the chosen one, and the files written on a device change and when
// the window goes; and on the JACK server, taken down while audio runs and sending the tuned notes
// to its MIDI output.
#include "PexaWindow.h"

#include "PexaEditor.h"
#include "FakeAudioDevices.h"
#include "JackTestClient.h"
#include "VoiceSignal.h"
#include "WindowPixels.h"

#include <gtest/gtest.h>

#include <limits>
#include <mutex>

namespace
{
// MIDI outputs of the tests in place of the system's (these machines have none): which one is
// chosen, and one log of what happened to them in order: "open ID", "ID" and the bytes of each
// message sent (in hex), "ID closed". The sink writes to it from the audio thread.
class FakeMidiOutputs
{
public:
    juce::String chosen;
    juce::StringArray unopenable;

    MidiOutputDevices devices()
    {
        return { [this] { return chosen; },
                 [this](const juce::String& id) -> std::unique_ptr<MidiOutputPort> {
                     log->add("open " + id);
                     if (unopenable.contains(id))
                         return nullptr;
                     return std::make_unique<Port>(id, log);
                 } };
    }

    juce::StringArray entries() const { return log->entries(); }
    // The entries added since the last call.
    juce::StringArray newEntries()
    {
        const auto all = entries();
        juce::StringArray added;
        added.addArray(all, seen);
        seen = all.size();
        return added;
    }

private:
    struct Log
    {
        void add(const juce::String& entry)
        {
            const std::lock_guard<std::mutex> hold(mutex);
            lines.add(entry);
        }
        juce::StringArray entries() const
        {
            const std::lock_guard<std::mutex> hold(mutex);
            return lines;
        }
        mutable std::mutex mutex;
        juce::StringArray lines;
    };

    class Port : public MidiOutputPort
    {
    public:
        Port(juce::String identifier, std::shared_ptr<Log> sharedLog) : id(std::move(identifier)), log(std::move(sharedLog)) {}
        ~Port() override { log->add(id + " closed"); }
        void sendNow(const juce::MidiMessage& message) override
        {
            log->add(id + " " + juce::String::toHexString(message.getRawData(), message.getRawDataSize()));
        }

    private:
        juce::String id;
        std::shared_ptr<Log> log;
    };

    std::shared_ptr<Log> log = std::make_shared<Log>();
    int seen = 0;
};

// Controller 123 (All Notes Off) on channel 1.
const juce::String allNotesOff = "b0 7b 00";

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
        window->getDeviceManager().addAudioDeviceType(
            std::make_unique<testsupport::FakeAudioDeviceType>(std::move(outputs), std::move(inputs)));
        window->useMidiOutputs(midiOutputs.devices());
        window->startUp();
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
        chooseDevices(window, name, window.getDeviceManager().getAudioDeviceSetup().inputDeviceName);
    }
    static void chooseDevices(PexaWindow& window, const juce::String& output, const juce::String& input)
    {
        auto setup = window.getDeviceManager().getAudioDeviceSetup();
        setup.outputDeviceName = output;
        setup.inputDeviceName = input;
        EXPECT_EQ(window.getDeviceManager().setAudioDeviceSetup(setup, true), "");
        windowtest::pumpMessages(100); // the change message reaches the window
    }

    // Another MIDI output is chosen, and the device manager's change message reaches the window.
    void chooseMidiOutput(PexaWindow& window, const juce::String& id)
    {
        midiOutputs.chosen = id;
        window.getDeviceManager().sendChangeMessage();
        windowtest::pumpMessages(100);
    }

    juce::File folder;
    StandaloneFiles files;
    FakeMidiOutputs midiOutputs;
};

// Writes the set-up as saved on devices of the fake type, with what the element already holds.
void saveSetUp(const StandaloneFiles& files, juce::XmlElement& saved, const juce::String& output,
               const juce::String& input, double rate, int bufferSize)
{
    saved.setAttribute("deviceType", "Fake");
    saved.setAttribute("audioOutputDeviceName", output);
    saved.setAttribute("audioInputDeviceName", input);
    saved.setAttribute("audioDeviceRate", rate);
    saved.setAttribute("audioDeviceBufferSize", bufferSize);
    files.createFolder();
    files.writeDeviceState(&saved);
}

// The value of a parameter in the saved processor state; NaN when the state file does not read.
float savedValue(const StandaloneFiles& files, const char* id)
{
    juce::MemoryBlock state;
    if (! files.readState(state))
        return std::numeric_limits<float>::quiet_NaN();
    PexaProcessor restored;
    restored.setStateInformation(state.getData(), (int) state.getSize());
    return restored.apvts.getRawParameterValue(id)->load();
}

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
    EXPECT_NE(dynamic_cast<PexaLook*>(&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr)
        << "dialogs and menus take the window's look";

    const auto menu = window->getMenuForIndex(0, "Audio & MIDI");
    juce::PopupMenu::MenuItemIterator items(menu);
    ASSERT_TRUE(items.next());
    EXPECT_EQ(items.getItem().itemID, 1);
    EXPECT_EQ(items.getItem().text, juce::String(juce::CharPointer_UTF8("Audio & MIDI Settings\xe2\x80\xa6")));
    ASSERT_TRUE(items.next());
    EXPECT_EQ(items.getItem().text, "Mute the Input");
    EXPECT_FALSE(items.next());

    window->getProcessor()->setParameterWithGesture("speed", 123.0f);
    window.reset();
    EXPECT_EQ(dynamic_cast<PexaLook*>(&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr)
        << "the default look goes with the window";

    const auto devices = files.readDeviceState();
    ASSERT_NE(devices, nullptr) << "the capped buffer is a chosen set-up";
    EXPECT_EQ(devices->getIntAttribute("audioDeviceBufferSize"), 128);
    EXPECT_EQ(devices->getStringAttribute("audioOutputDeviceName"), "Out A");
    EXPECT_TRUE(files.guardedInputsFile().existsAsFile());
    juce::MemoryBlock state;
    ASSERT_TRUE(files.readState(state));
    PexaProcessor restored;
    restored.setStateInformation(state.getData(), (int) state.getSize());
    EXPECT_FLOAT_EQ(restored.apvts.getRawParameterValue("speed")->load(), 123.0f);
}

TEST_F(PexaWindowTest, AStartWithSavedFilesRestoresTheStateAndKeepsTheSavedSetUp)
{
    juce::XmlElement saved("DEVICESETUP");
    saveSetUp(files, saved, "Out B", "In B", 44100.0, 512);
    {
        PexaProcessor earlier;
        earlier.setParameterWithGesture("humanize", 77.0f);
        juce::MemoryBlock state;
        earlier.getStateInformation(state);
        files.writeState(state);
    }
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

TEST_F(PexaWindowTest, ADeviceChangeWritesTheFilesAtOnce)
{
    auto window = startWindow();
    window->getProcessor()->setParameterWithGesture("speed", 123.0f);
    chooseOutput(*window, "Out B");

    const auto devices = files.readDeviceState();
    ASSERT_NE(devices, nullptr) << "written on the change, with the window still open";
    EXPECT_EQ(devices->getStringAttribute("audioOutputDeviceName"), "Out B");
    EXPECT_FLOAT_EQ(savedValue(files, "speed"), 123.0f);
}

// A set-up saved on devices of the fake type: an interface "USB Out" / "USB In" at 44100 Hz and
// 256 samples, with a MIDI keyboard that is not connected here.
void saveInterfaceSetUp(const StandaloneFiles& files)
{
    juce::XmlElement saved("DEVICESETUP");
    auto* keys = saved.createNewChildElement("MIDIINPUT");
    keys->setAttribute("name", "Keys");
    keys->setAttribute("identifier", "keys-id");
    saveSetUp(files, saved, "USB Out", "USB In", 44100.0, 256);
}

void expectInterfaceSetUp(const juce::XmlElement* devices)
{
    ASSERT_NE(devices, nullptr);
    EXPECT_EQ(devices->getStringAttribute("audioOutputDeviceName"), "USB Out");
    EXPECT_EQ(devices->getStringAttribute("audioInputDeviceName"), "USB In");
    EXPECT_EQ(devices->getDoubleAttribute("audioDeviceRate"), 44100.0);
    EXPECT_EQ(devices->getIntAttribute("audioDeviceBufferSize"), 256);
    const auto* keys = devices->getChildByName("MIDIINPUT");
    ASSERT_NE(keys, nullptr) << "the absent keyboard stays enabled";
    EXPECT_EQ(keys->getStringAttribute("identifier"), "keys-id");
}

TEST_F(PexaWindowTest, AStartWithoutTheSavedDevicesKeepsTheirSetUpForTheStartThatFindsThem)
{
    saveInterfaceSetUp(files);
    auto window = startWindow({ "Line Out" }, { "Line In" });
    ASSERT_EQ(window->getDeviceManager().getAudioDeviceSetup().outputDeviceName, "Line Out") << "the fallback";

    // Re-enabling a saved MIDI input that is present makes the fallback the device manager's
    // explicit set-up; here the keyboard does not open, but the set-up is rewritten all the same.
    window->getDeviceManager().setMidiInputDeviceEnabled("keys-id", true);
    windowtest::pumpMessages(100);
    ASSERT_NE(window->getDeviceManager().createStateXml(), nullptr);
    ASSERT_EQ(window->getDeviceManager().createStateXml()->getStringAttribute("audioOutputDeviceName"), "Line Out");
    expectInterfaceSetUp(files.readDeviceState().get());
    window.reset();
    expectInterfaceSetUp(files.readDeviceState().get());

    window = startWindow({ "Line Out", "USB Out" }, { "Line In", "USB In" });
    const auto setup = window->getDeviceManager().getAudioDeviceSetup();
    EXPECT_EQ(setup.outputDeviceName, "USB Out");
    EXPECT_EQ(setup.inputDeviceName, "USB In");
    EXPECT_EQ(device(*window).getCurrentSampleRate(), 44100.0);
    EXPECT_EQ(device(*window).getCurrentBufferSizeSamples(), 256);
}

TEST_F(PexaWindowTest, ASetUpChosenOnTheFallbackReplacesTheSavedOne)
{
    saveInterfaceSetUp(files);
    auto window = startWindow({ "Line Out", "Other Out" }, { "Line In" });
    ASSERT_EQ(window->getDeviceManager().getAudioDeviceSetup().outputDeviceName, "Line Out");

    chooseOutput(*window, "Other Out");
    auto devices = files.readDeviceState();
    ASSERT_NE(devices, nullptr);
    EXPECT_EQ(devices->getStringAttribute("audioOutputDeviceName"), "Other Out");
    EXPECT_EQ(devices->getStringAttribute("audioInputDeviceName"), "Line In");

    // The choice stays the set-up saved, also when it is the fallback's device again.
    chooseOutput(*window, "Line Out");
    window.reset();
    devices = files.readDeviceState();
    ASSERT_NE(devices, nullptr);
    EXPECT_EQ(devices->getStringAttribute("audioOutputDeviceName"), "Line Out");
}

TEST_F(PexaWindowTest, AStateFileThatDoesNotReadIsKeptAsideAndTheDefaultsAreSavedBesideIt)
{
    const juce::MemoryBlock notAState { "not a state", 11 };
    juce::MemoryBlock anotherTree;
    {
        juce::ValueTree other("SomethingElse");
        other.setProperty("speed", 5.0, nullptr);
        juce::AudioProcessor::copyXmlToBinary(*other.createXml(), anotherTree);
    }

    const char* const asideNames[] = { "state.bin.unread", "state.bin.unread-2" };
    int round = 0;
    for (const auto& bytes : { notAState, anotherTree })
    {
        SCOPED_TRACE(asideNames[round]);
        files.createFolder();
        ASSERT_TRUE(files.stateFile().replaceWithData(bytes.getData(), bytes.getSize()));

        auto window = startWindow();
        const auto aside = folder.getChildFile(asideNames[round]);
        juce::MemoryBlock kept;
        ASSERT_TRUE(aside.loadFileAsData(kept)) << "kept aside at start";
        EXPECT_EQ(kept, bytes);
        kept.reset();
        window->getProcessor()->setParameterWithGesture("speed", 77.0f);
        window.reset();

        EXPECT_FLOAT_EQ(savedValue(files, "speed"), 77.0f) << "the new state is saved";
        ASSERT_TRUE(aside.loadFileAsData(kept));
        EXPECT_EQ(kept, bytes) << "and the old one is still aside";
        ++round;
    }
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

// Each pair is chosen coming from the built-in speakers and microphone, which the rule mutes: on
// the change the rule must lift the mute, not merely leave the input as it found it.
TEST_F(PexaWindowTest, OtherDevicesNeverMuteTheInput)
{
    const juce::String builtInOutput = "MacBook Pro Speakers", builtInInput = "MacBook Pro Microphone";
    auto window = startWindow({ builtInOutput, "Speakers", "Built-in Output", "USB Interface" },
                              { builtInInput, "Line In", "USB Interface" });
    auto& muted = window->getProcessor()->inputMuted;
    ASSERT_TRUE(muted.load()) << "the built-in pair mutes at start";

    struct Case
    {
        const char* output;
        const char* input;
    };
    const Case cases[] = {
        { "Speakers", "Line In" },                   // speakers, but no microphone
        { "Built-in Output", "Line In" },
        { "USB Interface", "MacBook Pro Microphone" }, // the microphone, but not into the speakers
        { "USB Interface", "USB Interface" },
    };
    for (const auto& c : cases)
    {
        chooseDevices(*window, builtInOutput, builtInInput);
        ASSERT_TRUE(muted.load());
        chooseDevices(*window, c.output, c.input);
        EXPECT_FALSE(muted.load()) << c.output << " / " << c.input;
    }
}

TEST_F(PexaWindowTest, TheMidiOutputFollowsTheChosenOneAndIsSilencedBeforeItIsLeft)
{
    midiOutputs.chosen = "out-1";
    midiOutputs.unopenable = { "broken" };
    auto window = startWindow();
    EXPECT_EQ(midiOutputs.newEntries(), juce::StringArray({ "open out-1" }));

    chooseMidiOutput(*window, "out-1");
    EXPECT_EQ(midiOutputs.newEntries(), juce::StringArray()) << "the same output again: kept, not reopened";

    // The new output opens first; the old one hears All Notes Off before it closes.
    chooseMidiOutput(*window, "out-2");
    EXPECT_EQ(midiOutputs.newEntries(), juce::StringArray({ "open out-2", "out-1 b0 7b 00", "out-1 closed" }));

    chooseMidiOutput(*window, "");
    EXPECT_EQ(midiOutputs.newEntries(), juce::StringArray({ "out-2 b0 7b 00", "out-2 closed" })) << "None";

    // An output that does not open is not tried again until the choice changes.
    chooseMidiOutput(*window, "broken");
    EXPECT_EQ(midiOutputs.newEntries(), juce::StringArray({ "open broken" }));
    chooseMidiOutput(*window, "broken");
    EXPECT_EQ(midiOutputs.newEntries(), juce::StringArray());

    chooseMidiOutput(*window, "out-1");
    EXPECT_EQ(midiOutputs.newEntries(), juce::StringArray({ "open out-1" }));
    window.reset();
    EXPECT_EQ(midiOutputs.newEntries(), juce::StringArray({ "out-1 b0 7b 00", "out-1 closed" }))
        << "no note hangs on the output when the program closes";
}
} // namespace

namespace
{
// The window on the JACK server, in this process, with a voice coming in: taken down while the
// server's thread is calling into it, as at every close of the program. The sanitizer builds see
// whether a callback reaches the processor after it has gone.
TEST(PexaWindowOnJack, TearsDownWhileAudioRuns)
{
    ASSERT_TRUE(windowtest::displayAvailable()) << "no X display: run under scripts/with-display.sh";
    testsignals::VoiceSettings settings;
    settings.sampleRate = 48000.0;
    testsupport::JackTestClient voice("pexa-teardown-voice", testsignals::voice(settings), 1.0);
    ASSERT_TRUE(voice.isOpen()) << "no JACK server: run the tests under scripts/with-jack-server.sh";
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("pexa-jack-" + juce::Uuid().toString());

    for (int round = 0; round < 2; ++round)
    {
        auto window = std::make_unique<PexaWindow>(folder);
        window->startUp();
        ASSERT_EQ(window->getDeviceManager().getCurrentAudioDeviceType(), "JACK");
        ASSERT_TRUE(voice.connectWith("Quorvel Pexa"));

        const auto& frames = window->getProcessor()->pitchFrameCount;
        const auto before = frames.load();
        for (int i = 0; i < 100 && frames.load() < before + 30; ++i)
            windowtest::pumpMessages(50);
        EXPECT_GE(frames.load(), before + 30) << "the processor was not playing";
        window.reset();
    }
    folder.deleteRecursively();
}

// Waits, handling messages, until an entry of the log begins with this text; true when one does.
bool waitForEntry(const FakeMidiOutputs& outputs, const juce::String& start, int milliseconds)
{
    for (int waited = 0; waited < milliseconds; waited += 50)
    {
        for (const auto& entry : outputs.entries())
            if (entry.startsWith(start))
                return true;
        windowtest::pumpMessages(50);
    }
    return false;
}

// A voice sings A3 35 cents sharp in phrases with rests between them, so that notes keep coming:
// the processor's notes of the tuned voice reach the chosen output, then the next one chosen, and
// the output left and the one open at the close each end with All Notes Off.
TEST(PexaWindowOnJack, SendsTheTunedNotesToTheChosenMidiOutput)
{
    ASSERT_TRUE(windowtest::displayAvailable()) << "no X display: run under scripts/with-display.sh";
    testsignals::VoiceSettings settings;
    settings.sampleRate = 48000.0;
    settings.seconds = 0.6;
    settings.f0 = testsignals::steadyPitch(testsignals::hzFromCents(5735.0));
    auto phrases = testsignals::voice(settings);
    phrases.resize(phrases.size() + 24000, 0.0f);
    testsupport::JackTestClient voice("pexa-midi-voice", std::move(phrases), 1.0);
    ASSERT_TRUE(voice.isOpen()) << "no JACK server: run the tests under scripts/with-jack-server.sh";
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("pexa-jack-" + juce::Uuid().toString());

    FakeMidiOutputs outputs;
    outputs.chosen = "out-1";
    auto window = std::make_unique<PexaWindow>(folder);
    window->useMidiOutputs(outputs.devices());
    window->startUp();
    ASSERT_EQ(window->getDeviceManager().getCurrentAudioDeviceType(), "JACK");
    ASSERT_TRUE(voice.connectWith("Quorvel Pexa"));

    const juce::String noteOnA3 = "90 39 "; // note-on, channel 1, note 57
    EXPECT_TRUE(waitForEntry(outputs, "out-1 " + noteOnA3, 20000)) << outputs.entries().joinIntoString(", ");
    outputs.chosen = "out-2";
    window->getDeviceManager().sendChangeMessage();
    EXPECT_TRUE(waitForEntry(outputs, "out-2 " + noteOnA3, 20000)) << outputs.entries().joinIntoString(", ");
    window.reset();
    folder.deleteRecursively();

    // Each output's own entries: opened, notes on channel 1, All Notes Off, closed.
    for (const juce::String id : { "out-1", "out-2" })
    {
        juce::StringArray own;
        for (const auto& entry : outputs.entries())
            if (entry == "open " + id)
                own.add("open");
            else if (entry.startsWith(id + " "))
                own.add(entry.fromFirstOccurrenceOf(" ", false, false));
        ASSERT_GE(own.size(), 4) << id << ": " << own.joinIntoString(", ");
        EXPECT_EQ(own[0], "open") << id;
        for (int i = 1; i < own.size() - 2; ++i)
            EXPECT_TRUE(own[i].startsWith("90 ") || own[i].startsWith("80 ")) << id << ": " << own[i];
        EXPECT_EQ(own[own.size() - 2], allNotesOff) << id;
        EXPECT_EQ(own[own.size() - 1], "closed") << id;
    }
}
} // namespace
