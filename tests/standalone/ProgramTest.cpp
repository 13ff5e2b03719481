// The built program as a user meets it, on the tests' JACK server and X display: its window with
// the editor, a voice sung off its note coming back on the note (measured by the tests' own
// estimator), a preset named in the window, closing through the window manager saving its three
// files, a second start restoring from them, SIGTERM and SIGHUP closing it the same way, and a
// second copy ending at once.
#include "JackTestClient.h"
#include "Palette.h"
#include "PexaEditor.h"
#include "PexaProcessor.h"
#include "PitchEstimate.h"
#include "ProgramProcess.h"
#include "ProgramWindow.h"
#include "TemporaryHome.h"
#include "VoiceSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <thread>

namespace
{
const std::string title = "Quorvel Pexa";
const std::string jackName = "Quorvel Pexa";
const std::string voiceClientName = "pexa-voice";
constexpr int editorWidth = 940, editorHeight = 644;
constexpr int startTimeoutMs = 60000; // the sanitizer builds start slowly
// The sanitizer builds run the engine several times slower than the server's real time, and the
// server then plays the cycles they finish late as they are: there the output is checked for
// sound (and the restored state through the saved file) but not for its pitch.
constexpr bool programKeepsRealTime = PEXA_PROGRAM_KEEPS_REAL_TIME;

void sleepFor(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// A held vowel at this pitch, long enough that the loop's seam is rare.
std::vector<float> sungVoice(double cents, double sampleRate)
{
    testsignals::VoiceSettings settings;
    settings.sampleRate = sampleRate;
    settings.seconds = 4.0;
    settings.f0 = testsignals::steadyPitch(testsignals::hzFromCents(cents));
    settings.level = 0.5;
    return testsignals::voice(settings);
}

// The median pitch, in MIDI cents, of 4096-sample windows over the recording; 0 when none is
// voiced.
double medianPitchCents(const std::vector<float>& recording, double sampleRate)
{
    constexpr int window = 4096;
    std::vector<double> pitches;
    for (std::size_t at = 0; at + window <= recording.size(); at += window / 2)
        if (const double hz = testsupport::estimateFrequency(recording.data() + at, window, sampleRate); hz > 0.0)
            pitches.push_back(testsignals::centsFromHz(hz));
    if (pitches.empty())
        return 0.0;
    std::nth_element(pitches.begin(), pitches.begin() + static_cast<long>(pitches.size() / 2), pitches.end());
    return pitches[pitches.size() / 2];
}

double rms(const std::vector<float>& samples)
{
    double sum = 0.0;
    for (const float s : samples)
        sum += static_cast<double>(s) * s;
    return samples.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(samples.size()));
}

// Kept in the temporary folder for a look after the run.
void savePicture(const juce::Image& image, const char* name)
{
    const auto file = juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile(name);
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat().writeImageToStream(image, out);
}

class ProgramTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(window.displayOpen()) << "no X display: run the tests under scripts/with-display.sh";
    }

    // Starts the program and waits for its window. Other test runs on this machine start copies
    // too, and one copy runs per machine: a copy that ends at once because another one had just
    // started is started again once that one has ended.
    std::unique_ptr<ProgramProcess> startProgram()
    {
        for (int attempt = 0; attempt < 5; ++attempt)
        {
            if (! ProgramProcess::waitUntilNoCopyRuns(180000))
                return nullptr;
            auto program = std::make_unique<ProgramProcess>(PEXA_PROGRAM_PATH);
            for (int waited = 0; waited < startTimeoutMs && program->isRunning(); waited += 200)
                if (window.waitFor(title, 200))
                    return waitUntilPainted() ? std::move(program) : nullptr;
            if (program->isRunning())
                return nullptr;
        }
        return nullptr;
    }

    // The window manager may map the window before it has taken its size, and a slow build paints
    // (and takes clicks) a while after: waits until the editor's background shows at its place.
    bool waitUntilPainted()
    {
        for (int waited = 0; waited < startTimeoutMs; waited += 100)
        {
            const auto bounds = window.bounds();
            if (bounds.getWidth() == editorWidth && bounds.getHeight() > editorHeight)
            {
                const auto shown = window.grab();
                if (shown.isValid() && shown.getPixelAt(350, bounds.getHeight() - editorHeight + 8).getARGB() == 0xff181818u)
                    return true;
            }
            sleepFor(100);
        }
        return false;
    }

    static juce::File dataFolderIn(const testsupport::TemporaryHome& someHome)
    {
        return someHome.folder().getChildFile(".config/Application Support/Quorvel Pexa");
    }
    juce::File dataFolder() const { return dataFolderIn(home); }

    bool waitForProgramPorts(testsupport::JackTestClient& client)
    {
        for (int i = 0; i < startTimeoutMs / 50; ++i)
        {
            if (client.portsOf(jackName, true).size() >= 2 && client.portsOf(jackName, false).size() >= 2)
                return true;
            sleepFor(50);
        }
        return false;
    }

    // Records what the program plays back while the voice goes in, after the tuning has settled.
    std::vector<float> recordProgramOutput(testsupport::JackTestClient& client, double seconds)
    {
        sleepFor(1000);
        client.startRecording();
        for (int i = 0; i < 600 && client.recordedSeconds() < seconds; ++i)
            sleepFor(50);
        return client.recording(0);
    }

    // Closes the window as its close button does, or sends the program a signal, and expects the
    // program to end cleanly having saved its files: the two that every save writes are taken
    // away first, so they must come from this close.
    void closeAndExpectEnd(ProgramProcess& program, int signal = 0)
    {
        const auto stateFile = dataFolder().getChildFile("state.bin");
        const auto guardedFile = dataFolder().getChildFile("midi-guarded.txt");
        stateFile.deleteFile();
        guardedFile.deleteFile();
        if (signal == 0)
            window.closeLikeTheWindowManager();
        else
            ASSERT_EQ(kill(program.processId(), signal), 0);
        ASSERT_TRUE(program.waitForExit(60000)) << "the program did not end after the close";
        EXPECT_EQ(program.exitCode(), 0);
        EXPECT_TRUE(stateFile.existsAsFile()) << "the close saved no state";
        EXPECT_TRUE(guardedFile.existsAsFile()) << "the close saved no guarded inputs";
    }

    // Clicks a point of the window that opens a popup menu, then a row of the menu (at the
    // height `rowY` gives for the menu's size), until `chosen` holds; what was seen on the way
    // when it does not. The menu is a window of its own, titled "menu" by the framework; its row is
    // clicked once it shows (and has had the moment in which the framework ignores clicks). A busy
    // machine may hold the program up for many seconds, and a click it has not yet handled is
    // still coming: each step waits long, the opener is clicked again only when no menu shows (a
    // click there would close an open menu), and an open menu's row is clicked again, held down
    // longer: a popup menu takes a click on a row only if the button is still down when the
    // program handles the press.
    bool chooseFromMenu(juce::Point<int> opener, const std::function<int(juce::Rectangle<int>)>& rowY,
                        const std::function<bool(const ProgramWindow& menu)>& chosen, juce::String& seen)
    {
        constexpr std::array<int, 4> rowHoldMs { 150, 1500, 5000, 12000 };
        ProgramWindow menu;
        for (const int holdMs : rowHoldMs)
        {
            if (! menu.waitFor("menu", 0))
            {
                window.click(opener);
                if (! menu.waitFor("menu", 30000))
                {
                    seen << "no menu after a click on its opener; ";
                    continue;
                }
            }
            sleepFor(400);
            const auto menuBounds = menu.bounds();
            menu.click({ menuBounds.getWidth() / 2, rowY(menuBounds) }, holdMs);
            if (chosen(menu))
                return true;
            seen << (menu.exists() ? "the menu stayed open after a click on its row; " : "the menu closed without the choice; ");
        }
        return false;
    }

    // Opens the settings dialog with "Audio & MIDI Settings…", the first item of the menu
    // "Audio & MIDI" at the window's top left.
    bool openSettingsDialog(ProgramWindow& dialog, juce::String& seen)
    {
        return chooseFromMenu({ 50, 12 }, [](juce::Rectangle<int>) { return 14; },
                              [&](const ProgramWindow&) { return dialog.waitFor("Audio & MIDI Settings", 30000); }, seen);
    }

    testsupport::TemporaryHome home;
    ProgramWindow window;
};

