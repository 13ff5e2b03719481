// The editor in a real top-level window on the X display: clicked with the X pointer and read
// back from the X server.

#include "ComponentTestSupport.h"
#include "EditorFixture.h"
#include "Palette.h"

#include <TemporaryHome.h>
#include <WindowPixels.h>

#include <functional>

namespace editortest
{
namespace
{
using componenttest::isNear;

class EditorRealWindow : public EditorFixture
{
};

TEST_F(EditorRealWindow, GearOpensTheSheetAndAClickBesideItClosesIt)
{
    if (! windowtest::displayAvailable())
        GTEST_SKIP() << "no X display (scripts/test.sh provides one)";

    windowtest::ShownWindow window(*editor, "Quorvel Pexa");
    ASSERT_TRUE(window.isShown());
    auto pixels = window.grab();
    EXPECT_TRUE(isNear(pixels.getPixelAt(600, 45), juce::Colour(0xff181818)));
    EXPECT_GT(componenttest::brightestChannel(pixels, { 20, 16, 78, 21 }), 0xc0); // the wordmark

    window.click({ 905, 25 });
    ASSERT_TRUE(editor->settingsSheet->isVisible());
    EXPECT_TRUE(editor->gear.lit);
    windowtest::pumpMessages(100);
    pixels = window.grab();
    EXPECT_TRUE(isNear(pixels.getPixelAt(600, 45), juce::Colour(0xff181818).interpolatedWith(juce::Colours::black, 0.4f)));
    EXPECT_TRUE(isNear(pixels.getPixelAt(600, 405), juce::Colour(0xff1b1b1b))); // the panel

    window.click({ 60, 60 });
    EXPECT_FALSE(editor->settingsSheet->isVisible());
    EXPECT_FALSE(editor->gear.lit);
}
// The timer repaints the keys only when what they show has changed: notes changed behind the
// editor's back (a host restoring a state, say) must still reach the screen.
TEST_F(EditorRealWindow, NotesChangedOutsideTheEditorShowOnTheKeys)
{
    if (! windowtest::displayAvailable())
        GTEST_SKIP() << "no X display (scripts/test.sh provides one)";

    windowtest::ShownWindow window(*editor, "Quorvel Pexa");
    ASSERT_TRUE(window.isShown());
    // The white key D between the two black keys beside it: lit when allowed, dark when not.
    const auto& keys = editor->keyboard;
    const auto d = keys.keyBounds(2);
    const auto at = keys.getPosition() + juce::Point<int>((int) d.getCentreX(), (int) (d.getHeight() * 0.3f));
    const auto brightnessOfD = [&] { return window.grab().getPixelAt(at.x, at.y).getBrightness(); };
    const bool allowedBefore = (processor.currentNoteMask() & (1 << 2)) != 0;

    for (const bool allowed : { ! allowedBefore, allowedBefore })
    {
        processor.customNoteMask.store(allowed ? 0x0005 : 0x0001);
        windowtest::pumpMessages(200);
        if (allowed)
            EXPECT_GT(brightnessOfD(), 0.5f) << "D put back in";
        else
            EXPECT_LT(brightnessOfD(), 0.25f) << "D taken out";
    }
}
// The header's voice lamp is repainted only while the presence it shows moves: it must still
// light when a voice comes and go dark when it has gone.
TEST_F(EditorRealWindow, TheVoiceLampFollowsAVoiceInAndOut)
{
    if (! windowtest::displayAvailable())
        GTEST_SKIP() << "no X display (scripts/test.sh provides one)";

    windowtest::ShownWindow window(*editor, "Quorvel Pexa");
    ASSERT_TRUE(window.isShown());
    const auto lamp = [&] { return window.grab().getPixelAt(208, 25); };   // the lamp's inner dot
    windowtest::pumpMessages(200);
    EXPECT_TRUE(isNear(lamp(), juce::Colour(0xff3a3a3a))) << "dark before any voice";

    // The lamp fades in and out over several ticks; a slow machine (a sanitizer build) takes longer.
    writeFrames(200, 5700.0f, 5700.0f, 5700.0f);
    EXPECT_TRUE(windowtest::pumpMessagesUntil([&] { return isNear(lamp(), juce::Colour(0xffef4b50), 6); }, 4000))
        << "lit while a voice is heard";

    writeFrames(200, 0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(windowtest::pumpMessagesUntil([&] { return isNear(lamp(), juce::Colour(0xff3a3a3a), 6); }, 6000))
        << "dark again once it has gone";
}

// The open popup menu of the editor, a window of its own on the desktop.
juce::Component* shownMenuWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = desktop.getComponent(i); window->getName() == "menu" && window->isVisible())
            return window;
    return nullptr;
}

// The menu window's rows are its children, one per item of the menu (headers and separators too).
juce::Component* menuRow(juce::Component& menuWindow, const juce::PopupMenu& menu, const juce::String& text)
{
    int row = 0;
    for (juce::PopupMenu::MenuItemIterator it { menu }; it.next(); ++row)
        if (it.getItem().text == text)
            return menuWindow.getChildComponent(row);
    return nullptr;
}

// Chooses a row of the open menu with the X pointer: onto it, then a press held a moment.
void chooseWithThePointer(juce::Component& row)
{
    const auto centre = row.getScreenBounds().getCentre();
    windowtest::xdotool({ "mousemove", juce::String(centre.x), juce::String(centre.y), "sleep", "0.15",
                          "mousedown", "1", "sleep", "0.15", "mouseup", "1" });
}

class EditorRealWindowPresets : public EditorRealWindow
{
protected:
    // Opens the presets menu with a click on its button and chooses "Save as a new preset…"
    // with the pointer; false when the menu or its row is not there.
    bool chooseSaveAsNewWithThePointer(const windowtest::ShownWindow& window)
    {
        window.click(editor->getLocalPoint(&editor->presetButton, editor->presetButton.getLocalBounds().getCentre()));
        auto* menu = shownMenuWindow();
        const juce::String saveAsNew { juce::CharPointer_UTF8("Save as a new preset\xe2\x80\xa6") };
        auto* row = menu != nullptr ? menuRow(*menu, editor->buildPresetsMenu(editor->takePresetsMenuSnapshot()), saveAsNew)
                                    : nullptr;
        if (row == nullptr)
            return false;
        chooseWithThePointer(*row);
        windowtest::pumpMessages(300);
        return true;
    }

