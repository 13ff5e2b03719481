// The presets menu end to end, in a home folder of its own: factory presets, saving a new preset
// through the name editor, choosing, saving over and deleting into the trash.

#include "EditorFixture.h"
#include "TemporaryHome.h"

#include <functional>
#include <iostream>
#include <sstream>

namespace editortest
{
namespace
{
const juce::String arrow { juce::CharPointer_UTF8("  \xe2\x96\xbe") };
const juce::String saveAsNew { juce::CharPointer_UTF8("Save as a new preset\xe2\x80\xa6") };

juce::String quoted(const juce::String& name)
{
    return juce::String(juce::CharPointer_UTF8("\xe2\x80\x9c")) + name + juce::String(juce::CharPointer_UTF8("\xe2\x80\x9d"));
}

struct Item
{
    int id;
    juce::String text; // section headers as "[Header]", separators as "---"
    bool enabled, ticked;
};

std::vector<Item> itemsOf(const juce::PopupMenu& menu)
{
    std::vector<Item> items;
    for (juce::PopupMenu::MenuItemIterator it { menu }; it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSectionHeader)
            items.push_back({ 0, "[" + item.text + "]", false, false });
        else if (item.isSeparator)
            items.push_back({ 0, "---", false, false });
        else
            items.push_back({ item.itemID, item.text, item.isEnabled, item.isTicked });
    }
    return items;
}

const Item* find(const std::vector<Item>& items, const juce::String& text)
{
    for (const auto& item : items)
        if (item.text == text)
            return &item;
    return nullptr;
}

// The faults that JUCE's debug checks report on the standard error while the call runs (none in
// a build without them).
std::string juceFaultsDuring(const std::function<void()>& call)
{
    std::ostringstream errors;
    auto* const previous = std::cerr.rdbuf(errors.rdbuf());
    call();
    std::cerr.rdbuf(previous);

    std::string faults;
    std::istringstream lines(errors.str());
    for (std::string line; std::getline(lines, line);)
        if (line.find("JUCE Assertion failure") != std::string::npos)
            faults += line + "\n";
    return faults;
}

std::vector<juce::String> tickedOf(const std::vector<Item>& items)
{
    std::vector<juce::String> ticked;
    for (const auto& item : items)
        if (item.ticked)
            ticked.push_back(item.text);
    return ticked;
}

class PresetsMenu : public EditorFixture
{
protected:
    std::vector<Item> menuItems() { return itemsOf(editor->buildPresetsMenu(editor->takePresetsMenuSnapshot())); }

    // Opens the menu, as a click on the preset button does, and chooses the item.
    void choose(int id) { editor->presetsMenuResult(id, editor->takePresetsMenuSnapshot()); }

    // "Save as a new preset…", then the name typed over the proposal and Return.
    void saveAsNewPreset(const juce::String& typed)
    {
        choose(900);
        ASSERT_TRUE(editor->presetNameEditor.isVisible());
        editor->presetNameEditor.setText(typed);
        editor->presetNameReturn();
    }

    juce::String buttonText()
    {
        tick();
        return editor->presetButton.getButtonText();
    }

    // What this test moved into the desktop trash (under $XDG_DATA_HOME, which the tests' main
    // points at a temporary folder), as its info files tell: where each came from, where it is.
    struct TrashEntry
    {
        juce::File original, trashed;
    };
    std::vector<TrashEntry> trashedFromThisHome() const
    {
        const auto trash = juce::File(juce::SystemStats::getEnvironmentVariable("XDG_DATA_HOME", {})).getChildFile("Trash");
        std::vector<TrashEntry> entries;
        for (const auto& info : trash.getChildFile("info").findChildFiles(juce::File::findFiles, false, "*.trashinfo"))
        {
            juce::StringArray lines;
            lines.addLines(info.loadFileAsString());
            if (lines[0] != "[Trash Info]" || ! lines[2].startsWith("DeletionDate="))
                continue;
            const juce::File original { juce::URL::removeEscapeChars(lines[1].fromFirstOccurrenceOf("Path=", false, false)) };
            if (original.isAChildOf(home.folder()))
                entries.push_back({ original, trash.getChildFile("files").getChildFile(info.getFileNameWithoutExtension()) });
        }
        return entries;
    }

