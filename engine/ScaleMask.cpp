/*
 * Builds a key's note mask by setting one bit per scale step, wrapped into a single octave.
 */
#include "ScaleMask.h"

int scaleMask(int key, int scale)
{
    if (scale == 0)
        return 0x0FFF;

    const int* steps = scale == 1 ? majorScaleSteps : minorScaleSteps;
    int mask = 0;
    for (int i = 0; i < 7; ++i)
    {
        const int pitchClass = ((key + steps[i]) % 12 + 12) % 12;
        mask |= 1 << pitchClass;
    }
    return mask;
}
