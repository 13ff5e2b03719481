// The editor's 16 ms refresh: it polls what the processor publishes, smooths what it shows over
// real time, and leaves the components' view values ready for their next paint.

#include "PexaEditor.h"

#include "FeelPresets.h"
#include "NoteNaming.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int ringSize = PexaProcessor::pitchFrameRingSize;
// The gap lets the roll run on for a few ticks without a new frame before it meets the cap in
// followReadPosition.
constexpr int framesBehindNewest = 6;
const juce::String menuArrow { juce::CharPointer_UTF8("  \xe2\x96\xbe") };
// The header's voice lamp with its glow and its text, as paintHeader draws them.
const juce::Rectangle<int> voiceLampArea { 196, 12, 184, 26 };

// How far s moves toward t in a tick of dt seconds with time constant T.
double follow(double s, double t, double dt, double timeConstant)
{
    // The share covered depends on elapsed time, so two ticks of 8 ms move as far as one of 16 ms.
    // With dt 0.016 and a time constant of 0.08 the share is 1 - exp(-0.2), about 18 percent.
    return s + (1.0 - std::exp(-dt / timeConstant)) * (t - s);
}

float follow(float s, float t, double dt, double timeConstant)
{
    return (float) follow((double) s, (double) t, dt, timeConstant);
}

// The frame must not be negative, since % would then give a negative index. The callers pass 1 or
// more.
int ringIndex(std::int64_t frame)
{
    return (int) (frame % ringSize);
}

// 100 cents make a note: 6949 gives 69, and 6950 gives 70.
int nearestNote(float cents)
{
    return (int) std::lround(cents / 100.0f);
}
} // namespace

// The order matters. The read position moves first because the frame and the view centre are taken
// from it, followNote settles voiced before presence follows it, and the update functions copy the
// results before requestRepaints compares them with what was last painted.
void PexaEditor::refreshAt(double nowSeconds)
{
    const auto dt = tickLength(nowSeconds);
    const auto fps = displayRate();

    followReadPosition(dt, fps);
    const auto frame = frameAtReadPosition();
    followRollPresence(frame, dt);
    followViewCentre(dt, fps);
    followNote(frame, dt);
    presence = follow(presence, voiced ? 1.0f : 0.0f, dt, 0.12);
    followLatency(dt);
    updateTuneRing();
    updateFeelButtons();
    stepKeyFinder();
    updateFindKeyText();
    updatePresetText();
    updateScaleText();
    updateVoiceAndBypassButtons();
    updateMicBanner();
    if (settingsSheet->isVisible())
        settingsSheet->updateReadouts();
    requestRepaints();
}

double PexaEditor::tickLength(double nowSeconds)
{
    // The first tick counts as 1/60 s. Later ones are limited to 1 to 100 ms, so a stalled message
    // thread causes no leap and a clock that stands still or steps back still gives a positive
    // length.
    const auto dt = lastTickSeconds > 0.0 ? juce::jlimit(0.001, 0.1, nowSeconds - lastTickSeconds) : 1.0 / 60.0;
    lastTickSeconds = nowSeconds;
    return dt;
}

// Pitch frames per second: a rate of 48000 with a hop of 480 gives 100. It is 0 while there is no
// hop size, which makes followReadPosition jump to its target and followViewCentre do nothing.
double PexaEditor::displayRate() const
{
    const auto hop = processorRef.hopSize.load();
    return hop > 0 ? processorRef.currentSampleRate.load() / hop : 0.0;
}

// The reference is to the value held by the processor's parameter tree, so it can be kept and
// loaded on each tick without another lookup by id. It must not outlive the processor.
const std::atomic<float>& PexaEditor::parameterValue(PexaProcessor& processor, const char* id)
{
    const auto* value = processor.apvts.getRawParameterValue(id);
    jassert(value != nullptr);   // the processor's layout has every one of them
    return *value;
}

// The roll runs a few frames behind the newest, advancing at the display rate and drawn gently
// toward its target; more than half a second off, it jumps.
void PexaEditor::followReadPosition(double dt, double fps)
{
    const auto newest = (double) processorRef.pitchFrameCount.load();
    const auto target = newest - framesBehindNewest;
    auto position = pitchRoll.readPosition;

    // A negative position has no place on the roll yet and goes straight to the target. At 100
    // frames per second a 16 ms tick advances 1.6 frames plus 8 percent of the remaining gap, and
    // a gap above 50 frames jumps.
    if (position >= 0.0 && std::abs(target - position) <= 0.5 * fps)
        position = position + fps * dt + (target - position) * 0.08;
    else
        position = target;

    // The correction may overshoot, but the roll must not read a frame that has not been
    // published.
    pitchRoll.readPosition = std::min(newest, position);
}

PitchFrame PexaEditor::frameAtReadPosition() const
{
    // Before enough frames have arrived the position can be negative, so the lookup starts at
    // frame 1.
    const auto frame = std::max<std::int64_t>(1, (std::int64_t) std::floor(pitchRoll.readPosition));
    return processorRef.pitchFrames[(size_t) ringIndex(frame)].load();
}

