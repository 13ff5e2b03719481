/*
 * Holds the table of pictures and the small builders behind it. Each entry pairs a name and size
 * with a function that makes a fresh component from the Context. Single components get their
 * display fields filled from the settled view, as no editor drives them here, while sheets and
 * whole editors come from their own builders. All builders receive the same Context, so a
 * parameter changed for one picture stays changed for those made later.
 */
#include "Snapshots.h"

#include "Boards.h"
#include "EditorPictures.h"

#include <Banner.h>
#include <BinaryData.h>
#include <Keyboard.h>
#include <MiniKnob.h>
#include <NoteNaming.h>
#include <PitchRoll.h>
#include <TuneRing.h>
#include <settingsui/Chip.h>
#include <settingsui/Gear.h>
#include <settingsui/Readout.h>
#include <settingsui/Switch.h>

namespace snapshot
{
// The id must belong to an existing parameter: getParameter returns null for an unknown one, and
// the result is dereferenced at once.
juce::RangedAudioParameter& Context::parameter(const char* id) const
{
    return *processor.apvts.getParameter(id);
}

namespace
{
juce::String wholeNumber(float value)
{
    return juce::String(juce::roundToInt(value));
}

// Shows whole values without decimals and others with one, and adds a plus sign above 0.05: 2
// gives "+2", 0.5 gives "+0.5", 0 gives "0" and -1.5 gives "-1.5".
juce::String signedNumber(float value)
{
    return (value > 0.05f ? "+" : "") + juce::String(value, std::abs(value - std::round(value)) < 0.05f ? 0 : 1);
}

std::unique_ptr<juce::Component> knob(Context& c, const char* id, const char* title,
                                      std::function<juce::String(float)> text)
{
    return std::make_unique<MiniKnob>(c.parameter(id), title, "", std::move(text));
}

// The header's wordmark as the editor draws it: recoloured, fitted into 78 x 20.6.
class WordmarkView : public juce::Component
{
public:
    // createFromImageData returns null when it cannot read the data, so both this constructor and
    // paint test the pointer. Recolouring once here leaves paint with nothing but drawing.
    WordmarkView()
        : wordmark(juce::Drawable::createFromImageData(BinaryData::quorvelwordmark_svg,
                                                       BinaryData::quorvelwordmark_svgSize))
    {
        if (wordmark != nullptr)
            wordmark->replaceColour(juce::Colours::white, juce::Colour(0xffeeeeee));
    }

    void paint(juce::Graphics& g) override
    {
        // The drawing keeps its proportions inside the box, flush left and centred vertically. The
        // table rounds the 20.6 height up to 21, so nothing is cut off.
        if (wordmark != nullptr)
            wordmark->drawWithin(g, { 0.0f, 0.0f, 78.0f, 20.6f },
                                 juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid, 1.0f);
    }

private:
    std::unique_ptr<juce::Drawable> wordmark;
};

std::unique_ptr<juce::Component> micBanner(Context&)
{
    // onClick stays empty, which Banner allows.
    auto banner = std::make_unique<Banner>();
    banner->message = "Mic muted: the speakers would feed it back. Use headphones";
    banner->buttonText = "Unmute";
    return banner;
}
std::unique_ptr<juce::Component> pitchRoll(Context& c)
{
    auto roll = std::make_unique<PitchRoll>(c.processor);
    roll->readPosition = c.view.readPosition;
    roll->viewCentre = c.view.viewCentre;
    roll->targetNote = c.view.targetNote;
    roll->presence = 1.0f;
    return roll;
}

std::unique_ptr<juce::Component> keyboard(Context& c)
{
    auto keys = std::make_unique<Keyboard>(c.processor);
    // The remainder drops the octave, so note 57 gives 9, the value used for A. Without a target,
    // -1 is passed on.
    keys->litPitchClass = c.view.targetNote >= 0 ? c.view.targetNote % 12 : -1;
    return keys;
}

// The ring following the voice at the default speed, or (voiced false) waiting for one at 120 ms.
std::unique_ptr<juce::Component> tuneRing(Context& c, bool voiced)
{
    auto& speed = c.parameter("speed");
    // setValueNotifyingHost expects a value from 0 to 1, so the milliseconds are converted first.
    // The setting stays on the shared processor: after the unvoiced picture, speed remains at 120.
    speed.setValueNotifyingHost(speed.convertTo0to1(voiced ? 40.0f : 120.0f));
    auto ring = std::make_unique<TuneRing>(speed);
    ring->noteName = c.view.targetNote >= 0 ? noteNameWithOctave(c.view.targetNote, c.processor) : juce::String();
    ring->voiced = voiced;
    ring->sungCents = c.view.sungDeviation;
    ring->outCents = c.view.outDeviation;
    ring->presence = voiced ? 1.0f : 0.0f;
    return ring;
}
} // namespace

// One line per picture: name, size in the editor, and how to make it.
const std::vector<Entry>& entries()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The sheets place their parts at fixed coordinates, so the sizes here must cover them:
    // the last row of "buttons" ends at 164 + 26 = 190, within its 200.
    static const std::vector<Entry> list = {
        { "pitch-roll", 640, 594, pitchRoll },
        { "keyboard", 260, 70, keyboard },
        { "tune-ring", 280, 252, [](Context& c) { return tuneRing(c, true); } },
        { "tune-ring-unvoiced", 280, 252, [](Context& c) { return tuneRing(c, false); } },
        { "knob-humanize", 86, 60, [](Context& c) { return knob(c, "humanize", "Humanize", wholeNumber); } },
        { "knob-correction", 86, 60, [](Context& c) { return knob(c, "amount", "Correction", wholeNumber); } },
        { "knob-leeway", 86, 60, [](Context& c) { return knob(c, "leeway", "Leeway", wholeNumber); } },
        { "knob-formant", 86, 60, [](Context& c) { return knob(c, "formant", "Formant", signedNumber); } },
        { "knob-transpose", 86, 60, [](Context& c) { return knob(c, "transpose", "Transpose", signedNumber); } },
        { "banner", 520, 44, micBanner },
        { "wordmark", 78, 21, [](Context&) { return std::make_unique<WordmarkView>(); } },
        { "gear", 30, 30, [](Context&) { return std::make_unique<settingsui::Gear>(); } },
        { "buttons", 560, 200, makeButtonBoard },
        { "popup-menu", 260, 230, makePopupMenuBoard },
        { "tooltip", 340, 120, makeTooltipBoard },
        { "settings-widgets", 520, 150, makeSettingsWidgetBoard },
        { "editor-waiting", 940, 644, editorWaiting },
        { "editor-hearing", 940, 644, editorHearing },
        { "editor-settings", 940, 644, editorWithSettings },
    };
    return list;
}
} // namespace snapshot
