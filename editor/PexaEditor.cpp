/*
 * Builds the editor's controls, places them at fixed pixel positions, paints the background and
 * header around them, and routes clicks and keys to handler methods. The constructor creates the
 * children step by step and only then sets the size, because resized uses all of them. After that
 * the 16 ms timer drives refreshAt, while paint draws from plain members such as presence and
 * delayText and from the key finder's atomics. The look belongs to the editor, so the destructor
 * detaches menus and the editor itself from it before the members go.
 */
#include "PexaEditor.h"

#include "BinaryData.h"
#include "FeelPresets.h"
#include "KnobText.h"
#include "PlatformShell.h"

#include <cmath>

namespace
{
// Stands in for the note and the latency until there is a value to show. The bytes are UTF-8, so
// they go in through CharPointer_UTF8; juce::String expects ASCII from a plain char pointer.
const juce::String enDash { juce::CharPointer_UTF8("\xe2\x80\x93") };

struct ButtonText
{
    const char* text;
    const char* tooltip;
};

// The position in this table is also the button's position in voiceButtons and the index passed to
// voiceButtonClicked, so the three must keep one order.
constexpr std::array<ButtonText, 3> voiceTexts { {
    { "High", "A high voice: 110 to 1300 Hz" },
    { "Mid", "Most voices: 75 to 900 Hz" },
    { "Low", "A low voice: 55 to 600 Hz" },
} };

// Entry i describes feelPresets[i]. The figures are plain text with no tie to the presets, so a
// preset that changes or moves needs its line here changed too.
constexpr std::array<const char*, 4> feelTooltips {
    "0 ms: every moment on the note, the effect",
    "10 ms: in tune at once, a touch of the voice left",
    "40 ms and Humanize 15%: in tune, still the singer",
    "120 ms and Humanize 50%: a light hand, slides and vibrato kept",
};

// Buttons of a row are joined: the first is connected on its right, the last on its left.
int connectedEdgesInRow(size_t index, size_t count)
{
    // In a row of three, index 0 is joined on the right, 1 on both sides and 2 on the left; a
    // single button gets no joined edge.
    int edges = 0;
    if (index > 0)
        edges |= juce::Button::ConnectedOnLeft;
    // Written as index + 1 < count because count is unsigned: count - 1 would wrap to a huge
    // number for an empty row.
    if (index + 1 < count)
        edges |= juce::Button::ConnectedOnRight;
    return edges;
}

void setFlag(juce::Component& component, const char* property)
{
    component.getProperties().set(property, true);
}

// Takes away the open popup menus drawn with the look (the editor's own menus; another editor's
// are left alone): off the screen at once, no longer using the look, and their results, 0, come
// later to handlers that find their editor gone.
void dismissMenusDrawnWith(juce::LookAndFeel& look)
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    // Counting down matters: a menu that is ended drops out of the manager's list, which shifts
    // only the entries already visited.
    for (int i = modal.getNumModalComponents(); --i >= 0;)
    {
        auto* menu = modal.getModalComponent(i);
        // getLookAndFeel gives the look in effect, inherited or not. Each editor has its own look
        // object, so comparing addresses picks out this editor's menus.
        if (menu == nullptr || &menu->getLookAndFeel() != &look)
            continue;
        // The modal manager finishes with the menu in a later message, when the look may already
        // be destroyed, so the link is cut now.
        menu->setLookAndFeel(nullptr);
        menu->setVisible(false);
        menu->exitModalState(0);
    }
}
} // namespace

PexaEditor::PexaEditor(PexaProcessor& processorToEdit)
    : AudioProcessorEditor(processorToEdit),
      processorRef(processorToEdit),
      keyValue(parameterValue(processorToEdit, "key")),
      scaleValue(parameterValue(processorToEdit, "scale")),
      speedValue(parameterValue(processorToEdit, "speed")),
      humanizeValue(parameterValue(processorToEdit, "humanize")),
      voiceValue(parameterValue(processorToEdit, "voice")),
      pitchRoll(processorToEdit),
      keyboard(processorToEdit),
      noteText(enDash),
      delayText(enDash)
{
    processorRef.editorOpen.exchange(true);
    setLookAndFeel(&look);
    loadWordmark();
    setOpaque(true);   // paint fills every pixel: nothing behind the editor needs painting

    addAndMakeVisible(pitchRoll);
    addAndMakeVisible(keyboard);
    keyboard.setTooltip("The notes the voice is pulled to. Click a key to take it out or put it back");

    setUpHeaderButtons();
    setUpPresetControls();
    setUpPitchControls();
    setUpKnobs();
    setUpFeelButtons();
    setUpBanner();
    setUpSettingsSheet();

    // Lets the editor itself hold the keyboard focus, which showSettings relies on for Escape to
    // reach keyPressed.
    setWantsKeyboardFocus(true);
    // setSize calls resized at once, and that dereferences tuneRing, the knobs and settingsSheet,
    // so every set-up step that creates one has to come before this line. The timer starts last
    // for the same reason: a tick finds a complete editor.
    setSize(editorWidth, editorHeight);
    startTimer(16);
}

