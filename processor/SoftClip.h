#pragma once

#include <cmath>

// Leaves |x| up to the knee alone and bends everything above it smoothly toward full scale, which
// it never exceeds. Single precision throughout.
inline float softClip(float x)
{
    constexpr float knee = 0.891f;
    constexpr float width = 0.109f;
    const float magnitude = std::abs(x);
    if (magnitude <= knee)
        return x;
    return std::copysign(knee + width * std::tanh((magnitude - knee) / width), x);
}
