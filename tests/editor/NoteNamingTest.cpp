#include "NoteNaming.h"
#include "PexaProcessor.h"
#include "ProcessorSettings.h"

#include <gtest/gtest.h>

namespace
{
struct NamingCase
{
    int key, scale;
    bool customNotes;
    int pitch;
    const char* expected;
};

class NoteNamingTest : public ::testing::TestWithParam<NamingCase>
{
protected:
    PexaProcessor processor;
};

TEST_P(NoteNamingTest, SpellsByKeyScaleAndPickedNotes)
{
    const auto& c = GetParam();
    setKeyAndScale(processor, c.key, c.scale);
    if (c.customNotes)
        processor.customNoteMask.store(0x0fff);

    EXPECT_EQ(noteName(c.pitch, processor), juce::String(c.expected))
        << "key " << c.key << " scale " << c.scale << " custom " << c.customNotes << " pitch " << c.pitch;
}

INSTANTIATE_TEST_SUITE_P(ByKey, NoteNamingTest, ::testing::Values(
    // Flat major keys: F, and D minor through its relative major F; Db, Eb, Ab, Bb.
    NamingCase { 5, 1, false, 10, "Bb" },
    NamingCase { 5, 1, false, 6, "Gb" },
    NamingCase { 2, 2, false, 10, "Bb" },
    NamingCase { 1, 1, false, 1, "Db" },
    NamingCase { 3, 1, false, 8, "Ab" },
    NamingCase { 8, 1, false, 3, "Eb" },
    NamingCase { 10, 1, false, 3, "Eb" },
    NamingCase { 0, 2, false, 3, "Eb" },     // C minor: relative major Eb
    // Sharp keys: G, F#, E minor (relative major G), C and A minor (no accidentals: sharps).
    NamingCase { 7, 1, false, 6, "F#" },
    NamingCase { 7, 1, false, 3, "D#" },
    NamingCase { 6, 1, false, 6, "F#" },
    NamingCase { 4, 2, false, 1, "C#" },
    NamingCase { 0, 1, false, 10, "A#" },
    NamingCase { 9, 2, false, 8, "G#" },
    NamingCase { 11, 2, false, 1, "C#" },    // B minor: relative major D
    // Chromatic with any key, or picked notes with any key and scale: the shared names.
    NamingCase { 5, 0, false, 3, "Eb" },
    NamingCase { 7, 0, false, 1, "C#" },
    NamingCase { 5, 1, true, 1, "C#" },
    NamingCase { 7, 1, true, 3, "Eb" },
    // Whole pitches and negative pitches wrap into the octave.
    NamingCase { 0, 0, false, 61, "C#" },
    NamingCase { 0, 0, false, -1, "B" },
    NamingCase { 0, 0, false, -12, "C" },
    NamingCase { 5, 1, false, -2, "Bb" }
));

TEST(NoteNameWithOctave, AddsTheOctaveOfTheMidiNote)
{
    PexaProcessor processor;
    setKeyAndScale(processor, 0, 1);
    EXPECT_EQ(noteNameWithOctave(60, processor), "C4");
    EXPECT_EQ(noteNameWithOctave(69, processor), "A4");
    EXPECT_EQ(noteNameWithOctave(0, processor), "C-1");
    EXPECT_EQ(noteNameWithOctave(11, processor), "B-1");
    EXPECT_EQ(noteNameWithOctave(127, processor), "G9");

    setKeyAndScale(processor, 5, 1);
    EXPECT_EQ(noteNameWithOctave(70, processor), "Bb4");
}

TEST(NoteNameWithOctave, HeldMidiNotesLeaveTheSpellingAlone)
{
    PexaProcessor processor;
    setKeyAndScale(processor, 5, 1);
    processor.midiNoteMask.store(1 << 10);
    EXPECT_EQ(noteNameWithOctave(58, processor), "Bb3");
}
} // namespace
