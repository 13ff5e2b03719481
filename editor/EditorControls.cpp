// What the editor's own controls do: voice, feel and bypass buttons, the gear, the key finder,
// the banner's Unmute, the scale menu, and the functions handed to the settings sheet. Each acts
// on the processor; the next refresh shows the result.

#include "PexaEditor.h"

#include "FeelPresets.h"

namespace
{
// A key's id is its base plus its pitch class, so major runs from 100 to 111 and minor from 200 to
// 211. scaleMenuResult depends on that: it tells the mode by comparing with minorIdBase and takes
// the key as id % 100. No item uses 0, which JUCE reports for a dismissed menu.
constexpr int chromaticId = 1, customNotesId = 2, majorIdBase = 100, minorIdBase = 200;
} // namespace

void PexaEditor::voiceButtonClicked(int index)
{
    // The button's index is the parameter's value, and updateVoiceAndBypassButtons compares the
    // two the same way.
    processorRef.setParameterWithGesture("voice", (float) index);
}

// Writes both values of the preset as two gestures and does not remember the choice. Index 2 sets
// speed 40 and humanize 15, and updateFeelButtons then lights that button because the values
// match.
void PexaEditor::feelButtonClicked(int index)
{
    const auto& row = feelPresets[(size_t) index];
    processorRef.setParameterWithGesture("speed", (float) row.speedMs);
    processorRef.setParameterWithGesture("humanize", (float) row.humanizePercent);
}

void PexaEditor::bypassButtonClicked()
{
    juce::AudioProcessorParameter* bypass = processorRef.bypassParameter;
    if (bypass == nullptr)
        return;

    // Uses the same 0.5 threshold as the refresh, so a click reverses the state that the button
    // shows.
    const bool on = bypass->getValue() >= 0.5f;
    bypass->beginChangeGesture();
    bypass->setValueNotifyingHost(on ? 0.0f : 1.0f);
    bypass->endChangeGesture();
}

void PexaEditor::gearClicked()
{
    showSettings(! settingsSheet->isVisible());
}

void PexaEditor::findKeyClicked()
{
    processorRef.startKeyFinder();
}

void PexaEditor::unmuteClicked()
{
    // The banner stays until the next tick, when updateMicBanner sees the cleared flag and lays
    // the editor out again.
    processorRef.inputMuted.exchange(false);
}

juce::PopupMenu PexaEditor::buildScaleMenu()
{
    const auto scale = (int) scaleValue.load();
    const auto key = (int) keyValue.load();
    // A negative mask means that no notes are picked. While some are, no key and not Chromatic is
    // ticked.
    const bool custom = processorRef.customNoteMask.load() >= 0;

    juce::PopupMenu menu;
    menu.setLookAndFeel(&look);

    menu.addSectionHeader("Scale");
    menu.addItem(chromaticId, "Chromatic", true, ! custom && scale == 0);
    // Disabled and ticked: it shows the present state and cannot be chosen.
    if (custom)
        menu.addItem(customNotesId, "Your notes (picked on the keys)", false, true);
    menu.addColumnBreak();

    const struct
    {
        const char* header;
        const char* suffix;
        int idBase;
        int scale;
    } columns[] = { { "Major", " major", majorIdBase, 1 }, { "Minor", " minor", minorIdBase, 2 } };

    for (const auto& column : columns)
    {
        menu.addSectionHeader(column.header);
        for (int k = 0; k < 12; ++k)
            menu.addItem(column.idBase + k, juce::String(noteNames[(size_t) k]) + column.suffix, true,
                         ! custom && scale == column.scale && key == k);
        if (column.idBase == majorIdBase)
            menu.addColumnBreak();
    }
    return menu;
}

void PexaEditor::showScaleMenu()
{
    // The menu answers later, when the editor may already be deleted; the SafePointer is null by
    // then and the answer is dropped.
    juce::Component::SafePointer<PexaEditor> editor { this };
    buildScaleMenu().showMenuAsync(
        juce::PopupMenu::Options().withTargetComponent(&scaleButton).withMinimumWidth(scaleButton.getWidth()),
        [editor] (int id)
        {
            if (editor != nullptr)
                editor->scaleMenuResult(id);
        });
}

void PexaEditor::scaleMenuResult(int id)
{
    if (id <= 0 || id == customNotesId)
        return;

    // Choosing a key or Chromatic always ends the picked notes, even when key and scale stay.
    if (processorRef.customNoteMask.exchange(-1) >= 0)
        processorRef.updateHostDisplay(juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged(true));

    if (id == chromaticId)
    {
        processorRef.setParameterWithGesture("scale", 0.0f);
    }
    else
    {
        // Id 207 is not below 200, so the scale becomes 2, and 207 % 100 gives key 7. The
        // Chromatic branch leaves the key parameter as it was.
        processorRef.setParameterWithGesture("scale", id < minorIdBase ? 1.0f : 2.0f);
        processorRef.setParameterWithGesture("key", (float) (id % 100));
    }
    repaint();
}

void PexaEditor::closeSettings()
{
    settingsSheet->setVisible(false);
    gear.lit = false;
    gear.repaint();
}

bool PexaEditor::sheetIsInputMuted() const
{
    return processorRef.inputMuted.load();
}

void PexaEditor::sheetSetInputMuted(bool muted)
{
    processorRef.inputMuted.exchange(muted);
}

void PexaEditor::sheetOpenDeviceWindow()
{
    if (processorRef.openDeviceWindow)
        processorRef.openDeviceWindow();
}

juce::String PexaEditor::sheetDelayText() const
{
    // The text that followLatency last formatted, so the sheet and the editor show the same
    // figure.
    return delayText;
}