TEST_F(ProgramTest, TunesAVoiceSavesItsFilesOnCloseAndRestoresThemOnTheNextStart)
{
    // First start: no files. The voice, A3 sung 35 cents sharp, is connected by hand, since the
    // program opens the server's default devices.
    testsupport::JackTestClient probe("pexa-probe", {}, 1.0);
    ASSERT_TRUE(probe.isOpen()) << "no JACK server: run the tests under scripts/with-jack-server.sh";
    const double rate = probe.sampleRate();
    {
        testsupport::JackTestClient voice(voiceClientName, sungVoice(5735.0, rate), 10.0);
        const auto program = startProgram();
        ASSERT_NE(program, nullptr) << "no window titled " << title;

        // The window is the editor plus the menu bar above it, and shows the editor's dark face.
        const auto bounds = window.bounds();
        EXPECT_EQ(bounds.getWidth(), editorWidth);
        const int menuBarHeight = bounds.getHeight() - editorHeight;
        EXPECT_GE(menuBarHeight, 16);
        EXPECT_LE(menuBarHeight, 40);
        sleepFor(500);
        const auto shown = window.grab();
        ASSERT_TRUE(shown.isValid());
        savePicture(shown, "pexa-program-window.png");
        // The editor's background, and its separators under the top bar, left of the right-hand
        // column and above the keyboard.
        const auto editorPixel = [&](int x, int y) { return shown.getPixelAt(x, y + menuBarHeight).getARGB(); };
        for (const auto point : { juce::Point<int>(350, 8), juce::Point<int>(930, 300), juce::Point<int>(650, 600) })
            EXPECT_EQ(editorPixel(point.x, point.y), 0xff181818u) << point.toString();
        for (const auto point : { juce::Point<int>(300, 49), juce::Point<int>(640, 300), juce::Point<int>(800, 488) })
            EXPECT_EQ(editorPixel(point.x, point.y), 0xff222222u) << point.toString();

        ASSERT_TRUE(waitForProgramPorts(voice));
        ASSERT_TRUE(voice.connectWith(jackName));
        const auto output = recordProgramOutput(voice, 3.0);
        ASSERT_GT(rms(output), 0.01) << "the program played nothing back";
        if (programKeepsRealTime)
        {
            EXPECT_NEAR(medianPitchCents(output, rate), 5700.0, 5.0) << "A3";
        }

        closeAndExpectEnd(*program);
    }

    const auto stateFile = dataFolder().getChildFile("state.bin");
    const auto deviceFile = dataFolder().getChildFile("devices.xml");
    const auto guardedFile = dataFolder().getChildFile("midi-guarded.txt");
    ASSERT_TRUE(stateFile.existsAsFile());
    ASSERT_TRUE(deviceFile.existsAsFile());
    ASSERT_TRUE(guardedFile.existsAsFile());
    EXPECT_EQ(guardedFile.getSize(), 0) << "nothing guarded: an empty file";

    // Between the starts the saved files are edited as a second session would have left them: the
    // set-up names the voice's client as the input and output device, the state allows only the
    // notes of C# major, and the guard had disabled two inputs whose devices are gone now (listed
    // with LF line ends and blank lines, as a hand leaves them). The second start must take the
    // set-up and the state from the files, and keep the two inputs listed, written back as its own.
    auto devices = juce::parseXML(deviceFile);
    ASSERT_NE(devices, nullptr);
    EXPECT_EQ(devices->getTagName(), "DEVICESETUP");
    EXPECT_EQ(devices->getStringAttribute("deviceType"), "JACK");
    devices->setAttribute("audioOutputDeviceName", voiceClientName);
    devices->setAttribute("audioInputDeviceName", voiceClientName);
    ASSERT_TRUE(devices->writeTo(deviceFile));
    {
        PexaProcessor saved;
        juce::MemoryBlock state;
        ASSERT_TRUE(stateFile.loadFileAsData(state));
        saved.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        saved.setParameterWithGesture("key", 1.0f);   // C#
        saved.setParameterWithGesture("scale", 1.0f); // Major
        state.reset();
        saved.getStateInformation(state);
        ASSERT_TRUE(stateFile.replaceWithData(state.getData(), state.getSize()));
    }
    ASSERT_TRUE(guardedFile.replaceWithText("20:0\n\n   \n128:1\n", false, false, "\n"));

    // Second start: the program connects itself to the voice's client, and A3 sharp, outside C#
    // major, goes to A#3. Nothing is connected by hand.
    {
        testsupport::JackTestClient voice(voiceClientName, sungVoice(5735.0, rate), 10.0);
        const auto program = startProgram();
        ASSERT_NE(program, nullptr) << "no window titled " << title;
        ASSERT_TRUE(waitForProgramPorts(voice));
        const auto output = recordProgramOutput(voice, 3.0);
        ASSERT_GT(rms(output), 0.01) << "the saved set-up did not connect the program to the voice's client";
        if (programKeepsRealTime)
        {
            EXPECT_NEAR(medianPitchCents(output, rate), 5800.0, 5.0) << "A#3";
        }
        closeAndExpectEnd(*program);
    }

    const auto devicesAfter = juce::parseXML(deviceFile);
    ASSERT_NE(devicesAfter, nullptr);
    EXPECT_EQ(devicesAfter->getStringAttribute("audioInputDeviceName"), juce::String(voiceClientName));
    PexaProcessor restored;
    juce::MemoryBlock state;
    ASSERT_TRUE(stateFile.loadFileAsData(state));
    restored.setStateInformation(state.getData(), static_cast<int>(state.getSize()));
    EXPECT_EQ(restored.apvts.getRawParameterValue("key")->load(), 1.0f);
    EXPECT_EQ(restored.apvts.getRawParameterValue("scale")->load(), 1.0f);
    EXPECT_EQ(guardedFile.loadFileAsString(), "20:0\r\n128:1") << "the inputs of absent devices stay guarded";
}