PexaEditor::~PexaEditor()
{
    processorRef.editorOpen.exchange(false);
    // A host may close the view while a menu is open; the menu must not outlive the look.
    dismissMenusDrawnWith(look);
    // The look is destroyed before the members declared ahead of it (banner, gear, settings sheet)
    // and before the Component base, so the editor must let go of it while it still exists.
    setLookAndFeel(nullptr);
}

juce::RangedAudioParameter& PexaEditor::parameter(const char* id) const
{
    // Every identifier the editor binds to is part of the processor's fixed layout.
    auto* found = processorRef.apvts.getParameter(id);
    // The assertion works in debug builds only; callers must pass an identifier that is in the
    // layout.
    jassert(found != nullptr);
    return *found;
}

void PexaEditor::loadWordmark()
{
    wordmark = juce::Drawable::createFromImageData(BinaryData::quorvelwordmark_svg,
                                                   (size_t) BinaryData::quorvelwordmark_svgSize);
    // The result is null when the data cannot be read as a drawing; paintHeader then leaves the
    // wordmark out. Only pure white parts are recoloured.
    if (wordmark != nullptr)
        wordmark->replaceColour(juce::Colours::white, juce::Colour(0xffeeeeee));
}

void PexaEditor::setUpHeaderButtons()
{
    for (size_t i = 0; i < voiceButtons.size(); ++i)
    {
        auto& button = voiceButtons[i];
        button.setButtonText(voiceTexts[i].text);
        button.setTooltip(voiceTexts[i].tooltip);
        setFlag(button, "seg");
        button.setConnectedEdges(connectedEdgesInRow(i, voiceButtons.size()));
        // The index is captured by value, since the loop variable is gone by the time of a click.
        // Capturing this is fine because the buttons are members of the editor.
        button.onClick = [this, i] { voiceButtonClicked((int) i); };
        addAndMakeVisible(button);
    }

    bypassButton.setButtonText("Bypass");
    setFlag(bypassButton, "led");
    bypassButton.setTooltip("What comes in, untouched: to hear before and after");
    bypassButton.onClick = [this] { bypassButtonClicked(); };
    addAndMakeVisible(bypassButton);

    addAndMakeVisible(gear);
    gear.setTooltip("Settings (Ctrl+,)");
    gear.onClick = [this] { gearClicked(); };
}

void PexaEditor::setUpPresetControls()
{
    setFlag(presetButton, "seg");
    setFlag(presetButton, "menu");
    presetButton.setTooltip("Presets: how it tunes (never the key or the scale)");
    presetButton.onClick = [this] { showPresetsMenu(); };
    addAndMakeVisible(presetButton);

    auto& editor = presetNameEditor;
    editor.setFont(mediumFont(13.0f));
    editor.setJustification(juce::Justification::centred);
    editor.setIndents(8, 5);
    editor.setColour(juce::TextEditor::backgroundColourId, palette::surface);
    editor.setColour(juce::TextEditor::textColourId, juce::Colour(0xffeeeeee));
    // The cast picks the withAlpha overload that takes 0..255: 0x59 is 89, about 35 percent. A
    // float argument would mean 0..1.
    editor.setColour(juce::TextEditor::highlightColourId, palette::accent.withAlpha((juce::uint8) 0x59));
    editor.setColour(juce::TextEditor::highlightedTextColourId, palette::textBright);
    editor.setColour(juce::TextEditor::outlineColourId, palette::lineStrong);
    editor.setColour(juce::TextEditor::focusedOutlineColourId, palette::accent);
    editor.setColour(juce::CaretComponent::caretColourId, palette::accent);
    editor.setTextToShowWhenEmpty("Name the preset", palette::textFaint);
    editor.onReturnKey = [this] { presetNameReturn(); };
    editor.onEscapeKey = [this] { presetNameCancel(); };
    // Moving on from the field counts as cancelling, like Escape; only Return goes to
    // presetNameReturn.
    editor.onMovedOn = [this] { presetNameCancel(); };
    // Added hidden. resized gives the field no bounds, so whatever shows it also has to place it.
    addChildComponent(editor);
}

