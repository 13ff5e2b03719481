// The editor's refresh, driven tick by tick by the test: what it shows of a sung voice, how the
// pitch display's centre follows the voice, and the texts and states of its buttons.

#include "EditorFixture.h"

#include <cmath>

namespace editortest
{
namespace
{
class EditorRefresh : public EditorFixture
{
};

const juce::String arrow { juce::CharPointer_UTF8("  \xe2\x96\xbe") };

TEST_F(EditorRefresh, ASungNoteShowsItsNameDeviationsAndPresence)
{
    // A2 sung 30 cents sharp, corrected to A2 at the default speed and full correction.
    singAndTick(sungNote(4530.0, 1.5));

    EXPECT_TRUE(editor->voiced);
    EXPECT_EQ(editor->noteText, "A2");
    EXPECT_EQ(editor->tuneRing->noteName, "A2");
    EXPECT_TRUE(editor->tuneRing->voiced);
    EXPECT_EQ(editor->keyboard.litPitchClass, 9);
    EXPECT_EQ(editor->pitchRoll.targetNote, 45);
    EXPECT_NEAR(editor->sungDeviation, 30.0f, 8.0f);
    EXPECT_NEAR(editor->outDeviation, 0.0f, 8.0f);
    EXPECT_EQ(editor->tuneRing->sungCents, editor->sungDeviation);
    EXPECT_GT(editor->presence, 0.95f);
    EXPECT_GT(editor->pitchRoll.presence, 0.95f);
    EXPECT_LE(editor->pitchRoll.readPosition, (double) processor.pitchFrameCount.load());
    EXPECT_GT(editor->pitchRoll.readPosition, (double) processor.pitchFrameCount.load() - 12.0);

    // The display moved toward the voice until it lay inside the middle band of 7.2 semitones.
    EXPECT_LT(editor->pitchRoll.viewCentre, 4500.0 + 730.0);
    EXPECT_GT(editor->pitchRoll.viewCentre, 4500.0 + 600.0);

    // The header's lamp and status text follow the presence.
    const auto lit = snapshot();
    EXPECT_GT(lit.getPixelAt(208, 25).getRed(), 0xd0);

    // Silence: after a quarter of a second the voice is gone; the note name stays on the ring.
    singAndTick(silence(0.8));
    EXPECT_FALSE(editor->voiced);
    EXPECT_EQ(editor->keyboard.litPitchClass, -1);
    EXPECT_EQ(editor->noteText, "A2");
    EXPECT_LT(editor->presence, 0.05f);
    EXPECT_LT(snapshot().getPixelAt(208, 25).getRed(), 0x50);
}

TEST_F(EditorRefresh, FirstTickJumpsToTheNewestFramesAndBuildsTheLatencyText)
{
    writeFrames(300, 0.0f, 0.0f, 0.0f);
    processor.latencyMs.store(3.0f);
    tick();

    EXPECT_DOUBLE_EQ(editor->pitchRoll.readPosition, 294.0);
    const auto expected = 3.0 * (1.0 - std::exp(-(1.0 / 60.0) / 0.5));
    EXPECT_NEAR(editor->shownLatencyMs, expected, 1.0e-4);
    EXPECT_EQ(editor->delayText, juce::String(expected, 1) + " ms");

    // Followed smoothly while near; a jump of more than half a second of frames is taken at once.
    writeFrames(3, 0.0f, 0.0f, 0.0f);
    tick();
    EXPECT_GT(editor->pitchRoll.readPosition, 294.0);
    EXPECT_LE(editor->pitchRoll.readPosition, 303.0);
    writeFrames(200, 0.0f, 0.0f, 0.0f);
    tick();
    EXPECT_DOUBLE_EQ(editor->pitchRoll.readPosition, 497.0);

    // The text is rebuilt at most every 0.4 s.
    processor.latencyMs.store(9.0f);
    const auto before = editor->delayText;
    tick();
    EXPECT_EQ(editor->delayText, before);
}

TEST_F(EditorRefresh, ViewCentreFollowsTheLastSecondOfPitches)
{
    const auto approach = [] (double from, double goal, double timeConstant)
    {
        return from + (1.0 - std::exp(-(1.0 / 60.0) / timeConstant)) * (goal - from);
    };

    struct Case
    {
        const char* what;
        std::vector<std::array<float, 3>> runs; // each run: 40 frames of input, output, target
        double goal;
        double timeConstant;
    };
    const Case cases[] = {
        { "above the band: the nearest semitone", { { 6950.0f, 7000.0f, 7000.0f } }, 7000.0, 0.35 },
        { "inside the band: stays", { { 6300.0f, 6300.0f, 6300.0f } }, 6000.0, 0.35 },
        { "far off: followed fast", { { 8450.0f, 8500.0f, 8500.0f } }, 8500.0, 0.08 },
        { "a wide spread: its middle, unrounded", { { 5010.0f, 5010.0f, 5000.0f }, { 6830.0f, 6830.0f, 6800.0f } }, 5920.0, 0.35 },
        { "unvoiced: stays", { { 0.0f, 0.0f, 0.0f } }, 6000.0, 0.35 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        openEditor();
        writeFrames(200, 0.0f, 0.0f, 0.0f); // nothing of the cases before within the last second
        for (const auto& run : c.runs)
            writeFrames(40, run[0], run[1], run[2]);
        writeFrames(6, 0.0f, 0.0f, 0.0f); // the read position sits 6 frames behind the newest
        tick();
        EXPECT_NEAR(editor->pitchRoll.viewCentre, approach(6000.0, c.goal, c.timeConstant), 1.0e-3);
    }
}

TEST_F(EditorRefresh, ASingleVoicedFrameGivesBothRanksOfItsPair)
{
    writeFrames(100, 0.0f, 0.0f, 0.0f);
    writeFrames(1, 7130.0f, 7100.0f, 7100.0f); // the frame the display reads
    writeFrames(6, 0.0f, 0.0f, 0.0f);
    tick();
    // lo 7100, hi 7130: above the band, so the goal is the semitone nearest to 7115.
    const auto expected = 6000.0 + (1.0 - std::exp(-(1.0 / 60.0) / 0.35)) * (7100.0 - 6000.0);
    EXPECT_NEAR(editor->pitchRoll.viewCentre, expected, 1.0e-3);
}

TEST_F(EditorRefresh, ANewTargetNoteRestartsTheDeviationsFromTheirRawValues)
{
    for (int i = 0; i < 30; ++i)
    {
        writeFrames(2, 6930.0f, 6905.0f, 6900.0f);
        tick();
    }
    EXPECT_NEAR(editor->sungDeviation, 30.0f, 0.5f);
    EXPECT_EQ(editor->noteText, "A4");

    writeFrames(2, 6960.0f, 6990.0f, 7000.0f);
    tick();
    EXPECT_FLOAT_EQ(editor->sungDeviation, -40.0f);
    EXPECT_FLOAT_EQ(editor->outDeviation, -10.0f);
    EXPECT_EQ(editor->noteText, "Bb4");
    EXPECT_EQ(editor->lastTargetNote, 70);
}

TEST_F(EditorRefresh, ButtonStatesFollowTheParameters)
{
    struct Case
    {
        float speed, humanize;
        int litFeel; // -1: none
    };
    const Case cases[] = { { 0.0f, 0.0f, 0 }, { 10.0f, 0.0f, 1 }, { 40.0f, 15.0f, 2 }, { 120.0f, 50.0f, 3 },
                           { 40.0f, 16.0f, -1 }, { 41.0f, 15.0f, -1 } };
    for (const auto& c : cases)
    {
        setInUnits(processor, "speed", c.speed);
        setInUnits(processor, "humanize", c.humanize);
        tick();
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(editor->feelButtons[(size_t) i].getToggleState(), i == c.litFeel) << c.speed << " " << c.humanize;
    }

    for (int voice = 0; voice < 3; ++voice)
    {
        setInUnits(processor, "voice", (float) voice);
        tick();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(editor->voiceButtons[(size_t) i].getToggleState(), i == voice);
    }

    const struct
    {
        float normalised;
        bool lit;
    } bypassCases[] = { { 0.0f, false }, { 0.5f, true }, { 1.0f, true } };
    for (const auto& c : bypassCases)
    {
        processor.bypassParameter->setValueNotifyingHost(c.normalised);
        tick();
        EXPECT_EQ(editor->bypassButton.getToggleState(), c.lit) << c.normalised;
    }
}

TEST_F(EditorRefresh, ScaleButtonText)
{
    struct Case
    {
        const char* what;
        int key, scale, customMask, midiMask;
        const char* text;
    };
    const Case cases[] = {
        { "chromatic", 3, 0, -1, -1, "Chromatic" },
        { "F major spelled by its key", 5, 1, -1, -1, "F major" },
        { "C# minor", 1, 2, -1, -1, "C# minor" },
        { "custom notes win over key and scale", 5, 1, 0x0ff, -1, "Your notes" },
        { "MIDI notes win over custom notes", 5, 1, 0x0ff, 0x001, "MIDI notes" },
    };
    for (const auto& c : cases)
    {
        setInUnits(processor, "key", (float) c.key);
        setInUnits(processor, "scale", (float) c.scale);
        processor.customNoteMask.store(c.customMask);
        processor.midiNoteMask.store(c.midiMask);
        tick();
        EXPECT_EQ(editor->scaleButton.getButtonText(), c.text + arrow) << c.what;
    }
}

TEST_F(EditorRefresh, PresetButtonShowsTheNameAndAStarWhenChanged)
{
    tick();
    EXPECT_EQ(editor->presetButton.getButtonText(), "Natural Lead" + arrow);
    setInUnits(processor, "amount", 50.0f);
    tick();
    EXPECT_EQ(editor->presetButton.getButtonText(), "Natural Lead*" + arrow);
    processor.setCurrentProgram(1);
    tick();
    EXPECT_EQ(editor->presetButton.getButtonText(), "Tight Pop" + arrow);
}

TEST_F(EditorRefresh, KeyFinderTextsAndItsEnd)
{
    auto& finder = processor.keyFinder;
    tick();
    EXPECT_EQ(editor->findKeyButton.getButtonText(), "Find key");

    editor->findKeyClicked();
    tick();
    EXPECT_EQ(editor->findKeyButton.getButtonText(), juce::String(juce::CharPointer_UTF8("Listening\xe2\x80\xa6")));

    // What was heard: the notes of E-flat minor, long enough for a first guess.
    const auto hearEbMinor = [&finder]
    {
        const std::array<int, 7> ebMinor { 3, 5, 6, 8, 10, 11, 1 }; // tonic, third and fifth the most
        for (size_t i = 0; i < ebMinor.size(); ++i)
            finder.histogram[(size_t) ebMinor[i]].store(i == 0 ? 6.0f : (i == 2 || i == 4) ? 4.0f : 2.5f);
    };
    hearEbMinor();
    finder.secondsListened.store(5.0f);
    tick();
    EXPECT_EQ(finder.bestKey, 3);
    EXPECT_EQ(finder.bestMode, 2);
    EXPECT_EQ(editor->findKeyButton.getButtonText(), "Eb minor?");

    // Clicking again starts over: no guess yet, the bar back to empty.
    editor->findKeyClicked();
    EXPECT_EQ(finder.secondsListened.load(), 0.0f);
    tick();
    EXPECT_EQ(editor->findKeyButton.getButtonText(), juce::String(juce::CharPointer_UTF8("Listening\xe2\x80\xa6")));

    // At the listening limit the search ends and sets the key and scale it heard.
    hearEbMinor();
    finder.secondsListened.store(40.0f);
    tick();
    EXPECT_FALSE(finder.active.load());
    EXPECT_EQ(valueOf(processor, "key"), 3.0f);
    EXPECT_EQ(valueOf(processor, "scale"), 2.0f);
    tick();
    EXPECT_EQ(editor->findKeyButton.getButtonText(), "Find key");
    EXPECT_EQ(editor->scaleButton.getButtonText(), "D# minor" + arrow); // spelled by its relative major, F#
}

TEST_F(EditorRefresh, SheetReadoutsFollowWhileItShows)
{
    processor.latencyMs.store(4.0f);
    editor->showSettings(true);
    tick();
    auto& muteSwitch = editor->settingsSheet->muteSwitch;
    EXPECT_EQ(editor->settingsSheet->delayReadout.text, editor->delayText);
    EXPECT_FALSE(muteSwitch.on);

    // Followed without setting it: the switch's own report (the way a click sets the mute) stays silent.
    std::vector<bool> reported;
    muteSwitch.onChange = [&reported] (bool on) { reported.push_back(on); };
    processor.inputMuted.store(true);
    tick();
    EXPECT_TRUE(muteSwitch.on);
    processor.inputMuted.store(false);
    tick();
    EXPECT_FALSE(muteSwitch.on);
    EXPECT_TRUE(reported.empty());
}
} // namespace
} // namespace editortest