    testsupport::TemporaryHome home;
};

// Under a window manager whose focus follows the pointer (twm), the pointer on the menu takes the
// window's focus, and it comes back just after the name field has taken it: to the editor when
// the editor is the window (a plug-in's view), to the window when that holds the editor and takes
// the focus itself (the program's main window). The focus may also leave the window a moment
// later and come back.
TEST_F(EditorRealWindowPresets, SaveAsANewPresetChosenWithThePointerTakesATypedName)
{
    if (! windowtest::displayAvailable())
        GTEST_SKIP() << "no X display (scripts/test.sh provides one)";

    const struct
    {
        const char* what;
        bool inAWindowThatTakesTheFocus, focusLeavesAndComesBack;
        const char* name;
    } cases[] = {
        { "the editor is the window", false, false, "Chorus" },
        { "a window that takes the focus holds the editor", true, false, "Verse" },
        { "the focus leaves the window and comes back", false, true, "Bridge" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        openEditor();
        juce::Component holder;
        holder.setWantsKeyboardFocus(true);
        holder.setSize(PexaEditor::editorWidth, PexaEditor::editorHeight);
        if (c.inAWindowThatTakesTheFocus)
            holder.addAndMakeVisible(*editor);
        windowtest::ShownWindow window(c.inAWindowThatTakesTheFocus ? holder : *editor, "Quorvel Pexa");
        ASSERT_TRUE(window.isShown());
        ASSERT_TRUE(chooseSaveAsNewWithThePointer(window));
        // Keys reach the window only once the window manager has handed the focus back; a slow
        // machine (a sanitizer build) takes a while.
        ASSERT_TRUE(windowtest::pumpMessagesUntil([&] { return editor->getPeer()->isFocused(); }, 4000));
        windowtest::pumpMessages(100);
        if (c.focusLeavesAndComesBack)
        {
            windowtest::focusNoWindow();
            EXPECT_FALSE(editor->getPeer()->isFocused());
            windowtest::xdotool({ "windowfocus", "--sync", juce::String(window.windowId()) });
            ASSERT_TRUE(windowtest::pumpMessagesUntil([&] { return editor->getPeer()->isFocused(); }, 4000));
            windowtest::pumpMessages(100);
        }
        ASSERT_TRUE(editor->presetNameEditor.isVisible()) << "the name field survives the focus coming back";
        EXPECT_TRUE(editor->presetNameEditor.hasKeyboardFocus(false));

        windowtest::xdotool({ "type", "--delay", "30", c.name });
        windowtest::xdotool({ "key", "Return" });
        EXPECT_FALSE(editor->presetNameEditor.isVisible());
        EXPECT_TRUE(PexaProcessor::presetsFolder().getChildFile(juce::String(c.name) + ".qppreset").existsAsFile());
        EXPECT_EQ(processor.currentUserPreset.name, c.name);
    }
    EXPECT_EQ(processor.listUserPresets().size(), std::size(cases));
}

// The field stays only while the user stays with it: moving on cancels it and saves nothing.
TEST_F(EditorRealWindowPresets, TheNameFieldGoesWhenTheUserMovesOn)
{
    if (! windowtest::displayAvailable())
        GTEST_SKIP() << "no X display (scripts/test.sh provides one)";

    windowtest::ShownWindow window(*editor, "Quorvel Pexa");
    ASSERT_TRUE(window.isShown());
    // A window of the program that takes the focus when it gets it, as its dialogs do.
    juce::Component other;
    other.setWantsKeyboardFocus(true);
    other.setSize(200, 100);

    const struct
    {
        const char* what;
        std::function<void()> moveOn;
    } cases[] = {
        { "a click elsewhere", [&] { window.click({ 300, 300 }); } },
        { "Escape", [] { windowtest::xdotool({ "key", "Escape" }); } },
        { "Tab", [] { windowtest::xdotool({ "key", "Tab" }); } },
        { "the settings sheet opens", [&] { editor->showSettings(true); } },
        { "another window takes the focus",
          [&]
          {
              // Focus handed over without a click: the pointer stays on the editor.
              windowtest::ShownWindow otherWindow(other, "Another window");
              ASSERT_TRUE(otherWindow.isShown());
              windowtest::xdotool({ "windowfocus", "--sync", juce::String(otherWindow.windowId()) });
              windowtest::pumpMessages(200);
              EXPECT_FALSE(editor->presetNameEditor.isVisible());
          } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(chooseSaveAsNewWithThePointer(window));
        ASSERT_TRUE(editor->presetNameEditor.isVisible());
        windowtest::xdotool({ "type", "--delay", "30", "Chorus" });
        c.moveOn();
        windowtest::pumpMessages(200);
        EXPECT_FALSE(editor->presetNameEditor.isVisible());
        EXPECT_TRUE(editor->presetButton.isVisible());
        EXPECT_TRUE(processor.listUserPresets().empty());
        editor->showSettings(false);
    }
}

class StandaloneEditorRealWindow : public EditorRealWindow
{
protected:
    StandaloneEditorRealWindow()
    {
        processor.isStandalone = true;
        processor.deviceManager = &deviceManager;
    }
    ~StandaloneEditorRealWindow() override { editor.reset(); }

    juce::AudioDeviceManager deviceManager;
};

// A host may close the view at any moment, also while one of the editor's menus is open: the
// menu goes with the editor, before the look it is drawn with.
TEST_F(StandaloneEditorRealWindow, ClosingTheEditorTakesItsOpenMenuAway)
{
    if (! windowtest::displayAvailable())
        GTEST_SKIP() << "no X display (scripts/test.sh provides one)";

    juce::Component hostView;   // the host's window, holding the editor as its child
    hostView.setSize(PexaEditor::editorWidth, PexaEditor::editorHeight);
    windowtest::ShownWindow window(hostView, "Quorvel Pexa");
    ASSERT_TRUE(window.isShown());

    const auto centreOf = [this] (juce::Component& control)
    { return editor->getLocalPoint(&control, control.getLocalBounds().getCentre()); };
    const struct
    {
        const char* what;
        std::function<juce::Point<int>()> opener;   // shows what the menu needs; where to click
    } cases[] = {
        { "the scale menu", [&] { return centreOf(editor->scaleButton); } },
        { "the presets menu", [&] { return centreOf(editor->presetButton); } },
        { "a settings chip's menu", [&] { editor->showSettings(true); return centreOf(editor->settingsSheet->midiOutChip); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        openEditor();
        hostView.addAndMakeVisible(*editor);
        windowtest::pumpMessages(100);
        window.click(c.opener());
        ASSERT_NE(shownMenuWindow(), nullptr);

        editor.reset();
        EXPECT_EQ(shownMenuWindow(), nullptr) << "gone with the editor";
        EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
        windowtest::pumpMessages(300);
        EXPECT_EQ(shownMenuWindow(), nullptr);
    }
}

// The roll keeps its lanes and labels in an image that is drawn again only when what they show
// changes: once that image exists, a change of the allowed notes and of the view centre must
// still reach the screen, lanes and labels both.
TEST_F(EditorRealWindow, TheRollsLanesAndLabelsFollowTheAllowedNotesAndTheViewCentre)
{
    if (! windowtest::displayAvailable())
        GTEST_SKIP() << "no X display (scripts/test.sh provides one)";

    windowtest::ShownWindow window(*editor, "Quorvel Pexa");
    ASSERT_TRUE(window.isShown());
    auto& roll = editor->pitchRoll;
    const auto origin = roll.getPosition();
    const auto rowOf = [&](int note)
    { return origin.y + juce::roundToInt(26.0 + 284.0 - (note * 100.0 - roll.viewCentre) / 2000.0 * 568.0); };
    // A lane's centre at two places (a grid line may cross one of them) and a note's label.
    const auto laneLit = [&](const juce::Image& pixels, int note)
    {
        const auto red = juce::jmin(pixels.getPixelAt(origin.x + 250, rowOf(note)).getRed(),
                                    pixels.getPixelAt(origin.x + 330, rowOf(note)).getRed());
        return red > palette::deep.getRed() + 2;
    };
    const auto label = [&](const juce::Image& pixels, int note)
    { return componenttest::brightestChannel(pixels, { origin.x + 8, rowOf(note) - 8, 38, 16 }); };
    const auto show = [&] { windowtest::pumpMessages(300); return window.grab(); };

    processor.customNoteMask.store(1 << 4);   // E only
    auto pixels = show();
    ASSERT_TRUE(laneLit(pixels, 64));
    ASSERT_FALSE(laneLit(pixels, 62));
    ASSERT_GT(label(pixels, 64), label(pixels, 62) + 0x15);

    processor.customNoteMask.store(1 << 2);   // D only
    pixels = show();
    EXPECT_TRUE(laneLit(pixels, 62)) << "the new note's lane is lit";
    EXPECT_FALSE(laneLit(pixels, 64)) << "the old note's lane is dark";
    EXPECT_GT(label(pixels, 62), label(pixels, 64) + 0x15) << "and so are their labels";

    // A semitone up: D4's lane and label move down onto where C#4's were, which must now be dark.
    ASSERT_EQ(roll.viewCentre, 6000.0);
    roll.viewCentre = 6100.0;   // with no voice the editor leaves the centre where it is
    pixels = show();
    ASSERT_EQ(roll.viewCentre, 6100.0);
    EXPECT_TRUE(laneLit(pixels, 62));
    EXPECT_FALSE(laneLit(pixels, 61));
    EXPECT_FALSE(laneLit(pixels, 63));
    EXPECT_GT(label(pixels, 62), label(pixels, 61) + 0x15);
    EXPECT_GT(label(pixels, 62), label(pixels, 63) + 0x15);
}
} // namespace
} // namespace editortest