void PexaEditor::setUpPitchControls()
{
    setFlag(scaleButton, "seg");
    setFlag(scaleButton, "menu");
    scaleButton.setTooltip("The notes the voice is pulled to: every semitone, or a key");
    scaleButton.onClick = [this] { showScaleMenu(); };
    addAndMakeVisible(scaleButton);

    findKeyButton.setButtonText("Find key");
    findKeyButton.setTooltip("Sing a verse: the key is set once it is clear (15 to 40 seconds of singing)");
    findKeyButton.onClick = [this] { findKeyClicked(); };
    addAndMakeVisible(findKeyButton);

    tuneRing = std::make_unique<TuneRing>(parameter("speed"));
    addAndMakeVisible(*tuneRing);
}

std::unique_ptr<MiniKnob> PexaEditor::makeKnob(const char* parameterId, const char* title, const char* tooltip,
                                               std::function<juce::String(float)> valueText)
{
    // The knob keeps a reference to the parameter, which belongs to the processor and so outlives
    // the editor's controls.
    return std::make_unique<MiniKnob>(parameter(parameterId), title, tooltip, std::move(valueText));
}

void PexaEditor::setUpKnobs()
{
    humanizeKnob = makeKnob("humanize", "Humanize", "how much held notes keep of their own movement", knobNumberText);
    amountKnob = makeKnob("amount", "Correction", "how far the voice is pulled to the note", knobNumberText);
    leewayKnob = makeKnob("leeway", "Leeway",
                          "only a voice already near its note is pulled; one further off is left as sung", knobNumberText);
    formantKnob = makeKnob("formant", "Formant",
                           "the voice's colour moved up or down (semitones), its pitch left where it is", knobSignedText);
    transposeKnob = makeKnob("transpose", "Transpose", "everything moved by semitones, its colour kept", knobSignedText);

    for (auto* knob : { humanizeKnob.get(), amountKnob.get(), leewayKnob.get(), formantKnob.get(), transposeKnob.get() })
        addAndMakeVisible(knob);
}

void PexaEditor::setUpFeelButtons()
{
    // One index serves the button, its preset's name, its tooltip and the click handler.
    for (size_t i = 0; i < feelButtons.size(); ++i)
    {
        auto& button = feelButtons[i];
        button.setButtonText(feelPresets[i].name);
        setFlag(button, "seg");
        button.setConnectedEdges(connectedEdgesInRow(i, feelButtons.size()));
        button.onClick = [this, i] { feelButtonClicked((int) i); };
        addAndMakeVisible(button);
    }
    for (size_t i = 0; i < feelButtons.size(); ++i)
        feelButtons[i].setTooltip(feelTooltips[i]);
}

void PexaEditor::setUpBanner()
{
    // Both texts must be set before the first resized, because layOutBanner measures them to find
    // the banner's width.
    micBanner.message = "Mic muted: the speakers would feed it back. Use headphones";
    micBanner.buttonText = "Unmute";
    micBanner.setTooltip("The computer's speakers can feed its microphone and howl: headphones are safer");
    micBanner.onClick = [this] { unmuteClicked(); };
    micBanner.setMouseCursor(juce::MouseCursor::PointingHandCursor);
    addChildComponent(micBanner);
}

void PexaEditor::setUpSettingsSheet()
{
    SettingsSheet::Context context;
    // In a plugin the host owns the audio device, so the sheet gets a device manager only in the
    // standalone program.
    context.deviceManager = processorRef.isStandalone ? processorRef.deviceManager : nullptr;
    // These callbacks capture the editor, which owns the sheet and therefore outlives it.
    context.isInputMuted = [this] { return sheetIsInputMuted(); };
    context.setInputMuted = [this] (bool muted) { sheetSetInputMuted(muted); };
    context.openDeviceWindow = [this] { sheetOpenDeviceWindow(); };
    context.delayText = [this] { return sheetDelayText(); };
    // paintHeader draws the same version from its own literal; change both together.
    context.version = "1.0.0";

    settingsSheet = std::make_unique<SettingsSheet>(std::move(context));
    addChildComponent(*settingsSheet);
    settingsSheet->onClose = [this] { closeSettings(); };
}