void PexaEditor::followRollPresence(const PitchFrame& frame, double dt)
{
    // An input pitch of 0 or less marks an unvoiced frame. The target note is then left alone, so
    // the roll fades out on the last note sung.
    const bool isVoiced = frame.inputCents > 0.0f;
    if (isVoiced)
        pitchRoll.targetNote = nearestNote(frame.targetCents);
    pitchRoll.presence = follow(pitchRoll.presence, isVoiced ? 1.0f : 0.0f, dt, 0.08);
}

// Centres the roll on the last second of sung and tuned pitches: on the middle of a wide spread,
// else on the nearest semitone once the voice leaves the middle band.
void PexaEditor::followViewCentre(double dt, double fps)
{
    const auto newest = (std::int64_t) pitchRoll.readPosition;
    // One second's worth of frames.
    const auto span = (std::int64_t) fps;
    if (span <= 0)
        return;

    // Each voiced frame adds two values, so at most 512 voiced frames count, even if the second
    // holds more.
    std::array<float, 1024> values;
    size_t count = 0;
    for (auto f = newest; f > newest - span && f > 0 && count + 2 <= values.size(); --f)
    {
        const auto frame = processorRef.pitchFrames[(size_t) ringIndex(f)].load();
        if (frame.inputCents > 0.0f)
        {
            values[count++] = frame.inputCents;
            values[count++] = frame.outputCents;
        }
    }
    if (count == 0)
        return;

    // Picks the value at a share of the sorted order without a full sort. With 21 values, shares
    // 0.1 and 0.9 give ranks 2 and 18, so a few stray pitches at either end do not move the view.
    // nth_element reorders the values but keeps the same set, so the second call is still right.
    const auto rankAt = [&] (double share)
    {
        const auto rank = (size_t) std::lround((double) (count - 1) * share);
        std::nth_element(values.begin(), values.begin() + (std::ptrdiff_t) rank, values.begin() + (std::ptrdiff_t) count);
        return (double) values[rank];
    };
    const auto lo = rankAt(0.1);
    const auto hi = rankAt(0.9);

    const auto centre = pitchRoll.viewCentre;
    // The goal stays at the present centre unless a case below applies, which keeps the roll still
    // while the voice remains within 720 cents of it.
    auto goal = centre;
    if (hi - lo > 1600.0)
        goal = (lo + hi) / 2.0;
    else if (lo < centre - 720.0 || hi > centre + 720.0)
        goal = 100.0 * (double) std::lround((lo + hi) / 200.0);

    // A goal more than 2000 cents away is approached with the shorter time constant, so the voice
    // is not out of view for long.
    pitchRoll.viewCentre = follow(centre, goal, dt, std::abs(goal - centre) > 2000.0 ? 0.08 : 0.35);
}

void PexaEditor::followNote(const PitchFrame& frame, double dt)
{
    if (frame.inputCents > 0.0f)
    {
        voiced = true;
        unvoicedSeconds = 0.0;
        const auto note = nearestNote(frame.targetCents);
        // Both deviations are in cents from the target: a target of 6900 sung at 6930 and tuned to
        // 6905 gives 30 and 5.
        const auto sung = frame.inputCents - frame.targetCents;
        const auto out = frame.outputCents - frame.targetCents;
        if (note != lastTargetNote)
        {
            // A new note starts from its raw deviations: nothing is smoothed across two notes.
            lastTargetNote = note;
            sungDeviation = sung;
            outDeviation = out;
        }
        noteText = noteNameWithOctave(note, processorRef);
        sungDeviation = follow(sungDeviation, sung, dt, 0.06);
        outDeviation = follow(outDeviation, out, dt, 0.06);
        keyboard.litPitchClass = note % 12;
        return;
    }

    // Gaps of up to a quarter of a second keep the note lit, so short consonants do not make it
    // flicker. The note name and deviations stay as they were, and presence then fades them.
    unvoicedSeconds += dt;
    if (unvoicedSeconds > 0.25)
    {
        voiced = false;
        keyboard.litPitchClass = -1;
    }
}

void PexaEditor::followLatency(double dt)
{
    shownLatencyMs = follow(shownLatencyMs, processorRef.latencyMs.load(), dt, 0.5);
    latencyTextAge += dt;
    // The value is smoothed on each tick but turned into text at most every 0.4 s, so the last
    // digit stays readable.
    if (latencyTextAge > 0.4)
    {
        latencyTextAge = 0.0;
        const auto text = juce::String(shownLatencyMs, 1) + " ms";
        if (text != delayText)
        {
            delayText = text;
            repaint(640, 616, 300, 28);
        }
    }
}

