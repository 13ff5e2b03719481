#include "EngineConfig.h"
#include "ScaleMask.h"
#include "TargetingRules.h"

#include <gtest/gtest.h>

#include <cmath>

// ---- Scale masks --------------------------------------------------------------------------------

TEST(ScaleMask, KeysAndScalesGiveTheirMasks)
{
    struct Case
    {
        int key, scale, mask;
    };
    const Case cases[] = {
        { 0, 0, 0x0FFF }, // chromatic
        { 0, 1, 0x0AB5 }, // C major
        { 9, 2, 0x0AB5 }, // A minor
        { 2, 1, 0x0AD6 }, // D major
        { 0, 2, 0x05AD }, // C minor
        { 7, 0, 0x0FFF }, // chromatic ignores the key
        { 5, 7, scaleMask(5, 2) }, // any other scale value is minor
    };
    for (const auto& c : cases)
        EXPECT_EQ(scaleMask(c.key, c.scale), c.mask) << "key " << c.key << " scale " << c.scale;
}

TEST(ScaleMask, EveryMinorKeySharesTheNotesOfItsRelativeMajor)
{
    for (int key = 0; key < 12; ++key)
        EXPECT_EQ(scaleMask((key + 9) % 12, 2), scaleMask(key, 1)) << "key " << key;
}

// ---- Retune time and humanize -------------------------------------------------------------------

TEST(RetuneTime, SpeedMapsThroughTheTableAndBeyond)
{
    struct Case
    {
        double speedMs, retuneMs;
    };
    const Case cases[] = { { -5, 0 },    { 0, 0 },        { 2.5, 2.2 },  { 5, 4.4 },   { 10, 10 },  { 40, 38.7 },
                           { 120, 85.96 }, { 400, 267 }, { 500, 345 } };
    for (const auto& c : cases)
        EXPECT_NEAR(retuneTimeMs(c.speedMs), c.retuneMs, 1e-9) << "speed " << c.speedMs;
}

TEST(RetuneTime, HumanizeLoosensHeldNotesBetween120And370Ms)
{
    struct Case
    {
        double noteSeconds, humanize, extraMs;
    };
    const Case cases[] = { { 0.0, 1, 0 },    { 0.12, 1, 0 },   { 0.245, 1, 200 }, { 0.37, 1, 400 },
                           { 3.0, 1, 400 },  { 0.37, 0.5, 200 }, { 3.0, 0, 0 } };
    for (const auto& c : cases)
        EXPECT_NEAR(humanizeMs(c.noteSeconds, c.humanize), c.extraMs, 1e-9) << c.noteSeconds << " s, " << c.humanize;
}

// ---- Candidate notes ----------------------------------------------------------------------------

TEST(CandidateNotes, NearestAllowedNoteWithTiesToTheLowerOne)
{
    constexpr unsigned cMajor = 0x0AB5;
    struct Case
    {
        double pitch;
        unsigned mask;
        int note;
    };
    const Case cases[] = {
        { 6049, cMajor, 60 },     // 49 cents above C, D is 151 away
        { 6150, cMajor, 62 },     // C# is not allowed: D (50) beats C (150)
        { 6050, 0x0FFF, 60 },     // exactly between C and C#: the lower
        { 6050.001, 0x0FFF, 61 },
        { 6000, 1u << 6, 54 },    // F# only: 54 and 66 both 600 away, the lower
        { 6000, 1u << 0, 60 },
        { 50, 0x0FFF, 0 },        // tie between notes 0 and 1 at the bottom
        { -300, 0x0FFF, 0 },      // below note 0, note 0 is still within reach
        { 6000, 0, -1 },          // empty mask
        { 50, 1u << 11, -1 },     // only B allowed, and note 11 is 8 notes up from note 1
        { -800, 0x0FFF, -1 },     // no note 0 or above within 7 notes
    };
    for (const auto& c : cases)
        EXPECT_EQ(nearestAllowedNote(c.pitch, c.mask), c.note) << "pitch " << c.pitch << " mask " << c.mask;
}

// ---- Leeway window ------------------------------------------------------------------------------