void PexaEditor::resized()
{
    pitchRoll.setBounds(0, 50, 640, 594);
    keyboard.setBounds(660, 540, 260, 70);
    // Lefts are 588, 654 and 720, so the row ends at 786, 6 pixels before the bypass button.
    for (size_t i = 0; i < voiceButtons.size(); ++i)
        voiceButtons[i].setBounds(588 + 66 * (int) i, 12, 66, 26);
    bypassButton.setBounds(792, 12, 88, 26);
    gear.setBounds(890, 10, 30, 30);
    presetButton.setBounds(372, 12, 168, 26);
    scaleButton.setBounds(660, 502, 148, 28);
    findKeyButton.setBounds(816, 502, 104, 28);
    tuneRing->setBounds(650, 58, 280, 252);
    humanizeKnob->setBounds(660, 354, 86, 60);
    amountKnob->setBounds(746, 354, 86, 60);
    leewayKnob->setBounds(832, 354, 86, 60);
    formantKnob->setBounds(660, 418, 86, 60);
    transposeKnob->setBounds(746, 418, 86, 60);
    // Four buttons of 65 span 660 to 920, the same width as the keyboard below.
    for (size_t i = 0; i < feelButtons.size(); ++i)
        feelButtons[i].setBounds(660 + 65 * (int) i, 316, 65, 26);

    layOutBanner();
    // A hidden sheet can be skipped, as showSettings gives it its bounds when it opens.
    if (settingsSheet->isVisible())
        settingsSheet->setBounds(getLocalBounds());
}

// Fits the banner to its texts and centres it on the pitch roll, whose middle is x = 320, y = 347.
// The 72 extra pixels leave room around the texts, and the width is rounded up so that they are
// not squeezed. At the limit of 600 the banner runs from x = 20 to 620, still inside the roll.
void PexaEditor::layOutBanner()
{
    const auto font = semiBoldFont(14.0f);
    const auto measured = font.getStringWidthFloat(micBanner.message) + font.getStringWidthFloat(micBanner.buttonText) + 72.0f;
    const auto width = std::min((int) std::ceil(measured), 600);
    micBanner.setBounds(320 - width / 2, 325, width, 44);
}

void PexaEditor::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff181818));
    paintHeader(g);

    g.setColour(juce::Colour(0xff222222));
    // These one-pixel lines lie just outside the roll's bounds (0, 50, 640, 594); inside them the
    // roll, a child painted later, would cover them.
    g.fillRect(0, 49, 940, 1);
    g.fillRect(640, 50, 1, 594);
    g.fillRect(641, 488, 299, 1);

    paintLatency(g);
    paintKeyFinderProgress(g);
}

void PexaEditor::paintHeader(juce::Graphics& g)
{
    if (wordmark != nullptr)
        wordmark->drawWithin(g, { 20.0f, 16.0f, 78.0f, 20.6f },
                             juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid, 1.0f);

    g.setColour(juce::Colour(0xff2b2b2b));
    g.fillRect(112, 15, 1, 22);

    const auto productFont = semiBoldFont(15.0f);
    g.setColour(juce::Colour(0xffeeeeee));
    g.setFont(productFont);
    g.drawText("Pexa", juce::Rectangle<float>(126.0f, 12.0f, 60.0f, 18.0f), juce::Justification::centredLeft, true);

    // The version follows the measured product name, which starts at 126, with a gap of about 6: a
    // name 36.4 wide puts it at 132 + 36 = 168.
    const auto versionX = 132.0f + (float) juce::roundToInt(productFont.getStringWidthFloat("Pexa"));
    g.setColour(palette::textDim);
    g.setFont(regularFont(11.0f));
    g.drawText("1.0.0", juce::Rectangle<float>(versionX, 13.0f, 40.0f, 18.0f), juce::Justification::centredLeft, true);

    g.setFont(regularFont(11.5f));
    g.drawText("Real-time", juce::Rectangle<float>(126.0f, 29.0f, 76.0f, 14.0f), juce::Justification::centredLeft, true);

    // A glow behind the lamp, sharing its centre (208, 25). It grows with presence up to 35
    // percent opacity and is skipped when too faint to see.
    if (presence > 0.01f)
    {
        g.setColour(palette::red.withAlpha(presence * 0.35f));
        g.fillEllipse(199.0f, 16.0f, 18.0f, 18.0f);
    }
    g.setColour(palette::fill.interpolatedWith(palette::red, presence));
    g.fillEllipse(204.0f, 21.0f, 8.0f, 8.0f);

    // The lamp fades smoothly with presence, but the words need one switching point.
    const bool hearing = presence > 0.5f;
    g.setFont(regularFont(12.0f));
    g.setColour(hearing ? juce::Colour(0xffc8c8c8) : palette::textFaint);
    g.drawText(hearing ? "Hearing a voice" : "Waiting for a voice", juce::Rectangle<float>(218.0f, 17.0f, 160.0f, 16.0f),
               juce::Justification::centredLeft, true);

    g.setColour(palette::textDim);
    // Taken from the first voice button so that the label moves with it, ending 8 pixels to its
    // left.
    const auto voiceLeft = (float) voiceButtons[0].getX();
    g.drawText("Voice", juce::Rectangle<float>(voiceLeft - 50.0f, 13.0f, 42.0f, 24.0f), juce::Justification::centredRight, true);
}

