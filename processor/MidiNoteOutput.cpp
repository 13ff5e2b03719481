/*
 * Turns the level and tuned pitch of successive hops into one MIDI note at a time. followNote
 * takes one hop, stores it in a ring of pitches and levels, and asks decideNote whether the newest
 * entries justify a new note. currentMidiNote holds the sounding note, or -1 for none, and a
 * sounding note gets its note-off before that value changes.
 */
#include "PexaProcessor.h"

#include <algorithm>
#include <cmath>

namespace
{
// Nearest integer, halves away from zero; not-a-number and infinities give 0.
int roundedOrZero(double value)
{
    // Converting a non-finite or out-of-range double to int is undefined, hence the check before
    // the cast.
    return std::isfinite(value) ? (int) std::round(value) : 0;
}
} // namespace

void PexaProcessor::addNoteOn(juce::MidiBuffer& midi, int note, int velocity, int samplePosition)
{
    const juce::uint8 bytes[] = { 0x90, (juce::uint8) (note & 0x7F), (juce::uint8) (velocity & 0x7F) };
    midi.addEvent(bytes, 3, samplePosition);
}

void PexaProcessor::addNoteOff(juce::MidiBuffer& midi, int note, int samplePosition)
{
    const juce::uint8 bytes[] = { 0x80, (juce::uint8) (note & 0x7F), 0 };
    midi.addEvent(bytes, 3, samplePosition);
}

void PexaProcessor::consumePendingReset(juce::MidiBuffer& midi)
{
    // The exchange reads and clears the flag in one step, so a request arriving later stays
    // pending for the next call.
    if (! resetPending.exchange(false))
        return;

    if (currentMidiNote >= 0)
        addNoteOff(midi, currentMidiNote, 0);
    currentMidiNote = -1;
    noteQuietHops = 0;
    // A zero count is enough to retire the old history: decideNote reads only as many entries as
    // were collected since.
    noteFramesCollected = 0;
    hopEnergy = 0.0;
}

void PexaProcessor::releaseNoteForBypass(juce::MidiBuffer& midi)
{
    if (currentMidiNote < 0)
        return;

    addNoteOff(midi, currentMidiNote, 0);
    currentMidiNote = -1;
    noteQuietHops = 0;
    noteFramesCollected = 0;
}

void PexaProcessor::followNote(juce::MidiBuffer& midi, int samplePosition, double outputCents)
{
    const double rms = std::sqrt(hopEnergy / hopSize.load(std::memory_order_relaxed));
    // The small offset keeps the logarithm finite: digital silence gives -180 dB.
    const double levelDb = 20.0 * std::log10(rms + 1e-9);

    if (! engine.isVoiced() || levelDb < noteGateDb)
    {
        // A quiet hop restarts the collection; enough of them in a row end the note.
        noteFramesCollected = 0;
        // Quiet hops count only while a note sounds, so a dropout shorter than noteOffHops leaves
        // it on.
        if (currentMidiNote >= 0 && ++noteQuietHops >= noteOffHops)
        {
            addNoteOff(midi, currentMidiNote, samplePosition);
            currentMidiNote = -1;
        }
        return;
    }

    noteQuietHops = 0;
    notePitchHistory[(size_t) notePitchIndex] = (float) outputCents;
    noteLevelHistory[(size_t) notePitchIndex] = (float) rms;
    notePitchIndex = (notePitchIndex + 1) % noteHistorySize;
    noteFramesCollected = std::min(noteFramesCollected + 1, noteHistorySize);

    int note = 0;
    float loudest = 0.0f;
    if (! decideNote(note, loudest) || note == currentMidiNote)
        return;

    if (currentMidiNote >= 0)
        addNoteOff(midi, currentMidiNote, samplePosition);
    // Maps -54 dB to 1 and -6 dB to 127, so -30 dB gives 64. The lower clamp matters because a
    // note-on with velocity 0 means note-off.
    const int velocity = std::clamp(roundedOrZero((20.0 * std::log10(loudest + 1e-9) + 54.0) / 48.0 * 126.0 + 1.0),
                                    1, 127);
    addNoteOn(midi, note, velocity, samplePosition);
    currentMidiNote = note;
}

// The note the newest collected hops agree on, or false when they are too few, spread too far, or
// still close enough to the sounding note to keep it.
bool PexaProcessor::decideNote(int& note, float& loudest) const
{
    const int needed = std::min(currentMidiNote >= 0 ? noteChangeHops : noteOnHops, noteHistorySize);
    if (noteFramesCollected < needed)
        return false;

    std::array<float, noteHistorySize> pitches {};
    loudest = 0.0f;
    for (int i = 0; i < needed; ++i)
    {
        // notePitchIndex is the next slot to write, so i = 0 reads the newest hop; adding the size
        // keeps the remainder non-negative.
        const auto index = (size_t) ((notePitchIndex - 1 - i + noteHistorySize) % noteHistorySize);
        pitches[(size_t) i] = notePitchHistory[index];
        loudest = std::max(loudest, noteLevelHistory[index]);
    }

    // Read the spread before nth_element reorders the values these iterators point to.
    const auto [lowest, highest] = std::minmax_element(pitches.begin(), pitches.begin() + needed);
    if ((double) *highest - (double) *lowest > noteSpreadCents)
        return false;

    const auto middle = pitches.begin() + needed / 2;
    std::nth_element(pitches.begin(), middle, pitches.begin() + needed);
    const double median = *middle;

    // Hysteresis: with note 60 sounding, a median of 6065 keeps it although it rounds to 61; 6070
    // changes it.
    if (currentMidiNote >= 0 && std::abs(median - 100.0 * currentMidiNote) < noteHoldCents)
        return false;

    note = std::clamp(roundedOrZero(median / 100.0), 0, 127);
    return true;
}

void PexaProcessor::handOverToSink(const juce::MidiBuffer& midi)
{
    if (midi.isEmpty())
        return;

    // Never wait on the audio thread: a sink being swapped just misses this block's events.
    const juce::SpinLock::ScopedTryLockType lock(midiSinkLock);
    if (lock.isLocked() && midiSink != nullptr)
        midiSink->handleMidiOutput(midi);
}
