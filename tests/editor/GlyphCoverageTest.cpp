/*
 * Checks with FreeType that the four embedded fonts contain the characters the editor writes, so
 * that no text falls back to another font or shows an empty box. The fixture opens the font bytes
 * compiled into the program, and the tests look up characters one at a time in each font's
 * character map. The texts are a hand-kept list, so a new editor text is covered only after it is
 * added there. The FreeType library has to be open before the faces are made and closed after
 * them.
 */
#include <BinaryData.h>
#include <MenuArrowText.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// The texts hold characters outside ASCII, such as the ellipsis and the curly quotes, which
// juce::String's plain char pointer constructor does not decode.
juce::String utf8(const char* text)
{
    return juce::String::fromUTF8(text);
}

// Every text the editor draws (its labels, buttons, menus, tooltips, the settings sheet's texts)
// and the characters its number and note texts are built from.
const char* const editorTexts[] = {
    "Pexa", "1.0.0", "Real-time", "Hearing a voice", "Waiting for a voice", "Voice", "Latency ", "–", " ms",
    "High", "Mid", "Low", "Bypass", "Find key", "Listening…", "Robot", "Tight", "Natural", "Gentle",
    "Humanize", "Correction", "Leeway", "Formant", "Transpose", "Chromatic", "Major", "Minor", " major", " minor",
    "Your notes", "Your notes (picked on the keys)", "MIDI notes", "Keys", "Scale", "Name the preset",
    "Unmute", "Mic muted: the speakers would feed it back. Use headphones",
    "Save as a new preset…", "Save over “", "”", "Delete “", "Show the presets folder", "Your presets", "Tuning",
    "Effect", "Creative", "Talk & Rap", "*",
    "C", "C#", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B", "Db", "D#", "Gb", "G#", "A#", "C-1", "A4",
    "0123456789", "+-.,%:", "−", "sung ", "  out ", "pulled to", "now",
    "A high voice: 110 to 1300 Hz", "Most voices: 75 to 900 Hz", "A low voice: 55 to 600 Hz",
    "What comes in, untouched: to hear before and after", "Settings (Ctrl+,)",
    "Presets: how it tunes (never the key or the scale)",
    "The notes the voice is pulled to: every semitone, or a key",
    "The notes the voice is pulled to. Click a key to take it out or put it back",
    "Sing a verse: the key is set once it is clear (15 to 40 seconds of singing)",
    "how much held notes keep of their own movement", "how far the voice is pulled to the note",
    "only a voice already near its note is pulled; one further off is left as sung",
    "the voice's colour moved up or down (semitones), its pitch left where it is",
    "everything moved by semitones, its colour kept", ". Drag up or down; double-click for the default",
    "0 ms: every moment on the note, the effect", "10 ms: in tune at once, a touch of the voice left",
    "40 ms and Humanize 15%: in tune, still the singer",
    "120 ms and Humanize 50%: a light hand, slides and vibrato kept",
    "Speed: turn the ring. Robot snaps at once; Gentle lets the voice move. Double-click for 40 ms (Natural)",
    "The computer's speakers can feed its microphone and howl: headphones are safer",
    "QUORVEL PEXA  ·  SETTINGS", "VERSION 1.0.0", "Audio & MIDI", "Latency", "Devices", "The delay",
    "Output", "Input", "Sample rate", "Buffer", "MIDI in", "MIDI out", "Mute the input", "Channels and more",
    "Delay now", "Open…", "ON", "OFF", "None", " inputs", " Hz", " samples", "  ·  ", "No MIDI inputs",
    " (mine)", " (the MIDI out: it would loop)", "Bus ",
    "With the computer's own speakers and microphone both on, the input is muted: the speakers would feed the microphone.",
    "What the tuning adds, moving with the voice: about 3 ms on average, up to 14 ms on low notes. "
    "The buffer adds its own, in and out.",
    "The DAW is told 0: nothing is looked ahead.", "Where the tuned voice is played",
    "The microphone or the interface the voice comes in from", "The device's rate",
    "Smaller is sooner: the voice comes back with less delay, at more work for the computer",
    "A keyboard: the notes held are the notes the voice is pulled to",
    "Where the notes sung go (they go to the app's own port, \"Quorvel Pexa\", too)",
    "Nothing comes in: for when the speakers feed the microphone (headphones are safer)",
    "The device's own window: its channels, a test tone", "How far behind the voice the tuned voice is, now",
    "The device's buffer (set under Audio & MIDI)",
    // Menu fields end in the arrow, which is drawn rather than taken from a face.
    "Natural*  ▾", "A Minor  ▾", "Chromatic  ▾",
};