void PexaEditor::updateTuneRing()
{
    tuneRing->noteName = noteText;
    tuneRing->voiced = voiced;
    tuneRing->sungCents = sungDeviation;
    tuneRing->outCents = outDeviation;
    tuneRing->presence = presence;
    // Comes last, so that the ring compares complete new values with what it has painted.
    tuneRing->repaintChanges();
}

void PexaEditor::updateFeelButtons()
{
    const auto speed = speedValue.load();
    const auto humanize = humanizeValue.load();
    for (size_t i = 0; i < feelButtons.size(); ++i)
    {
        const auto& row = feelPresets[i];
        // Lit by value, not by the last click: speed 40.3 with humanize 15 lights the third
        // button, and a change from the host or a knob puts it out. The state is set without
        // notification so that it does not act as a click.
        const bool lit = std::abs(speed - row.speedMs) < 0.5f && std::abs(humanize - row.humanizePercent) < 0.5f;
        feelButtons[i].setToggleState(lit, juce::dontSendNotification);
    }
}

void PexaEditor::stepKeyFinder()
{
    processorRef.keyFinderStep();   // a key it settles on reaches the keys through their change check
}

void PexaEditor::updateFindKeyText()
{
    const auto& finder = processorRef.keyFinder;
    // -1 stands for a finder that is not running and selects the plain label below.
    const auto progress = finder.active.load() ? std::min(finder.secondsListened.load() / 40.0f, 1.0f) : -1.0f;

    juce::String guess;
    // A negative bestKey means there is no guess yet, and it must not be used as an index.
    if (finder.bestKey >= 0)
        guess = juce::String(noteNames[(size_t) finder.bestKey]) + (finder.bestMode == 2 ? " minor" : " major");

    const auto text = progress < 0.0f     ? juce::String("Find key")
                      : guess.isNotEmpty() ? guess + "?"
                                           : juce::String(juce::CharPointer_UTF8("Listening\xe2\x80\xa6"));
    findKeyButton.setButtonText(text);
}

void PexaEditor::updatePresetText()
{
    auto text = processorRef.currentPresetName();
    // The star marks settings that differ from the named preset.
    if (! processorRef.presetIsUnchanged())
        text << "*";
    text << menuArrow;
    if (text != presetButton.getButtonText())
        presetButton.setButtonText(text);
}

void PexaEditor::updateScaleText()
{
    const auto scale = (int) scaleValue.load();
    juce::String text;
    // The first source that applies wins: held MIDI notes, then picked notes, then the scale and
    // key. The keyboard lights its keys by the same precedence.
    if (processorRef.midiNoteMask.load() >= 0)
        text = "MIDI notes";
    else if (processorRef.customNoteMask.load() >= 0)
        text = "Your notes";
    else if (scale == 0)
        text = "Chromatic";
    else
        text = noteName((int) keyValue.load(), processorRef) + (scale == 2 ? " minor" : " major");

    text << menuArrow;
    if (text != scaleButton.getButtonText())
        scaleButton.setButtonText(text);
}

void PexaEditor::updateVoiceAndBypassButtons()
{
    const auto voice = (int) voiceValue.load();
    for (size_t i = 0; i < voiceButtons.size(); ++i)
        voiceButtons[i].setToggleState((int) i == voice, juce::dontSendNotification);

    const juce::AudioProcessorParameter* bypass = processorRef.bypassParameter;
    // Without a bypass parameter the button shows as off, in line with bypassButtonClicked, which
    // then does nothing.
    bypassButton.setToggleState(bypass != nullptr && bypass->getValue() >= 0.5f, juce::dontSendNotification);
}

void PexaEditor::updateMicBanner()
{
    const bool show = processorRef.isStandalone && processorRef.inputMuted.load();
    // Leaving early when nothing changed keeps resized() from laying out the whole editor on each
    // tick.
    if (show == micBanner.isVisible())
        return;

    micBanner.setVisible(show);
    if (show)
    {
        micBanner.toFront(false);
        // Raising the banner would cover an open settings sheet, so the sheet is raised again
        // after it.
        if (settingsSheet->isVisible())
            settingsSheet->toFront(false);
    }
    resized();
}

// Everything is repainted only where what it shows has changed (the roll: where its grid and
// traces scroll), so that a quiet editor costs its host little.
void PexaEditor::requestRepaints()
{
    pitchRoll.repaintChanges();
    keyboard.repaintIfChanged();

    const auto bounds = getLocalBounds();
    if (presence != paintedPresence)
    {
        paintedPresence = presence;
        repaint(voiceLampArea.getIntersection(bounds));
    }

    const bool findingKey = processorRef.keyFinder.active.load();
    // The flag still holds the previous tick's state, so one more repaint follows after the finder
    // stops and clears its progress display. The area reaches 8 pixels above and below the button.
    if (findingKey || keyFinderProgressShown)
    {
        keyFinderProgressShown = findingKey;
        const auto findKey = findKeyButton.getBounds();
        repaint(findKey.withY(findKey.getY() - 8).withHeight(findKey.getHeight() + 16).getIntersection(bounds));
    }
}