TEST(Leeway, BandNarrowsWithLeeway)
{
    const double halfBand = 600.0 / std::sqrt(120.0); // 54.77 cents at leeway 0.5
    struct Case
    {
        double leeway, error, weight;
    };
    const Case cases[] = {
        { 0.5, 50, 1 },   { 0.5, -50, 1 }, { 0.5, halfBand, 1 }, { 0.5, halfBand * 1.25, 0.5 },
        { 0.5, -halfBand * 1.25, 0.5 },    { 0.5, halfBand * 1.5, 0 }, { 0.5, 82.2, 0 },
        { 1, 5, 1 },      { 1, 7.5, 0.5 }, { 1, 10, 0 },          { 1, -12, 0 },
        { 0, 600, 1 },    { 0, 750, 0.5 }, { 0, 900, 0 },
        { -1, 600, 1 },   { 2, 7.5, 0.5 }, // leeway is clamped to 0..1
    };
    for (const auto& c : cases)
        EXPECT_NEAR(leewayWeight(c.error, c.leeway), c.weight, 1e-9) << "leeway " << c.leeway << " error " << c.error;
}

// ---- Glide and stability ------------------------------------------------------------------------

TEST(GlideAndStability, GlideThresholdFallsFromSpeedZeroTo20Ms)
{
    struct Case
    {
        double speedMs, slope, weight;
    };
    const Case cases[] = {
        { 0, 3.5, 0 },  { 0, 5.75, 0.5 }, { 0, 8, 1 }, { 0, 20, 1 },
        { 10, 4.75, 0.5 },                 // threshold halfway, 2.5 cents/ms
        { 20, 1.5, 0 }, { 20, 3.75, 0.5 }, { 200, 3.75, 0.5 },
    };
    for (const auto& c : cases)
    {
        EngineConfig config;
        config.speedMs = c.speedMs;
        EXPECT_NEAR(glideWeightFor(c.slope, config), c.weight, 1e-12) << "speed " << c.speedMs << " slope " << c.slope;
        config.glideEnabled = false;
        EXPECT_EQ(glideWeightFor(c.slope, config), 0.0);
    }
}

TEST(GlideAndStability, StabilityDropsTheHysteresisAsThePitchMoves)
{
    struct Case
    {
        double slope, stability;
    };
    const Case cases[] = { { 0, 1 }, { 1, 1 }, { 1.75, 0.5 }, { 2.5, 0 }, { 10, 0 } };
    for (const auto& c : cases)
    {
        EngineConfig config;
        EXPECT_NEAR(stabilityFor(c.slope, config), c.stability, 1e-12) << "slope " << c.slope;
        config.glideEnabled = false;
        EXPECT_EQ(stabilityFor(c.slope, config), 1.0);
    }
}

// ---- Octave folding and the prediction fit ------------------------------------------------------

TEST(OctaveWrap, DifferencesBeyond600CentsFoldByOctaves)
{
    struct Case
    {
        double cents, folded;
    };
    const Case cases[] = { { 1190, -10 }, { -1190, 10 }, { 600, 600 }, { -600, -600 }, { 900, -300 },
                           { 2410, 10 },  { 10, 10 } };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(foldOctaves(c.cents), c.folded) << c.cents;
}

TEST(OctaveWrap, PredictionFitFoldsOctaveErrorsInTheHistory)
{
    // A steady voice at 6000 whose oldest stored pitch of the fit was read 1190 cents low; the ring
    // wraps below index 0.
    const int newest = 3;
    double history[32] = {};
    for (int j = 0; j < 11; ++j)
        history[(newest - j) & 31] = 6000.0;
    history[(newest - 10) & 31] = 6000.0 - 1190.0;

    // Folded, it counts as 10 cents above: the line through the points falls by 10 / 22 cents a hop.
    EXPECT_NEAR(historySlope(history, newest, 11, 6000.0, true), -10.0 / 22.0, 1e-9);
    // Unfolded, the octave error dominates the fit.
    EXPECT_NEAR(historySlope(history, newest, 11, 6000.0, false), 1190.0 / 22.0, 1e-9);
}

TEST(OctaveWrap, PredictionFitIsTheLeastSquaresSlope)
{
    double history[32] = {};
    // 4 cents per hop over 3 points, exact line.
    history[0] = 5992.0;
    history[1] = 5996.0;
    history[2] = 6000.0;
    EXPECT_NEAR(historySlope(history, 2, 3, 6000.0, true), 4.0, 1e-9);
    // A flat history has no slope.
    double flat[32];
    for (double& h : flat)
        h = 5700.0;
    EXPECT_NEAR(historySlope(flat, 17, 32, 5700.0, true), 0.0, 1e-9);
}