// Owns the FreeType library handle. Closing the library also discards the faces made from it, so a
// Face has to be destroyed before this object.
struct FreeTypeLibrary
{
    FreeTypeLibrary() { FT_Init_FreeType(&library); }
    ~FreeTypeLibrary() { FT_Done_FreeType(library); }
    FT_Library library = nullptr;
};

// One embedded face, opened from the bytes compiled into the program.
class Face
{
public:
    // FreeType reads from the given bytes for as long as the face is open and makes no copy, so
    // data must outlive this object; the BinaryData arrays last for the whole program. The name
    // pointer is kept as it is too. If the font cannot be opened, face stays null and isOpen()
    // returns false.
    Face(FT_Library library, const char* name, const char* data, int size) : faceName(name)
    {
        FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(data), size, 0, &face);
    }
    ~Face()
    {
        if (face != nullptr)
            FT_Done_Face(face);
    }
    // A copy would hold the same FreeType handle, and both destructors would then release it.
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    bool isOpen() const { return face != nullptr; }
    // Needs an open face, so check isOpen() first. The character is a Unicode code point, because
    // FreeType selects a font's Unicode character map by default when it has one.
    bool hasGlyph(juce::juce_wchar character) const
    {
        // Index 0 is the font's missing-glyph box, which FreeType returns for a character that the
        // map does not contain.
        return FT_Get_Char_Index(face, static_cast<FT_ULong>(character)) != 0;
    }
    const char* name() const { return faceName; }

private:
    const char* faceName;
    FT_Face face = nullptr;
};

struct GlyphCoverage : public ::testing::Test
{
    // Declared before faces on purpose: members are destroyed in reverse order, so the faces close
    // while the library is still open.
    FreeTypeLibrary freeType;
    // Held by pointer because a Face can be neither copied nor moved, and a growing vector has to
    // move its elements.
    std::vector<std::unique_ptr<Face>> faces;

    GlyphCoverage()
    {
        faces.push_back(std::make_unique<Face>(freeType.library, "DM Sans Regular", BinaryData::DMSansRegular_ttf,
                                               BinaryData::DMSansRegular_ttfSize));
        faces.push_back(std::make_unique<Face>(freeType.library, "DM Sans Medium", BinaryData::DMSansMedium_ttf,
                                               BinaryData::DMSansMedium_ttfSize));
        faces.push_back(std::make_unique<Face>(freeType.library, "DM Sans SemiBold", BinaryData::DMSansSemiBold_ttf,
                                               BinaryData::DMSansSemiBold_ttfSize));
        faces.push_back(std::make_unique<Face>(freeType.library, "Geist Mono Regular",
                                               BinaryData::GeistMonoRegular_ttf, BinaryData::GeistMonoRegular_ttfSize));
    }
    ~GlyphCoverage() override = default;
};

TEST_F(GlyphCoverage, EveryEditorTextHasEachGlyphInEveryEmbeddedFace)
{
    for (const auto& face : faces)
    {
        // Stops the test here when a font did not open, since hasGlyph() would otherwise hand
        // FreeType a null face.
        ASSERT_TRUE(face->isOpen()) << face->name();
        for (const auto* text : editorTexts)
        {
            // Only an arrow at the very end is taken off. "Natural*  ▾" becomes "Natural*  ",
            // whose letters, star and spaces are still looked up; an arrow anywhere else in a text
            // would be looked up and reported.
            auto characters = utf8(text);
            if (characters.getLastCharacter() == menuArrowCharacter)
                characters = characters.dropLastCharacters(1);  // drawn as a triangle
            // Iterating a juce::String gives whole code points rather than bytes, so "…" is one
            // lookup of U+2026 and not three.
            for (const auto character : characters)
                EXPECT_TRUE(face->hasGlyph(character))
                    << face->name() << " has no glyph U+" << juce::String::toHexString(static_cast<int>(character))
                    << " of \"" << text << "\"";
        }
    }
}

// These two have no glyph in any face: the menu arrow is drawn (drawTextWithMenuArrow) and the
// settings shortcut is written with this platform's "Ctrl+" rather than the command sign.
TEST_F(GlyphCoverage, MenuArrowAndCommandSignAreNotInTheFaces)
{
    // Fails if a replaced font file brings one of these glyphs along, which would make the reason
    // for treating the two characters specially out of date.
    for (const auto& face : faces)
    {
        EXPECT_FALSE(face->hasGlyph(menuArrowCharacter)) << face->name();
        EXPECT_FALSE(face->hasGlyph(0x2318)) << face->name();
    }
}
} // namespace
