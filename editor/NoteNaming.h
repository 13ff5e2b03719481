#pragma once

#include <juce_core/juce_core.h>

#include <array>

class PexaProcessor;

// Pitch-class names spelled with flats or with sharps, C = 0.
inline constexpr std::array<const char*, 12> flatNoteNames {
    "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"
};
inline constexpr std::array<const char*, 12> sharpNoteNames {
    "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"
};

// How the names are spelled at present: the shared names, sharps or flats (see noteName).
enum class NoteSpelling { shared, sharps, flats };
NoteSpelling noteSpelling(const PexaProcessor& processor);

// The name of a pitch or pitch class (negative values wrap into 0..11), spelled by the key: flats
// in the major keys Db, Eb, F, Ab and Bb (a minor key by its relative major), sharps in the others,
// and the shared names when the scale is chromatic or the picked notes are in force. Reads the
// processor's "key" and "scale" and its custom notes; message thread.
juce::String noteName(int pitch, const PexaProcessor& processor);
// The same with the spelling already known (a painter naming many notes at once).
juce::String noteName(int pitch, NoteSpelling spelling);

// noteName followed by the octave, MIDI note 60 being "C4" and 0 "C-1".
juce::String noteNameWithOctave(int midiNote, const PexaProcessor& processor);
juce::String noteNameWithOctave(int midiNote, NoteSpelling spelling);
