// The editor window as a user meets it: what it holds and where, what its keys do, what it paints,
// and the processor's editor-open flag around its life.

#include "ComponentTestSupport.h"
#include "EditorFixture.h"

namespace editortest
{
namespace
{
using componenttest::isNear;

// Uses the fixture unchanged, so the processor counts as a plug-in; StandaloneEditor below covers
// the other case.
class EditorWindow : public EditorFixture
{
};

TEST_F(EditorWindow, EditorOpenFollowsTheEditorsLifeAlsoWithTheSheetOpen)
{
    EXPECT_TRUE(processor.editorOpen.load());
    editor.reset();
    EXPECT_FALSE(processor.editorOpen.load());

    openEditor();
    editor->showSettings(true);
    EXPECT_TRUE(processor.editorOpen.load());
    // Destroyed while the sheet is still showing: the flag has to clear without the sheet being
    // closed first.
    editor.reset();
    EXPECT_FALSE(processor.editorOpen.load());

    // Through the processor's factory, as a host gets it.
    std::unique_ptr<juce::AudioProcessorEditor> fromFactory { processor.createEditorIfNeeded() };
    // An ASSERT, since the lines below use the pointer.
    ASSERT_NE(dynamic_cast<PexaEditor*>(fromFactory.get()), nullptr);
    EXPECT_EQ(fromFactory->getWidth(), 940);
    EXPECT_EQ(fromFactory->getHeight(), 644);
    EXPECT_TRUE(processor.editorOpen.load());
    // JUCE expects this call before an editor is deleted, so that the processor forgets its active
    // editor; a host makes it in the same order.
    processor.editorBeingDeleted(fromFactory.get());
    fromFactory.reset();
    EXPECT_FALSE(processor.editorOpen.load());
}

TEST_F(EditorWindow, ChildrenTextsAndBounds)
{
    // One row per child. An empty text means either that the child is not a button or that its
    // label depends on state, as with the preset and scale buttons.
    struct Case
    {
        const char* what;
        juce::Component* child;
        juce::Rectangle<int> bounds;
        bool visible;
        juce::String text; // of a button, when it has a fixed one
    };

    auto& e = *editor;
    // The rows have to add up: three voice buttons of 66 run from 588 to 786, and four feel
    // buttons of 65 run from 660 to 920, the right edge of the keyboard too.
    const Case cases[] = {
        { "pitch roll", &e.pitchRoll, { 0, 50, 640, 594 }, true, {} },
        { "keyboard", &e.keyboard, { 660, 540, 260, 70 }, true, {} },
        { "High", &e.voiceButtons[0], { 588, 12, 66, 26 }, true, "High" },
        { "Mid", &e.voiceButtons[1], { 654, 12, 66, 26 }, true, "Mid" },
        { "Low", &e.voiceButtons[2], { 720, 12, 66, 26 }, true, "Low" },
        { "bypass", &e.bypassButton, { 792, 12, 88, 26 }, true, "Bypass" },
        { "gear", &e.gear, { 890, 10, 30, 30 }, true, {} },
        { "presets", &e.presetButton, { 372, 12, 168, 26 }, true, {} },
        { "scale", &e.scaleButton, { 660, 502, 148, 28 }, true, {} },
        { "find key", &e.findKeyButton, { 816, 502, 104, 28 }, true, "Find key" },
        { "speed ring", e.tuneRing.get(), { 650, 58, 280, 252 }, true, {} },
        { "humanize", e.humanizeKnob.get(), { 660, 354, 86, 60 }, true, {} },
        { "correction", e.amountKnob.get(), { 746, 354, 86, 60 }, true, {} },
        { "leeway", e.leewayKnob.get(), { 832, 354, 86, 60 }, true, {} },
        { "formant", e.formantKnob.get(), { 660, 418, 86, 60 }, true, {} },
        { "transpose", e.transposeKnob.get(), { 746, 418, 86, 60 }, true, {} },
        { "Robot", &e.feelButtons[0], { 660, 316, 65, 26 }, true, "Robot" },
        { "Tight", &e.feelButtons[1], { 725, 316, 65, 26 }, true, "Tight" },
        { "Natural", &e.feelButtons[2], { 790, 316, 65, 26 }, true, "Natural" },
        { "Gentle", &e.feelButtons[3], { 855, 316, 65, 26 }, true, "Gentle" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.child->getParentComponent(), &e);
        EXPECT_EQ(c.child->getBounds(), c.bounds);
        EXPECT_EQ(c.child->isVisible(), c.visible);
        // The cast gives null for children that are not buttons, so rings, knobs and the keyboard
        // skip the label check.
        if (auto* button = dynamic_cast<juce::Button*>(c.child); button != nullptr && c.text.isNotEmpty())
        {
            EXPECT_EQ(button->getButtonText(), c.text);
        }
    }

    // These three exist from the start but stay hidden until something calls for them.
    EXPECT_FALSE(e.presetNameEditor.isVisible());
    EXPECT_FALSE(e.micBanner.isVisible());
    EXPECT_FALSE(e.settingsSheet->isVisible());
    EXPECT_EQ(e.tooltipWindow.getParentComponent(), &e);
    // An en dash stands in for the note name until a voice has been heard.
    EXPECT_EQ(e.noteText, juce::String(juce::CharPointer_UTF8("\xe2\x80\x93")));

    // Segmented rows are joined at their inner edges.
    EXPECT_EQ(e.voiceButtons[0].getConnectedEdgeFlags(), juce::Button::ConnectedOnRight);
    EXPECT_EQ(e.voiceButtons[1].getConnectedEdgeFlags(), juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
    EXPECT_EQ(e.feelButtons[3].getConnectedEdgeFlags(), juce::Button::ConnectedOnLeft);
    EXPECT_TRUE((bool) e.bypassButton.getProperties()["led"]);
    EXPECT_TRUE((bool) e.presetButton.getProperties()["menu"]);
    EXPECT_TRUE((bool) e.scaleButton.getProperties()["seg"]);
    // A property that was never set reads as false, so this holds whether "seg" is absent or set
    // to false.
    EXPECT_FALSE((bool) e.findKeyButton.getProperties()["seg"]);

    // A knob's tooltip joins its title, its own text and how to use it.
    EXPECT_EQ(e.humanizeKnob->getTooltip(),
              "Humanize: how much held notes keep of their own movement. Drag up or down; double-click for the default");
}

// Escape counts only without modifiers and only while the sheet shows. Ctrl with comma toggles the
// sheet, and shift may be held as well, since on some layouts it is part of typing a comma.
TEST_F(EditorWindow, KeysForTheSettingsSheet)
{
    using juce::KeyPress;
    using juce::ModifierKeys;
    const auto escape = [] (int modifiers) { return KeyPress(KeyPress::escapeKey, ModifierKeys(modifiers), 0); };
    const auto comma = [] (int modifiers) { return KeyPress(',', ModifierKeys(modifiers), ','); };

    // `used` is what keyPressed returns; with false, JUCE offers the key to the parent component,
    // so an unused key must not be reported as used.
    struct Case
    {
        const char* what;
        bool sheetBefore;
        KeyPress key;
        bool used;
        bool sheetAfter;
    };
    const Case cases[] = {
        { "escape, sheet hidden", false, escape(0), false, false },
        { "escape, sheet shown", true, escape(0), true, false },
        { "shift escape", true, escape(ModifierKeys::shiftModifier), false, true },
        { "ctrl escape", true, escape(ModifierKeys::ctrlModifier), false, true },
        { "alt escape", true, escape(ModifierKeys::altModifier), false, true },
        { "ctrl comma opens", false, comma(ModifierKeys::ctrlModifier), true, true },
        { "ctrl comma closes", true, comma(ModifierKeys::ctrlModifier), true, false },
        { "ctrl shift comma", false, comma(ModifierKeys::ctrlModifier | ModifierKeys::shiftModifier), true, true },
        { "comma alone", false, comma(0), false, false },
        { "alt comma", false, comma(ModifierKeys::altModifier), false, false },
        { "ctrl a", false, KeyPress('a', ModifierKeys::ctrlModifier, 'a'), false, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Puts the sheet into the row's starting state, so no row depends on how the one before it
        // ended.
        editor->showSettings(c.sheetBefore);
        EXPECT_EQ(editor->keyPressed(c.key), c.used);
        EXPECT_EQ(editor->settingsSheet->isVisible(), c.sheetAfter);
        EXPECT_EQ(editor->gear.lit, c.sheetAfter);
    }
}

TEST_F(EditorWindow, ShowingTheSheetCoversTheEditorAndRefreshesIt)
{
    // The first tick builds the delay text, which the sheet must show as soon as it opens, without
    // another tick.
    tick();
    editor->showSettings(true);
    // The reference stays good through the closing and reopening below, because the sheet is only
    // hidden and not destroyed.
    const auto& sheet = *editor->settingsSheet;
    EXPECT_EQ(sheet.getBounds(), editor->getLocalBounds());
    EXPECT_EQ(sheet.delayReadout.text, editor->delayText);
    EXPECT_TRUE(sheet.isAlwaysOnTop());

    // The gear opens and closes it; so do the sheet's own close box and the dimmed area.
    editor->gearClicked();
    EXPECT_FALSE(sheet.isVisible());
    // The middle of the 30 by 30 gear, this time through the mouse and not by calling the handler.
    componenttest::click(editor->gear, { 15.0f, 15.0f });
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_TRUE(editor->gear.lit);
    componenttest::click(*editor->settingsSheet, { 20.0f, 20.0f });
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_FALSE(editor->gear.lit);
}

TEST_F(EditorWindow, PaintsTheHeaderAndTheDarkBackground)
{
    processor.latencyMs.store(12.5f);
    tick();
    ASSERT_TRUE(editor->delayText.endsWith(" ms"));
    const auto image = snapshot();

    EXPECT_TRUE(isNear(image.getPixelAt(600, 45), juce::Colour(0xff181818)));    // header background
    EXPECT_TRUE(isNear(image.getPixelAt(300, 49), juce::Colour(0xff222222)));    // header separator
    EXPECT_TRUE(isNear(image.getPixelAt(640, 200), juce::Colour(0xff222222)));   // display separator
    EXPECT_TRUE(isNear(image.getPixelAt(700, 488), juce::Colour(0xff222222)));   // keyboard separator
    EXPECT_TRUE(isNear(image.getPixelAt(112, 25), juce::Colour(0xff2b2b2b)));    // wordmark divider
    EXPECT_TRUE(isNear(image.getPixelAt(208, 25), palette::fill, 4));            // the voice dot, unlit
    EXPECT_GT(componenttest::brightestChannel(image, { 20, 16, 78, 21 }), 0xc0); // the wordmark
    EXPECT_GT(componenttest::brightestChannel(image, { 126, 12, 40, 18 }), 0xc0); // "Pexa"
    // The latency line: "Latency " in faint text, then the delay in dim text from where it ends.
    const auto delayX = 660 + (int) std::ceil(regularFont(11.0f).getStringWidthFloat("Latency "));
    const auto label = componenttest::brightestColour(image, { 660, 620, delayX - 660, 14 });
    const auto delay = componenttest::brightestColour(image, { delayX, 620, 60, 14 });
    EXPECT_GT(label.getRed(), 0x40) << label.toDisplayString(false);   // thin text: short of full cover
    EXPECT_LE(label.getRed(), palette::textFaint.getRed()) << label.toDisplayString(false);
    EXPECT_TRUE(isNear(delay, palette::textDim, 8)) << delay.toDisplayString(false);
}

TEST_F(EditorWindow, KeyFinderProgressBarUnderItsButton)
{
    auto& finder = processor.keyFinder;
    // The row is 4 pixels below the button, which ends at 502 + 28 = 530. Each call paints a new
    // snapshot, so a value stored just before it shows without a tick.
    const auto barPixel = [this] (int x) { return snapshot().getPixelAt(x, 502 + 28 + 4); };

    EXPECT_TRUE(isNear(barPixel(830), juce::Colour(0xff181818))); // no search: no bar

    finder.active.store(true);
    finder.secondsListened.store(0.0f);
    EXPECT_TRUE(isNear(barPixel(820), juce::Colour(0xff2b2b2b))); // empty

    // Half of the button's width of 104, counted from 816, ends at 868: 860 is in the filled part
    // and 880 in the empty one.
    finder.secondsListened.store(20.0f); // half of 40 s
    EXPECT_TRUE(isNear(barPixel(860), palette::accent));
    EXPECT_TRUE(isNear(barPixel(880), juce::Colour(0xff2b2b2b)));

    finder.secondsListened.store(55.0f);
    EXPECT_TRUE(isNear(barPixel(918), palette::accent)); // full from 40 s on
    finder.active.store(false);
}

TEST_F(EditorWindow, VersionFollowsTheProductWord)
{
    // Drawn 6 pixels after the end of "Pexa": the first lit column of the version lies there.
    const auto image = snapshot();
    // The word starts at x 126, and its end is measured with the font instead of being written
    // down as a number.
    const auto wordEnd = 126 + juce::roundToInt(semiBoldFont(15.0f).getStringWidthFloat("Pexa"));
    const auto lit = [&image] (int x) { return componenttest::brightestChannel(image, { x, 13, 1, 18 }) > 0x40; };
    // Starts one pixel past the word, so a smoothed last column of "Pexa" is less likely to be
    // taken for the version. If nothing is lit, the search stops at wordEnd + 30 and the upper
    // check fails.
    int firstLit = wordEnd + 1;
    while (firstLit < wordEnd + 30 && ! lit(firstLit))
        ++firstLit;
    EXPECT_GE(firstLit, wordEnd + 6);
    // Two pixels of play allow for blank space at the left of the first glyph.
    EXPECT_LE(firstLit, wordEnd + 8);
}

// The same fixture with the processor marked as standalone and given a device manager.
class StandaloneEditor : public EditorFixture
{
protected:
    StandaloneEditor()
    {
        processor.isStandalone = true;
        processor.deviceManager = &deviceManager;
        // The base constructor has already opened an editor, before these two fields were set;
        // opening again gives one built with them in place.
        openEditor();
    }
    // The device manager belongs to this class and is destroyed before the base destructor runs,
    // so the editor has to go here and not wait for the base.
    ~StandaloneEditor() override { editor.reset(); }

    juce::AudioDeviceManager deviceManager;
};

TEST_F(StandaloneEditor, MicBannerFollowsTheInputMuteWithinOneTick)
{
    tick();
    EXPECT_FALSE(editor->micBanner.isVisible());

    processor.inputMuted.store(true);
    // The banner is shown and hidden by the refresh, so storing the flag alone changes nothing on
    // screen.
    tick();
    ASSERT_TRUE(editor->micBanner.isVisible());
    const auto font = semiBoldFont(14.0f);
    const auto width = (int) std::ceil(font.getStringWidthFloat(editor->micBanner.message)
                                       + font.getStringWidthFloat("Unmute") + 72.0f);
    // Centred on the pitch roll: 320 is half its width of 640, and 325 + 22 = 347 is the middle of
    // its height, 50 + 594 / 2.
    EXPECT_EQ(editor->micBanner.getBounds(), juce::Rectangle<int>(320 - width / 2, 325, width, 44));

    // Unmute clears the mute; the banner goes on the next tick.
    componenttest::click(editor->micBanner, { 20.0f, 20.0f });
    EXPECT_FALSE(processor.inputMuted.load());
    tick();
    EXPECT_FALSE(editor->micBanner.isVisible());

    // A message too long to fit makes a banner 600 wide, from 20 to 620.
    editor->micBanner.message = juce::String::repeatedString("Mic muted ", 60);
    processor.inputMuted.store(true);
    tick();
    // The width stops at 600, and 320 - 300 puts the left edge at 20.
    EXPECT_EQ(editor->micBanner.getBounds(), juce::Rectangle<int>(20, 325, 600, 44));
}

// Two things keep the sheet above the banner the timer brings to the front: the sheet is always on
// top, and the timer brings it to the front again. Either alone must do, so each is tried alone.
TEST_F(StandaloneEditor, SheetStaysAboveTheBanner)
{
    for (const bool alwaysOnTop : { true, false })
    {
        SCOPED_TRACE(alwaysOnTop ? "always on top" : "brought to the front again");
        openEditor();
        auto& sheet = *editor->settingsSheet;
        sheet.setAlwaysOnTop(alwaysOnTop);
        editor->showSettings(true);
        processor.inputMuted.store(true);
        tick();
        ASSERT_TRUE(editor->micBanner.isVisible());
        EXPECT_GT(editor->getIndexOfChildComponent(&sheet), editor->getIndexOfChildComponent(&editor->micBanner));
        // A click where the banner lies lands on the sheet.
        editor->setVisible(true);
        EXPECT_EQ(editor->getComponentAt(editor->micBanner.getBounds().getCentre()), &sheet);
        processor.inputMuted.store(false);
    }
}

TEST_F(EditorWindow, MicBannerNeverShowsInThePlugin)
{
    processor.inputMuted.store(true);
    // Two ticks, so that a banner arriving one refresh late would be caught as well.
    tick();
    tick();
    EXPECT_FALSE(editor->micBanner.isVisible());
    processor.inputMuted.store(false);
}
} // namespace
} // namespace editortest