    testsupport::TemporaryHome home;
};

TEST_F(PresetsMenu, WithoutPresetFiles)
{
    const std::vector<juce::String> expected {
        "[Tuning]",        "Natural Lead", "Tight Pop",          "Gentle Ballad",     "Talk & Rap",
        "[Effect]",        "Hard Robot",   "Robot Low Voice",    "[Voice]",           "High Voice Natural",
        "Low Voice Natural", "[Creative]", "Octave Down",        "Deep",              "Bright",
        "---",             saveAsNew,      "Show the presets folder",
    };
    const auto items = menuItems();
    std::vector<juce::String> texts;
    for (const auto& item : items)
        texts.push_back(item.text);
    EXPECT_EQ(texts, expected);
    EXPECT_EQ(find(items, "Natural Lead")->id, 1);
    EXPECT_EQ(find(items, "Bright")->id, 11);
    EXPECT_EQ(tickedOf(items), std::vector<juce::String> { "Natural Lead" });
}

TEST_F(PresetsMenu, ChoosingAFactoryPresetSetsItsValuesAndTellsTheHost)
{
    HostRecorder host { processor };
    choose(4); // Talk & Rap
    EXPECT_EQ(processor.getCurrentProgram(), 3);
    const auto& row = PexaProcessor::factoryPresets()[3];
    for (size_t i = 0; i < presetParameterIds.size(); ++i)
        EXPECT_NEAR(valueOf(processor, presetParameterIds[i]), row.values[i], 1.0e-3f) << presetParameterIds[i];
    // Announced once, after the values, so that the host reads the program's values.
    EXPECT_EQ(std::count(host.events.begin(), host.events.end(), "program"), 1);
    const auto announced = std::find(host.events.begin(), host.events.end(), "program");
    EXPECT_EQ(std::find_if(announced, host.events.end(), [](const juce::String& e) { return e.startsWith("set "); }),
              host.events.end());
    EXPECT_EQ(tickedOf(menuItems()), std::vector<juce::String> { "Talk & Rap" });
    EXPECT_EQ(buttonText(), "Talk & Rap" + arrow);
}

TEST_F(PresetsMenu, SaveChooseOverwriteAndDelete)
{
    choose(2); // Tight Pop
    EXPECT_EQ(buttonText(), "Tight Pop" + arrow);

    // Save as new: the name editor takes the button's place with a proposal.
    choose(900);
    EXPECT_TRUE(editor->presetNameEditor.isVisible());
    EXPECT_FALSE(editor->presetButton.isVisible());
    EXPECT_EQ(editor->presetNameEditor.getBounds(), editor->presetButton.getBounds());
    EXPECT_EQ(editor->presetNameEditor.getText(), "Tight Pop (mine)");
    editor->presetNameEditor.setText("  Verse ");
    editor->presetNameReturn();
    EXPECT_FALSE(editor->presetNameEditor.isVisible());
    EXPECT_TRUE(editor->presetButton.isVisible());

    const auto verseFile = PexaProcessor::presetsFolder().getChildFile("Verse.qppreset");
    EXPECT_TRUE(verseFile.existsAsFile());
    EXPECT_EQ(processor.currentUserPreset.name, "Verse");
    EXPECT_EQ(buttonText(), "Verse" + arrow);

    // Listed, ticked, and no factory row ticked; unchanged, so "Save over" is disabled.
    auto items = menuItems();
    ASSERT_NE(find(items, "[Your presets]"), nullptr);
    EXPECT_EQ(find(items, "Verse")->id, 1000);
    EXPECT_EQ(tickedOf(items), std::vector<juce::String> { "Verse" });
    ASSERT_NE(find(items, "Save over " + quoted("Verse")), nullptr);
    EXPECT_FALSE(find(items, "Save over " + quoted("Verse"))->enabled);
    EXPECT_TRUE(find(items, "Delete " + quoted("Verse"))->enabled);

    // A change shows a star and enables "Save over"; saving over writes the same file.
    setInUnits(processor, "amount", 60.0f);
    EXPECT_EQ(buttonText(), "Verse*" + arrow);
    EXPECT_TRUE(find(menuItems(), "Save over " + quoted("Verse"))->enabled);
    choose(901);
    EXPECT_EQ(buttonText(), "Verse" + arrow);
    EXPECT_NEAR(processor.listUserPresets().at(0).values[2], 60.0f, 1.0e-3f);

    // With a preset in use the proposal is its name and " 2".
    choose(900);
    EXPECT_EQ(editor->presetNameEditor.getText(), "Verse 2");
    editor->presetNameCancel();

    // Choose a factory preset, then the user preset back: its values and name return.
    choose(1);
    EXPECT_EQ(buttonText(), "Natural Lead" + arrow);
    choose(1000);
    EXPECT_EQ(processor.currentUserPreset.name, "Verse");
    EXPECT_EQ(valueOf(processor, "amount"), 60.0f);
    EXPECT_EQ(buttonText(), "Verse" + arrow);

    // Delete: into the trash without asking; the button falls back to the program's row.
    setInUnits(processor, "humanize", 33.0f);
    const auto verseText = verseFile.loadFileAsString();
    choose(902);
    EXPECT_FALSE(verseFile.exists());
    const auto trashed = trashedFromThisHome();
    ASSERT_EQ(trashed.size(), 1u);
    EXPECT_EQ(trashed[0].original, verseFile);
    EXPECT_EQ(trashed[0].trashed.loadFileAsString(), verseText);
    EXPECT_TRUE(processor.currentUserPreset.name.isEmpty());
    EXPECT_EQ(valueOf(processor, "humanize"), 33.0f); // the parameters stay
    EXPECT_EQ(processor.getCurrentProgram(), 0);
    EXPECT_TRUE(buttonText().startsWith("Natural Lead"));
    EXPECT_EQ(find(menuItems(), "[Your presets]"), nullptr);
}

TEST_F(PresetsMenu, NamingThatSavesNothing)
{
    const struct
    {
        const char* what;
        juce::String typed;
        bool viaReturn;
    } cases[] = {
        { "empty name", "", true },
        { "blank name", "  \t ", true },
        { "escape", "Chorus", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        choose(900);
        editor->presetNameEditor.setText(c.typed);
        if (c.viaReturn)
            editor->presetNameReturn();
        else
            editor->presetNameCancel();
        EXPECT_FALSE(editor->presetNameEditor.isVisible());
        EXPECT_TRUE(editor->presetButton.isVisible());
        EXPECT_TRUE(processor.listUserPresets().empty());
        EXPECT_TRUE(processor.currentUserPreset.name.isEmpty());
    }

    // A second finish (the focus leaving the hidden editor) does nothing.
    editor->presetNameReturn();
    EXPECT_TRUE(processor.listUserPresets().empty());
}

TEST_F(PresetsMenu, ANameThatCannotBeSavedLosesNothing)
{
    saveAsNewPreset("Verse");
    ASSERT_EQ(processor.currentUserPreset.name, "Verse");

    // A name that the file system refuses: a folder with a file in it stands where its file would go.
    PexaProcessor::presetsFolder().getChildFile("Blocked.qppreset").getChildFile("inside").create();
    saveAsNewPreset("Blocked");
    EXPECT_EQ(processor.currentUserPreset.name, "Verse");
    EXPECT_EQ(buttonText(), "Verse" + arrow);

    // A name that tries to leave the presets folder stays a file name inside it.
    saveAsNewPreset("../../Outside");
    EXPECT_FALSE(home.folder().getChildFile("Library/Audio/Presets/Outside.qppreset").exists());
    EXPECT_EQ(processor.currentUserPreset.name, "../../Outside");
    for (const auto& preset : processor.listUserPresets())
        EXPECT_TRUE(preset.name == "Verse" || preset.name == "../../Outside") << preset.name;
    EXPECT_TRUE(PexaProcessor::presetsFolder().getChildFile("Blocked.qppreset").getChildFile("inside").existsAsFile());
    EXPECT_TRUE(PexaProcessor::presetsFolder().getChildFile("Verse.qppreset").existsAsFile());
}

TEST_F(PresetsMenu, AnOpenMenuActsOnWhatItListed)
{
    saveAsNewPreset("Verse");
    setInUnits(processor, "speed", 900.0f); // clamped to the parameter's range
    saveAsNewPreset("Chorus");
    choose(1); // back to a factory preset

    const auto snapshot = editor->takePresetsMenuSnapshot();
    ASSERT_EQ(snapshot.userPresets.size(), 2u);
    PexaProcessor::presetsFolder().getChildFile("Chorus.qppreset").deleteFile(); // gone meanwhile

    // "Chorus" comes first in natural order; its values come from the open menu's list.
    editor->presetsMenuResult(1000, snapshot);
    EXPECT_EQ(processor.currentUserPreset.name, "Chorus");
    EXPECT_EQ(valueOf(processor, "speed"), 400.0f);

    // Ids past the list and unknown ids do nothing.
    editor->presetsMenuResult(1002, snapshot);
    editor->presetsMenuResult(950, snapshot);
    editor->presetsMenuResult(0, snapshot);
    EXPECT_EQ(processor.currentUserPreset.name, "Chorus");
}

TEST_F(PresetsMenu, AFileWithAnOutOfRangeValueIsClampedWhenChosen)
{
    const auto folder = PexaProcessor::presetsFolder();
    folder.createDirectory();
    folder.getChildFile("Fast.qppreset")
        .replaceWithText("<?xml version=\"1.0\"?>\n<QuorvelPexaPreset name=\"Fast\" speed=\"900\" humanize=\"5.4\" amount=\"80\" "
                         "leeway=\"0\" voice=\"1\" formant=\"0\" transpose=\"-40\"/>\n");
    HostRecorder host { processor };
    const auto faults = juceFaultsDuring([this] { choose(1000); });
    EXPECT_EQ(processor.currentUserPreset.name, "Fast");
    EXPECT_EQ(valueOf(processor, "speed"), 400.0f);
    EXPECT_EQ(valueOf(processor, "humanize"), 5.0f);
    EXPECT_EQ(valueOf(processor, "transpose"), -12.0f);

    // The parameter snaps and clamps any value by itself; the host is told the normalised value
    // the editor sends. Normalising does not snap, so 5.4 % must have been snapped to 5 % first.
    const auto& humanize = processor.apvts.getParameter("humanize")->getNormalisableRange();
    EXPECT_EQ(host.lastValueSent["humanize"], humanize.convertTo0to1(5.0f));

    // Normalising does clamp, so 900 ms would reach the host as 400 ms even unclamped. A value
    // outside the range handed to it is still a fault, which JUCE's debug builds report.
    EXPECT_EQ(faults, "");
}

TEST_F(PresetsMenu, DeleteMovesOnlyTheFirstFileOfThatName)
{
    saveAsNewPreset("Verse");
    // A second file carrying the same preset name.
    const auto folder = PexaProcessor::presetsFolder();
    folder.getChildFile("Verse.qppreset").copyFileTo(folder.getChildFile("Verse copy.qppreset"));

    choose(902);
    int left = 0;
    for (const auto& preset : processor.listUserPresets())
        left += preset.name == "Verse" ? 1 : 0;
    EXPECT_EQ(left, 1);
    EXPECT_EQ(trashedFromThisHome().size(), 1u);

    // Without a user preset in use there is nothing to delete: the item is absent.
    EXPECT_EQ(find(menuItems(), "Delete " + quoted("Verse")), nullptr);
}

// A file manager restores a trashed file to the path its info file names: the preset is back.
TEST_F(PresetsMenu, ADeletedPresetCanBeRestoredFromTheTrash)
{
    saveAsNewPreset("Verse");
    choose(902);
    EXPECT_EQ(find(menuItems(), "Verse"), nullptr);
    const auto trashed = trashedFromThisHome();
    ASSERT_EQ(trashed.size(), 1u);

    ASSERT_TRUE(trashed[0].trashed.moveFileTo(trashed[0].original));
    ASSERT_NE(find(menuItems(), "Verse"), nullptr);
    choose(1000);
    EXPECT_EQ(processor.currentUserPreset.name, "Verse");
}

TEST_F(PresetsMenu, ShowTheFolderCreatesIt)
{
    ASSERT_FALSE(PexaProcessor::presetsFolder().exists());
    editor->presetsMenuResult(903, {});
    EXPECT_TRUE(PexaProcessor::presetsFolder().isDirectory());
}
} // namespace
} // namespace editortest
