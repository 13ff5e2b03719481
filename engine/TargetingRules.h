#pragma once

#include "EngineConfig.h"

// The stateless rules of note targeting: each maps this hop's measurements to one number. The
// engine's targeting step (NoteTargeting.cpp) strings them together and keeps the state.

struct RetuneTimePoint
{
    double speedMs;
    double retuneMs;
};

// Retune time against the speed setting, increasing in speed; beyond the last point the retune
// time grows by retuneSlopeBeyondTable ms per ms of speed.
inline constexpr RetuneTimePoint retuneTimeTable[12] = {
    { 0, 0 },      { 5, 4.4 },    { 10, 10 },    { 20, 20 },    { 35, 35.8 },  { 50, 44.5 },
    { 75, 60.7 },  { 100, 72.6 }, { 150, 106 },  { 200, 129 },  { 300, 189 },  { 400, 267 },
};
inline constexpr double retuneSlopeBeyondTable = 0.78;

// Retune time in ms for a speed in ms, read off retuneTimeTable by linear interpolation; 0 for a
// speed of 0 or less.
double retuneTimeMs(double speedMs);

// Extra retune time in ms for a note held noteSeconds: none up to 0.12 s, rising to 400 x humanize
// at 0.37 s and staying there.
double humanizeMs(double noteSeconds, double humanize);

// The allowed note nearest to pitch (MIDI cents) among the 15 notes around it, the lower one on a
// tie; -1 when none of them is allowed (an empty mask, or a pitch near note 0).
int nearestAllowedNote(double pitch, unsigned noteMask);

bool isNoteAllowed(int note, unsigned noteMask);

// Folds a pitch difference of more than 600 cents by whole octaves, so an octave error of the
// detector counts as the small step it nearly is.
double foldOctaves(double cents);

// The unsmoothed glide weight for a pitch slope in cents per ms: 0 below the glide threshold (which
// rises toward speed 0), 1 from a glideRamp above it; always 0 with gliding off.
double glideWeightFor(double slope, const EngineConfig& config);

// Stability for a pitch slope in cents per ms: 1 while still, falling to 0 at 1.5 cents/ms above
// stabilitySlope; it scales the switch hysteresis. Always 1 with gliding off.
double stabilityFor(double slope, const EngineConfig& config);

// Share of the correction given to a voice error cents from its target: 1 within the leeway band,
// falling to 0 over the next half band (at least 5 cents). Leeway 0 gives a 600-cent band, 1 a
// 5-cent one.
double leewayWeight(double error, double leeway);

// Least-squares slope, in cents per hop, of the newest count entries of a 32-entry pitch ring
// (newest at index newest, older ones below it, wrapping) against hop time. Entries more than 600
// cents from pitch are folded by octaves toward it when octaveWrap is set.
double historySlope(const double (&history)[32], int newest, int count, double pitch, bool octaveWrap);
