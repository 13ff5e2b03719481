#pragma once

#include "VoiceSignal.h"

#include <string>
#include <vector>

// Vocal tracts from published vowel tables, for voices that sound like different singers: each set
// gives the five vowels' formants from F1 upward with bandwidths, to put into
// VoiceSettings::tract. The tests and the measuring tools draw on the same sets.
namespace testsignals
{
struct FormantSet
{
    std::string name;           // short name, as the tools' options take it
    std::string description;    // whose voices and where the figures come from
    // Indexed by Vowel; an empty tract means the set has no such vowel.
    std::vector<Formant> vowels[5];

    bool has(Vowel vowel) const { return ! vowels[(int) vowel].empty(); }
    const std::vector<Formant>& tract(Vowel vowel) const { return vowels[(int) vowel]; }
};

// Every set, in a fixed order:
//   male, female       the generator's own four-formant sets (what Formants::male and ::female give)
//   pb-male, pb-female Peterson and Barney's averages for men and women, five formants
//   hil-male, hil-female Hillenbrand and colleagues' averages for men and women, five formants
//   reported           three voices users reported as misread: a woman's /a/ with F2 near the
//                      second harmonic of a D5, a woman's /e/ and a man's /i/
const std::vector<FormantSet>& formantSets();

// The set of that name, or nullptr.
const FormantSet* findFormantSet(const std::string& name);

// Typical bandwidths of F1..F5 in Hz, by sex (women's formants are a little wider).
extern const double maleBandwidths[5];
extern const double femaleBandwidths[5];
} // namespace testsignals
