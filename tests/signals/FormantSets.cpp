#include "FormantSets.h"

#include <utility>

namespace testsignals
{
const double maleBandwidths[5] = { 80.0, 90.0, 120.0, 200.0, 250.0 };
const double femaleBandwidths[5] = { 90.0, 100.0, 130.0, 220.0, 280.0 };

namespace
{
// The tables give F1..F3; F4 and F5 lie about where they do in most adult voices.
constexpr double maleUpper[2] = { 3500.0, 4500.0 };
constexpr double femaleUpper[2] = { 3800.0, 4600.0 };

struct Three
{
    double f1, f2, f3;
};

std::vector<Formant> fiveFormants(Three f, bool female)
{
    const double* bandwidths = female ? femaleBandwidths : maleBandwidths;
    const double* upper = female ? femaleUpper : maleUpper;
    return { { f.f1, bandwidths[0] }, { f.f2, bandwidths[1] }, { f.f3, bandwidths[2] },
             { upper[0], bandwidths[3] }, { upper[1], bandwidths[4] } };
}

// Vowels in the order of Vowel: a, e, i, o, u.
FormantSet tableSet(std::string name, std::string description, const Three (&vowels)[5], bool female)
{
    FormantSet set { std::move(name), std::move(description), {} };
    for (int v = 0; v < 5; ++v)
        set.vowels[v] = fiveFormants(vowels[v], female);
    return set;
}

FormantSet builtInSet(std::string name, std::string description, Formants formants)
{
    FormantSet set { std::move(name), std::move(description), {} };
    for (int v = 0; v < 5; ++v)
        set.vowels[v] = builtInTract((Vowel) v, formants);
    return set;
}

std::vector<FormantSet> makeSets()
{
    // Peterson and Barney (1952), averages of 33 men and 28 women; their /ɛ/ and /ɔ/ stand for /e/ and /o/.
    const Three pbMale[5] = { { 730, 1090, 2440 }, { 530, 1840, 2480 }, { 270, 2290, 3010 },
                              { 570, 840, 2410 }, { 300, 870, 2240 } };
    const Three pbFemale[5] = { { 850, 1220, 2810 }, { 610, 2330, 2990 }, { 310, 2790, 3310 },
                                { 590, 920, 2710 }, { 370, 950, 2670 } };
    // Hillenbrand, Getty, Clark and Wheeler (1995), averages of 45 men and 48 women; /ɑ/, /e/, /i/, /o/, /u/.
    const Three hilMale[5] = { { 768, 1333, 2522 }, { 476, 2089, 2691 }, { 342, 2322, 3000 },
                               { 497, 910, 2459 }, { 378, 997, 2343 } };
    const Three hilFemale[5] = { { 936, 1551, 2815 }, { 536, 2530, 3047 }, { 437, 2761, 3372 },
                                 { 555, 1035, 2828 }, { 459, 1105, 2735 } };

    std::vector<FormantSet> sets;
    sets.push_back(builtInSet("male", "the generator's male set, four formants", Formants::male));
    sets.push_back(builtInSet("female", "the generator's female set, four formants", Formants::female));
    sets.push_back(tableSet("pb-male", "Peterson & Barney men, five formants", pbMale, false));
    sets.push_back(tableSet("pb-female", "Peterson & Barney women, five formants", pbFemale, true));
    sets.push_back(tableSet("hil-male", "Hillenbrand et al. men, five formants", hilMale, false));
    sets.push_back(tableSet("hil-female", "Hillenbrand et al. women, five formants", hilFemale, true));

    // A woman's /a/ whose F2 (1220 Hz) lies near the second harmonic of a sharp D5, a woman's /e/ and
    // a man's /i/ whose low F1 sits under the fundamental of a low voice.
    FormantSet reported { "reported", "voices reported as misread: a woman's /a/ and /e/, a man's /i/", {} };
    reported.vowels[(int) Vowel::a] = fiveFormants(pbFemale[0], true);
    reported.vowels[(int) Vowel::e] = fiveFormants({ 560, 2320, 2950 }, true);
    reported.vowels[(int) Vowel::i] = fiveFormants(pbMale[2], false);
    sets.push_back(std::move(reported));
    return sets;
}
} // namespace

const std::vector<FormantSet>& formantSets()
{
    static const std::vector<FormantSet> sets = makeSets();
    return sets;
}

const FormantSet* findFormantSet(const std::string& name)
{
    for (const auto& set : formantSets())
        if (set.name == name)
            return &set;
    return nullptr;
}
} // namespace testsignals