TEST_F(ProgramTest, ClosingWhileTheSettingsDialogIsOpenClosesTheDialogAndEndsTheProgram)
{
    // By the close button and by each signal that closes the program as it does.
    const struct
    {
        const char* how;
        int signal;
    } closings[] = { { "close button", 0 }, { "SIGTERM", SIGTERM }, { "SIGHUP", SIGHUP }, { "SIGINT", SIGINT } };
    for (const auto& closing : closings)
    {
        SCOPED_TRACE(closing.how);
        const auto program = startProgram();
        ASSERT_NE(program, nullptr) << "no window titled " << title;
        ProgramWindow dialog;
        juce::String seen;
        ASSERT_TRUE(openSettingsDialog(dialog, seen)) << "the menu did not open the settings dialog: " << seen;

        // The dialog goes first, dismissed by the program; the main window then goes on the quit
        // retried after it.
        WindowEnds ends({ window.id(), dialog.id() });
        closeAndExpectEnd(*program, closing.signal);
        EXPECT_EQ(ends.waitForAll(10000), (std::vector<unsigned long> { dialog.id(), window.id() }))
            << "the dialog (" << dialog.id() << ") did not close before the program ended";
    }
}

// kill, a desktop session's logout and service managers send SIGTERM, a closing terminal SIGHUP,
// Ctrl+C SIGINT: each closes the program as its close button does. The three files are taken
// away first, so they must come from this close; a clean end has status 0 and has closed its JACK
// client before the process is gone. The close takes well under the goal of 2 s here; the wait
// allows more, for a loaded machine and the slower sanitizer builds, and the time is printed.
TEST_F(ProgramTest, SigtermSighupAndSigintCloseTheProgramAsItsCloseButtonDoes)
{
    testsupport::JackTestClient probe("pexa-probe", {}, 1.0);
    ASSERT_TRUE(probe.isOpen()) << "no JACK server: run the tests under scripts/with-jack-server.sh";
    constexpr int endTimeoutMs = programKeepsRealTime ? 10000 : 60000;
    const struct
    {
        const char* name;
        int number;
    } signals[] = { { "SIGTERM", SIGTERM }, { "SIGHUP", SIGHUP }, { "SIGINT", SIGINT } };
    for (const auto& signal : signals)
    {
        SCOPED_TRACE(signal.name);
        const auto program = startProgram();
        ASSERT_NE(program, nullptr) << "no window titled " << title;
        ASSERT_TRUE(waitForProgramPorts(probe));
        const juce::File files[] = { dataFolder().getChildFile("state.bin"), dataFolder().getChildFile("devices.xml"),
                                     dataFolder().getChildFile("midi-guarded.txt") };
        for (const auto& file : files)
            file.deleteFile();

        const auto sent = std::chrono::steady_clock::now();
        ASSERT_EQ(kill(program->processId(), signal.number), 0);
        ASSERT_TRUE(program->waitForExit(endTimeoutMs)) << "the program did not end";
        const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent);
        std::cout << signal.name << " ended the program in " << tookMs.count() << " ms" << std::endl;

        EXPECT_EQ(program->exitCode(), 0) << "not ended by the signal itself";
        EXPECT_TRUE(probe.portsOf(jackName, true).empty() && probe.portsOf(jackName, false).empty())
            << "its JACK client is closed";
        for (const auto& file : files)
            EXPECT_TRUE(file.existsAsFile()) << file.getFileName() << " saved";
    }
}

