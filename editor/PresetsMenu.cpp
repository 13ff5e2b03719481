// The presets menu: factory presets by category, the user's presets, saving (new, in place with
// the name editor, or over the one in use), deleting into the trash and showing the folder.

#include "PexaEditor.h"

#include "PlatformShell.h"

#include <optional>

namespace
{
// One number space serves the whole menu: 1 and up for factory presets, these four commands, then
// user presets without an upper bound. There must be fewer than 900 factory presets, or their ids
// would run into the commands. The user preset at index 2 has id 1002.
constexpr int saveAsNewId = 900, saveOverId = 901, deleteId = 902, showFolderId = 903, userPresetIdBase = 1000;

juce::String quoted(const juce::String& name)
{
    return juce::String(juce::CharPointer_UTF8("\xe2\x80\x9c")) + name + juce::String(juce::CharPointer_UTF8("\xe2\x80\x9d"));
}

// The preset name a file carries: its root's "name", else the file's own name. Any root tag
// counts, so a file that the lister passes over can still be found and deleted.
std::optional<juce::String> presetNameOfFile(const juce::File& file)
{
    // parseXML gives null for a file that cannot be read or parsed. Such a file has no name here,
    // so deletePresetFile passes over it.
    const auto xml = juce::parseXML(file);
    if (xml == nullptr)
        return std::nullopt;
    return xml->hasAttribute("name") ? xml->getStringAttribute("name") : file.getFileNameWithoutExtension();
}
} // namespace

// The list and the name in use are taken together and travel with the menu, so a picked id is
// looked up in the list that was shown, even when the presets change while the menu is open.
PexaEditor::PresetsMenuSnapshot PexaEditor::takePresetsMenuSnapshot() const
{
    return { processorRef.listUserPresets(), processorRef.currentUserPreset.name };
}

juce::PopupMenu PexaEditor::buildPresetsMenu(const PresetsMenuSnapshot& snapshot)
{
    juce::PopupMenu menu;
    menu.setLookAndFeel(&look);

    const bool userPresetInUse = snapshot.presetInUse.isNotEmpty();
    const auto& factory = PexaProcessor::factoryPresets();
    const auto currentProgram = processorRef.getCurrentProgram();
    juce::String category;
    for (size_t i = 0; i < factory.size(); ++i)
    {
        // A header is added when the category differs from the previous entry's, so presets of one
        // category must stand next to each other in the factory list; otherwise their header
        // appears again.
        if (category != factory[i].category)
        {
            category = factory[i].category;
            menu.addSectionHeader(category);
        }
        // Ids start at 1 because JUCE reports 0 for a dismissed menu. The program is ticked only
        // while no user preset is in use.
        menu.addItem((int) i + 1, factory[i].name, true, ! userPresetInUse && (int) i == currentProgram);
    }

    if (! snapshot.userPresets.empty())
    {
        menu.addSectionHeader("Your presets");
        for (size_t i = 0; i < snapshot.userPresets.size(); ++i)
        {
            const auto& name = snapshot.userPresets[i].name;
            // Ticked by name, so two user presets of the same name are both ticked.
            menu.addItem(userPresetIdBase + (int) i, name, true, name == snapshot.presetInUse);
        }
    }

    menu.addSeparator();
    menu.addItem(saveAsNewId, juce::String(juce::CharPointer_UTF8("Save as a new preset\xe2\x80\xa6")));
    if (userPresetInUse)
    {
        menu.addItem(saveOverId, "Save over " + quoted(snapshot.presetInUse), ! processorRef.presetIsUnchanged());
        menu.addItem(deleteId, "Delete " + quoted(snapshot.presetInUse));
    }
    menu.addItem(showFolderId, "Show the presets folder");
    return menu;
}

void PexaEditor::showPresetsMenu()
{
    auto snapshot = takePresetsMenuSnapshot();
    auto menu = buildPresetsMenu(snapshot);
    // The menu call returns at once and the callback runs later, when the editor may have been
    // closed; the safe pointer is null by then.
    juce::Component::SafePointer<PexaEditor> editor { this };
    menu.showMenuAsync(
        juce::PopupMenu::Options().withTargetComponent(&presetButton).withMinimumWidth(presetButton.getWidth()),
        [editor, snapshot = std::move(snapshot)] (int id)
        {
            if (editor != nullptr)
                editor->presetsMenuResult(id, snapshot);
        });
}

