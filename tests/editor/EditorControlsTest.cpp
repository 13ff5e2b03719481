// What the editor's controls do to the processor, and what the host is told.

#include "ComponentTestSupport.h"
#include "EditorFixture.h"
#include "KnobText.h"

namespace editortest
{
namespace
{
class EditorControls : public EditorFixture
{
protected:
    // Goes through the button's own mouse handlers, so a test covers the path from press to
    // parameter, not just the handler at its end.
    void clickButton(juce::Button& button)
    {
        componenttest::click(button, button.getLocalBounds().getCentre().toFloat());
    }
};

TEST_F(EditorControls, VoiceButtonsSetTheVoiceInOneGesture)
{
    // Listening starts here, so the list holds just what the two clicks cause. The button's index
    // is the value it sets: button 2 gives voice 2.0.
    HostRecorder host { processor };
    clickButton(editor->voiceButtons[0]);
    EXPECT_EQ(valueOf(processor, "voice"), 0.0f);
    clickButton(editor->voiceButtons[2]);
    EXPECT_EQ(valueOf(processor, "voice"), 2.0f);
    const std::vector<juce::String> expected { "begin voice", "set voice", "end voice",
                                               "begin voice", "set voice", "end voice" };
    EXPECT_EQ(host.events, expected);
}

TEST_F(EditorControls, FeelButtonsSetSpeedThenHumanizeInTwoGestures)
{
    HostRecorder host { processor };
    clickButton(editor->feelButtons[2]); // Natural: 40 ms, 15%
    EXPECT_EQ(valueOf(processor, "speed"), 40.0f);
    EXPECT_EQ(valueOf(processor, "humanize"), 15.0f);

    // A lit button sends the same two gestures again.
    host.events.clear();
    // The toggle state is read after a refresh. If button 2 is not lit the test stops, since the
    // second click would prove nothing about a lit button.
    tick();
    ASSERT_TRUE(editor->feelButtons[2].getToggleState());
    clickButton(editor->feelButtons[2]);
    // Speed and humanize already hold 40 and 15, yet the host must still get both sets, and
    // speed's gesture must close before humanize's opens.
    const std::vector<juce::String> expected { "begin speed", "set speed", "end speed",
                                               "begin humanize", "set humanize", "end humanize" };
    EXPECT_EQ(host.events, expected);

    editor->feelButtonClicked(3);
    EXPECT_EQ(valueOf(processor, "speed"), 120.0f);
    EXPECT_EQ(valueOf(processor, "humanize"), 50.0f);
    editor->feelButtonClicked(0);
    EXPECT_EQ(valueOf(processor, "speed"), 0.0f);
    EXPECT_EQ(valueOf(processor, "humanize"), 0.0f);
}

// A host may close the view in the middle of a drag: the gesture the press began still ends.
TEST_F(EditorControls, ClosingTheEditorMidDragEndsTheGesture)
{
    const struct
    {
        const char* what;
        const char* parameterId;
        // A function rather than a pointer, because each case opens a new editor and a control
        // found earlier would be gone with the old one.
        juce::Component* (*control)(PexaEditor&);
        juce::Point<float> from, to;
    } cases[] = {
        { "speed ring", "speed", [] (PexaEditor& e) -> juce::Component* { return e.tuneRing.get(); }, { 140, 170 }, { 140, 120 } },
        { "small knob", "leeway", [] (PexaEditor& e) -> juce::Component* { return e.leewayKnob.get(); }, { 43, 40 }, { 43, 10 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The old editor closes and the new one opens before the recorder listens, so neither can
        // add events to this case.
        openEditor();
        HostRecorder host { processor };
        auto& control = *c.control(*editor);
        componenttest::press(control, c.from);
        componenttest::drag(control, c.from, c.to);
        // No release has been sent, so the end event has to come from the editor's destruction.
        // The control reference dangles from here on and must not be used.
        editor.reset();

        const juce::String id { c.parameterId };
        const std::vector<juce::String> expected { "begin " + id, "set " + id, "end " + id };
        EXPECT_EQ(host.events, expected);
    }
    openEditor();
}

TEST_F(EditorControls, BypassSwitchesTheBypassParameter)
{
    auto* bypass = static_cast<juce::AudioProcessorParameter*>(processor.bypassParameter);
    clickButton(editor->bypassButton);
    EXPECT_EQ(bypass->getValue(), 1.0f);
    clickButton(editor->bypassButton);
    EXPECT_EQ(bypass->getValue(), 0.0f);
}

TEST_F(EditorControls, FindKeyStartsASearchFromNothing)
{
    auto& finder = processor.keyFinder;
    // Leftovers of an earlier search are planted first, so that the click has something to clear
    // and the checks below can't pass on a fresh finder.
    finder.histogram[4].store(3.0f);
    finder.bestKey = 7;
    finder.bestMode = 1;
    clickButton(editor->findKeyButton);
    EXPECT_TRUE(finder.active.load());
    EXPECT_EQ(finder.histogram[4].load(), 0.0f);
    EXPECT_EQ(finder.secondsListened.load(), 0.0f);
    EXPECT_EQ(finder.bestKey, -1);
    EXPECT_EQ(finder.bestMode, 1); // left as it was
}

TEST_F(EditorControls, ScaleMenuItems)
{
    struct Item
    {
        int id;
        juce::String text;
        bool enabled, ticked;
    };
    // Flattens the menu into a list that can be indexed. Headers get id 0 and brackets, which
    // tells them from items of the same text.
    const auto itemsOf = [] (const juce::PopupMenu& menu)
    {
        std::vector<Item> items;
        int columnBreaks = 0;
        for (juce::PopupMenu::MenuItemIterator it { menu }; it.next();)
        {
            const auto& item = it.getItem();
            if (item.isSectionHeader)
                items.push_back({ 0, "[" + item.text + "]", false, false });
            else
                items.push_back({ item.itemID, item.text, item.isEnabled, item.isTicked });
            columnBreaks += item.shouldBreakAfter ? 1 : 0;
        }
        // Two breaks make three columns. This has to be EXPECT: a fatal ASSERT returns without a
        // value, which a lambda returning a vector doesn't allow.
        EXPECT_EQ(columnBreaks, 2);
        return items;
    };

    setInUnits(processor, "key", 4.0f);
    setInUnits(processor, "scale", 1.0f);
    auto items = itemsOf(editor->buildScaleMenu());
    // The Scale header and Chromatic make 2; Major and Minor add a header and 12 keys each. Major
    // key k is at index 3 + k with id 100 + k (E, key 4, at 7), minor key k at 16 + k with id 200
    // + k.
    ASSERT_EQ(items.size(), 2u + 13u + 13u);
    EXPECT_EQ(items[0].text, "[Scale]");
    EXPECT_EQ(items[1].id, 1);
    EXPECT_EQ(items[1].text, "Chromatic");
    EXPECT_FALSE(items[1].ticked);
    EXPECT_EQ(items[2].text, "[Major]");
    EXPECT_EQ(items[3].id, 100);
    EXPECT_EQ(items[3].text, "C major");
    EXPECT_EQ(items[6].text, "Eb major"); // the shared names, whatever the key
    EXPECT_TRUE(items[7].ticked);        // E major
    EXPECT_EQ(items[15].text, "[Minor]");
    EXPECT_EQ(items[16 + 9].text, "A minor");
    EXPECT_EQ(items[16 + 9].id, 209);
    int ticked = 0;
    for (const auto& item : items)
        ticked += item.ticked ? 1 : 0;
    EXPECT_EQ(ticked, 1);

    // With picked notes: their item, ticked and disabled, and nothing else ticked.
    processor.customNoteMask.store(0x0a5);
    // Mask 0x0a5 has bits 0, 2, 5 and 7 set: C, D, F and G. The list above is a copy, so the menu
    // is built again; the extra item at index 2 makes 29.
    items = itemsOf(editor->buildScaleMenu());
    ASSERT_EQ(items.size(), 3u + 13u + 13u);
    EXPECT_EQ(items[2].id, 2);
    EXPECT_EQ(items[2].text, "Your notes (picked on the keys)");
    EXPECT_FALSE(items[2].enabled);
    EXPECT_TRUE(items[2].ticked);
    ticked = 0;
    for (const auto& item : items)
        ticked += item.ticked ? 1 : 0;
    EXPECT_EQ(ticked, 1);
}

TEST_F(EditorControls, ScaleMenuChoices)
{
    struct Case
    {
        const char* what;
        int id;
        float keyAfter, scaleAfter;
    };
    // An id splits into scale and key: 104 is 100 + 4, so scale 1 and key 4; 209 is 200 + 9, so
    // scale 2 and key 9. Id 1 sets the scale to 0 and key 7 stays.
    const Case cases[] = {
        { "E major", 104, 4.0f, 1.0f },
        { "A minor", 209, 9.0f, 2.0f },
        { "Chromatic leaves the key", 1, 7.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case starts from G major with picked notes. This comes before the recorder, or
        // setting the key would put its own event in front of the expected state.
        setInUnits(processor, "key", 7.0f);
        setInUnits(processor, "scale", 1.0f);
        processor.customNoteMask.store(0x0a5);
        HostRecorder host { processor };
        editor->scaleMenuResult(c.id);
        EXPECT_EQ(valueOf(processor, "key"), c.keyAfter);
        EXPECT_EQ(valueOf(processor, "scale"), c.scaleAfter);
        EXPECT_EQ(processor.customNoteMask.load(), -1);
        ASSERT_FALSE(host.events.empty());
        EXPECT_EQ(host.events.front(), "state"); // the notes are cleared before anything is set
    }

    // Dismissing, or the disabled custom item, changes nothing.
    processor.customNoteMask.store(0x0a5);
    // JUCE gives 0 for a dismissed menu, and 2 is the id of the disabled item for picked notes.
    for (const int id : { 0, -1, 2 })
    {
        HostRecorder host { processor };
        editor->scaleMenuResult(id);
        EXPECT_EQ(processor.customNoteMask.load(), 0x0a5);
        EXPECT_TRUE(host.events.empty());
    }

    // Choosing the key and scale already set still ends the picked notes.
    setInUnits(processor, "key", 4.0f);
    setInUnits(processor, "scale", 1.0f);
    processor.customNoteMask.store(0x0a5);
    editor->scaleMenuResult(104);
    EXPECT_EQ(processor.customNoteMask.load(), -1);
}

TEST_F(EditorControls, SettingsSheetFunctions)
{
    editor->sheetSetInputMuted(true);
    EXPECT_TRUE(processor.inputMuted.load());
    EXPECT_TRUE(editor->sheetIsInputMuted());
    editor->sheetSetInputMuted(false);
    EXPECT_FALSE(processor.inputMuted.load());

    editor->sheetOpenDeviceWindow(); // the plug-in has none: nothing happens
    int opened = 0;
    // The callback holds a reference to a local and the processor outlives the test body, so it is
    // cleared again below.
    processor.openDeviceWindow = [&opened] { ++opened; };
    editor->sheetOpenDeviceWindow();
    EXPECT_EQ(opened, 1);
    processor.openDeviceWindow = nullptr;

    tick();
    EXPECT_EQ(editor->sheetDelayText(), editor->delayText);
}

TEST(KnobText, NumbersAndSignedAmounts)
{
    // The plain number is whole: 0.5 gives 0, 2.5 gives 2, and -0.1 gives 0 with no minus sign.
    // The signed text keeps one decimal unless it is zero: 0.5 is +0.5, but 0.04 is a bare 0 and
    // 2.9999998 is +3, not +3.0.
    const struct
    {
        float value;
        const char* number;
        const char* signedText;
    } cases[] = {
        { 15.0f, "15", "+15" },   { 100.0f, "100", "+100" }, { 0.0f, "0", "0" },
        { 0.04f, "0", "0" },      { 3.0f, "3", "+3" },       { -12.0f, "-12", "-12" },
        { 0.5f, "0", "+0.5" },    { -0.1f, "0", "-0.1" },    { 2.9999998f, "3", "+3" },
        { 2.5f, "2", "+2.5" },    { -2.5f, "-2", "-2.5" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(knobNumberText(c.value), c.number) << c.value;
        EXPECT_EQ(knobSignedText(c.value), c.signedText) << c.value;
    }
}
} // namespace
} // namespace editortest