void PexaEditor::paintLatency(juce::Graphics& g)
{
    const auto labelFont = regularFont(11.0f);
    const juce::String label { "Latency " };
    g.setFont(labelFont);
    g.setColour(palette::textFaint);
    g.drawText(label, juce::Rectangle<float>(660.0f, 620.0f, 260.0f, 14.0f), juce::Justification::centredLeft, true);

    // The label and the figure use different fonts, so the figure's start is measured from the
    // label. The width below is held at zero or more in case the label reaches past 920.
    const auto x = 660.0f + std::ceil(labelFont.getStringWidthFloat(label));
    g.setFont(monoFont(11.0f));
    g.setColour(palette::textDim);
    g.drawText(delayText, juce::Rectangle<float>(x, 620.0f, std::max(0.0f, 920.0f - x), 14.0f),
               juce::Justification::centredLeft, true);
}

void PexaEditor::paintKeyFinderProgress(juce::Graphics& g)
{
    const auto& finder = processorRef.keyFinder;
    if (! finder.active.load())
        return;

    // The bar is full at 40 seconds and stays full after that; 10 seconds fill a quarter, 26 of
    // the button's 104 pixels.
    const auto progress = std::min(finder.secondsListened.load() / 40.0f, 1.0f);
    const auto bar = findKeyButton.getBounds().toFloat();
    // The track sits below the button, at y = 534 to 536, so the editor paints it and repainting
    // the button alone does not update it.
    const juce::Rectangle<float> track { bar.getX(), bar.getBottom() + 4.0f, bar.getWidth(), 2.0f };
    g.setColour(juce::Colour(0xff2b2b2b));
    g.fillRect(track);
    g.setColour(palette::accent);
    g.fillRect(track.withWidth(bar.getWidth() * progress));
}

// Returns true only for the keys it acts on; the others are passed on, so the host can still use
// them.
bool PexaEditor::keyPressed(const juce::KeyPress& key)
{
    const auto modifiers = key.getModifiers();
    // isKeyCode ignores modifiers, hence the separate test: Escape with Shift, Ctrl or Alt does
    // not close the sheet.
    if (settingsSheet->isVisible() && key.isKeyCode(juce::KeyPress::escapeKey)
        && ! (modifiers.isShiftDown() || modifiers.isCtrlDown() || modifiers.isAltDown()))
    {
        closeSettings();
        return true;
    }

    // isCommandDown means Cmd on macOS and Ctrl elsewhere. The comma is matched by the character
    // typed, so its place on the keyboard layout does not matter.
    if (modifiers.isCommandDown() && key.getTextCharacter() == ',')
    {
        showSettings(! settingsSheet->isVisible());
        return true;
    }
    return false;
}

void PexaEditor::showSettings(bool show)
{
    if (show)
    {
        // Bounds and contents are brought up to date before the sheet becomes visible, since
        // resized passes over it while it is hidden.
        settingsSheet->setBounds(getLocalBounds());
        settingsSheet->refresh();
    }

    settingsSheet->setVisible(show);
    gear.lit = show;
    gear.repaint();

    if (show)
    {
        // Naming ends before the focus moves: a visible NameField that has seen no press and
        // passed no key on takes the focus back when a parent, here the editor, receives it.
        presetNameCancel();
        // Passing false raises the sheet without focusing it; the focus goes to the editor, whose
        // keyPressed handles Escape.
        settingsSheet->toFront(false);
        grabKeyboardFocus();
    }
}

void PexaEditor::timerCallback()
{
    // Timer callbacks can come late or be merged, so the refresh gets the actual time instead of
    // counting on 16 ms steps.
    refreshAt(platformshell::secondsNow());
}