void PexaEditor::presetsMenuResult(int id, const PresetsMenuSnapshot& snapshot)
{
    if (id <= 0)
        return;

    // Tested before the switch because these ids have no upper bound.
    if (id >= userPresetIdBase)
    {
        const auto index = (size_t) (id - userPresetIdBase);
        if (index >= snapshot.userPresets.size())
            return;

        const auto& preset = snapshot.userPresets[index];
        processorRef.currentUserPreset = preset;
        // Values are matched to parameters by index, so a preset's values must be in the order of
        // presetParameterIds.
        for (size_t i = 0; i < presetParameterIds.size(); ++i)
            processorRef.setParameterWithGesture(presetParameterIds[i], preset.values[i]);
        return;
    }

    switch (id)
    {
        case saveAsNewId:
        {
            // With "Warm" in use the proposal is "Warm 2". It is only a starting text:
            // finishPresetNaming saves what the field holds at the end.
            const auto proposal = snapshot.presetInUse.isNotEmpty() ? snapshot.presetInUse + " 2"
                                                                    : processorRef.currentPresetName() + " (mine)";
            presetNameEditor.setBounds(presetButton.getBounds());
            presetNameEditor.setText(proposal, false);
            // Must come before grabKeyboardFocus, as a component that is not showing cannot take
            // the focus.
            presetNameEditor.setVisible(true);
            presetButton.setVisible(false);
            presetNameEditor.grabKeyboardFocus();
            presetNameEditor.selectAll();
            presetNameEditor.focusTaken();
            return;
        }
        case saveOverId:
            processorRef.saveUserPreset(snapshot.presetInUse);
            return;
        case deleteId:
            deletePresetFile(snapshot.presetInUse);
            return;
        case showFolderId:
        {
            const auto folder = PexaProcessor::presetsFolder();
            // Makes the folder if it does not exist yet; an existing one is left as it is.
            folder.createDirectory();
            platformshell::revealFolder(folder);
            return;
        }
        default:
            // Id 1 chooses program 0. An id between the last factory preset and the commands does
            // nothing.
            if (id <= (int) PexaProcessor::factoryPresets().size())
                processorRef.chooseProgram(id - 1);
            return;
    }
}

void PexaEditor::deletePresetFile(const juce::String& name)
{
    // Looks in the folder itself, not in subfolders, and compares the name each file carries, so a
    // file renamed on disk is still found. The search ends at the first match.
    const auto files = PexaProcessor::presetsFolder().findChildFiles(juce::File::findFiles, false, "*.qppreset");
    for (const auto& file : files)
    {
        const auto fileName = presetNameOfFile(file);
        if (! fileName || *fileName != name)
            continue;

        // The preset in use may have changed since the menu opened, so the processor's present
        // name is compared, not the snapshot's.
        if (processorRef.currentUserPreset.name == name)
            processorRef.currentUserPreset = {};
        if (file.getFullPathName().isNotEmpty() && file.existsAsFile())
            platformshell::moveToTrash(file);
        return;
    }
}

void PexaEditor::finishPresetNaming(bool save)
{
    // Only while naming: a second call finds the name editor hidden and does nothing.
    if (! presetNameEditor.isVisible())
        return;

    const auto name = presetNameEditor.getText().trim();
    // Hidden before saving, so that a call arriving from here on returns at the check above and
    // the name is saved once.
    presetNameEditor.setVisible(false);
    presetButton.setVisible(true);

    // A name of spaces is empty after trim and counts as a cancel.
    if (save && name.isNotEmpty())
        processorRef.saveUserPreset(name);
}

void PexaEditor::presetNameReturn()
{
    finishPresetNaming(true);
}

void PexaEditor::presetNameCancel()
{
    finishPresetNaming(false);
}
