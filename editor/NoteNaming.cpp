/*
 * Picks how notes are spelled from the processor's key and scale, then turns numbers into names by
 * table lookup. The overloads taking a processor work out the spelling and hand over to those
 * taking a NoteSpelling.
 */
#include "NoteNaming.h"

#include "PexaProcessor.h"

namespace
{
// Major keys whose scales are written with flats: Db, Eb, F, Ab, Bb.
bool isFlatMajorKey(int majorKey)
{
    return majorKey == 1 || majorKey == 3 || majorKey == 5 || majorKey == 8 || majorKey == 10;
}
} // namespace

NoteSpelling noteSpelling(const PexaProcessor& processor)
{
    const int scale = processor.scaleChoice();
    if (scale == 0 || processor.customNoteMask.load() >= 0)
        return NoteSpelling::shared;

    const int key = processor.keyChoice();
    // A minor key borrows its relative major, three semitones up: key 9 gives (9 + 3) % 12 = 0, so
    // sharps.
    const int majorKey = scale == 2 ? (key + 3) % 12 : key;
    return isFlatMajorKey(majorKey) ? NoteSpelling::flats : NoteSpelling::sharps;
}

juce::String noteName(int pitch, const PexaProcessor& processor)
{
    return noteName(pitch, noteSpelling(processor));
}

juce::String noteName(int pitch, NoteSpelling spelling)
{
    // In C++ the remainder of a negative number is negative: -1 stays -1, then becomes 11.
    const auto pitchClass = (size_t) (((pitch % 12) + 12) % 12);
    switch (spelling)
    {
        case NoteSpelling::flats: return flatNoteNames[pitchClass];
        case NoteSpelling::sharps: return sharpNoteNames[pitchClass];
        case NoteSpelling::shared: break;
    }
    return pitchClass < noteNames.size() ? juce::String(noteNames[pitchClass]) : juce::String();
}

juce::String noteNameWithOctave(int midiNote, const PexaProcessor& processor)
{
    return noteNameWithOctave(midiNote, noteSpelling(processor));
}

juce::String noteNameWithOctave(int midiNote, NoteSpelling spelling)
{
    return noteName(midiNote, spelling) + juce::String(midiNote / 12 - 1);
}
