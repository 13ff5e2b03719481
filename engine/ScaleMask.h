#pragma once

// Semitones above the key of the two scales the note mask can be built from (minor is natural minor).
inline constexpr int majorScaleSteps[7] = { 0, 2, 4, 5, 7, 9, 11 };
inline constexpr int minorScaleSteps[7] = { 0, 2, 3, 5, 7, 8, 10 };

// The 12-bit note mask (bit n = pitch class n, C = 0) of a key 0..11 and a scale: 0 chromatic,
// 1 major, anything else minor. Pure; safe on any thread.
int scaleMask(int key, int scale);