// Under twm, whose focus follows the pointer, the pointer on the presets menu takes the window's
// focus, and the window gets it back as the menu closes, after the name field has taken it.
TEST_F(ProgramTest, SaveAsANewPresetChosenWithThePointerNamesAndSavesAPreset)
{
    // Where the editor the program shows has its presets button, and how its menu lays out its
    // rows: the last two of a fresh home's menu are "Save as a new preset…" and "Show the presets
    // folder", inside the menu's border.
    juce::Rectangle<int> presetButton;
    int rowHeight = 0, menuBorder = 0;
    {
        PexaProcessor processor;
        PexaEditor editor(processor);
        presetButton = editor.presetButton.getBounds();
        int rowWidth = 0;
        editor.look.getIdealPopupMenuItemSize("Show the presets folder", false, -1, rowWidth, rowHeight);
        menuBorder = editor.look.getPopupMenuBorderSize();
    }

    const auto program = startProgram();
    ASSERT_NE(program, nullptr) << "no window titled " << title;
    const int menuBarHeight = window.bounds().getHeight() - editorHeight;
    const auto buttonInWindow = presetButton.translated(0, menuBarHeight);

    // The row above the last one, from the menu's bottom.
    const auto saveAsNewRow = [&](juce::Rectangle<int> menuBounds)
    { return menuBounds.getHeight() - menuBorder - rowHeight - rowHeight / 2; };
    const auto menuClosed = [](const ProgramWindow& menu)
    {
        for (int waited = 0; waited < 10000 && menu.exists(); waited += 100)
            sleepFor(100);
        return ! menu.exists();
    };
    juce::String seen;
    ASSERT_TRUE(chooseFromMenu(buttonInWindow.getCentre(), saveAsNewRow, menuClosed, seen))
        << "the presets menu did not take the click on its row: " << seen;

    // The name field in the button's place holds the focus: its outline is drawn in the accent
    // only while it has it.
    const auto fieldOutlined = [&]
    {
        const auto shown = window.grab();
        return shown.isValid() && shown.getPixelAt(buttonInWindow.getCentreX(), buttonInWindow.getY()) == palette::accent;
    };
    bool outlined = false;
    for (int waited = 0; waited < 30000 && ! outlined; waited += 100)
    {
        sleepFor(100);
        outlined = fieldOutlined();
    }
    savePicture(window.grab(), "pexa-program-preset-name.png");
    ASSERT_TRUE(outlined) << "no focused name field where the presets button was";
    sleepFor(500);
    ASSERT_TRUE(fieldOutlined()) << "the name field lost the focus";

    ASSERT_EQ(std::system("xdotool type --delay 30 Chorus && xdotool key Return"), 0);
    const auto presetFile = home.folder().getChildFile("Library/Audio/Presets/Quorvel/Quorvel Pexa/Chorus.qppreset");
    for (int waited = 0; waited < 30000 && ! presetFile.existsAsFile(); waited += 100)
        sleepFor(100);
    ASSERT_TRUE(presetFile.existsAsFile()) << "no preset saved under the typed name";
    const auto saved = juce::parseXML(presetFile);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->getStringAttribute("name"), "Chorus");

    closeAndExpectEnd(*program);
}

TEST_F(ProgramTest, ASecondCopyEndsAtOnceAndLeavesTheFirstRunning)
{
    const auto first = startProgram();
    ASSERT_NE(first, nullptr) << "no window titled " << title;

    // The second copy gets a home of its own: the first may save its files at any moment (a
    // device list that changes as the second copy starts, say), so only there would a file the
    // second copy wrote show for sure.
    {
        testsupport::TemporaryHome secondHome;
        ProgramProcess second(PEXA_PROGRAM_PATH);
        ASSERT_TRUE(second.started());
        EXPECT_TRUE(second.waitForExit(startTimeoutMs)) << "the second copy kept running";
        EXPECT_TRUE(first->isRunning());
        EXPECT_TRUE(window.exists());
        EXPECT_FALSE(dataFolderIn(secondHome).exists()) << "the second copy wrote files";
    }

    closeAndExpectEnd(*first);
    EXPECT_TRUE(dataFolder().getChildFile("state.bin").existsAsFile());
}
} // namespace
