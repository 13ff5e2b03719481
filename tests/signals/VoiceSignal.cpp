/*
 * Synthesises test voices and sines from plain settings. A pitch contour, a function from seconds
 * to Hz, drives a glottal pulse whose slope goes through a chain of formant resonators; voice()
 * then applies the envelope, mixes in aspiration noise if asked and scales the result to a set
 * peak. The noise comes from seeded generators, so equal settings give equal samples. The contour
 * builders return closures that own their data and can outlive the call that made them.
 */
#include "VoiceSignal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

namespace testsignals
{
namespace
{
constexpr double pi = 3.141592653589793;

// Adult formant frequencies and bandwidths, F1..F4: men's, and women's (higher, a little wider).
const Formant* formantsOf(Vowel vowel, Formants set)
{
    // Rows are picked by the numeric value of Vowel, so their order has to match the enum in both
    // tables.
    static const Formant male[5][4] = {
        { { 730, 90 }, { 1090, 110 }, { 2440, 160 }, { 3400, 200 } },   // a
        { { 530, 70 }, { 1840, 100 }, { 2480, 160 }, { 3500, 200 } },   // e
        { { 270, 60 }, { 2290, 100 }, { 3010, 150 }, { 3700, 200 } },   // i
        { { 570, 80 }, { 840, 100 }, { 2410, 160 }, { 3400, 200 } },    // o
        { { 300, 60 }, { 870, 90 }, { 2240, 150 }, { 3300, 200 } },     // u
    };
    static const Formant female[5][4] = {
        { { 850, 100 }, { 1220, 120 }, { 2810, 180 }, { 4000, 250 } },  // a
        { { 610, 80 }, { 2330, 110 }, { 2990, 180 }, { 4200, 250 } },   // e
        { { 310, 70 }, { 2790, 110 }, { 3310, 170 }, { 4300, 250 } },   // i
        { { 590, 90 }, { 920, 110 }, { 2710, 180 }, { 4000, 250 } },    // o
        { { 370, 70 }, { 950, 100 }, { 2670, 170 }, { 4000, 250 } },    // u
    };
    const auto row = (size_t) vowel;
    return set == Formants::female ? female[row] : male[row];
}

// Two-pole resonator with unity gain at DC.
class Resonator
{
public:
    Resonator(Formant f, double sampleRate)
    {
        // The pole radius follows from the bandwidth: 90 Hz at 44100 Hz gives about 0.9936. A
        // wider formant has a smaller radius and rings for a shorter time; a positive bandwidth
        // keeps it below 1 and the filter stable.
        const double r = std::exp(-pi * f.bandwidthHz / sampleRate);
        const double c = 2.0 * r * std::cos(2.0 * pi * f.hz / sampleRate);
        a1 = c;
        a2 = -r * r;
        // For a constant input the output settles where y * (1 - c + r * r) = gain * x, so this
        // gain makes the two equal. Chaining more resonators therefore leaves the level at DC
        // alone.
        gain = 1.0 - c + r * r;
    }

    double process(double x)
    {
        const double y = gain * x + a1 * y1 + a2 * y2;
        // The older value must be shifted first, or y1 would be lost.
        y2 = y1;
        y1 = y;
        return y;
    }

private:
    double a1 = 0.0, a2 = 0.0, gain = 1.0, y1 = 0.0, y2 = 0.0;
};

// Rosenberg glottal flow over one period, phase in [0, 1): a raised-cosine rise over two thirds
// of the open phase, a quarter-cosine fall over the rest, closed afterwards.
double glottalFlow(double phase, double openQuotient)
{
    // With an open quotient of 0.6 the flow rises until phase 0.4, where it peaks at 1, and falls
    // to 0 at 0.6. Both pieces meet at the same value, so the flow has no jumps. A quotient of 0
    // skips both branches and their divisions.
    const double rise = openQuotient * 2.0 / 3.0;
    const double fall = openQuotient - rise;
    if (phase < rise)
        return 0.5 * (1.0 - std::cos(pi * phase / rise));
    if (phase < openQuotient)
        return std::cos(0.5 * pi * (phase - rise) / fall);
    return 0.0;
}

// Small deterministic noise source (uniform in -1..1).
class Noise
{
public:
    explicit Noise(unsigned seed) : state(seed * 2654435761u + 12345u) {}

    double next()
    {
        // Unsigned arithmetic wraps by definition, which this recurrence relies on.
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The top 53 bits fit a double exactly, so the result covers -1 up to but not including 1.
        return (double) (state >> 11) * (2.0 / 9007199254740992.0) - 1.0;
    }

    // Standard normal, by the Box-Muller transform.
    double gaussian()
    {
        const double u = 0.5 * (next() + 1.0);
        const double v = 0.5 * (next() + 1.0);
        // Since u lies in [0, 1), 1 - u is never 0 and the logarithm stays finite.
        return std::sqrt(-2.0 * std::log(1.0 - u)) * std::cos(2.0 * pi * v);
    }

private:
    std::uint64_t state;
};

double envelope(double t, double seconds, double attack, double release)
{
    // Both ramps are linear and the smaller gain wins where they overlap. With 1 s in all and a
    // release of 0.1 s, t = 0.95 gives 0.5. A length of zero turns that ramp off.
    double g = 1.0;
    if (attack > 0.0 && t < attack)
        g = std::min(g, t / attack);
    if (release > 0.0 && t > seconds - release)
        g = std::min(g, std::max(0.0, (seconds - t) / release));
    return g;
}

double rmsOf(const std::vector<double>& x)
{
    double sum = 0.0;
    for (double v : x)
        sum += v * v;
    return x.empty() ? 0.0 : std::sqrt(sum / (double) x.size());
}
} // namespace

std::vector<Formant> builtInTract(Vowel vowel, Formants formants)
{
    const Formant* table = formantsOf(vowel, formants);
    return { table, table + 4 };
}

double hzFromCents(double midiCents)
{
    // Cents count from MIDI note 0 at 100 per semitone, so 6900 is A4 at 440 Hz and 8100 is 880
    // Hz.
    return 440.0 * std::pow(2.0, (midiCents - 6900.0) / 1200.0);
}

double centsFromHz(double hz)
{
    return 6900.0 + 1200.0 * std::log2(hz / 440.0);
}

PitchContour steadyPitch(double hz)
{
    return [hz](double) { return hz; };
}

PitchContour vibrato(double centreHz, double rateHz, double depthCents)
{
    // The depth is the swing to either side: 50 cents around 220 Hz moves between about 213.7 and
    // 226.4 Hz.
    return [=](double t) { return centreHz * std::pow(2.0, depthCents / 1200.0 * std::sin(2.0 * pi * rateHz * t)); };
}

PitchContour glide(double fromHz, double toHz, double startSeconds, double lengthSeconds)
{
    return [=](double t) {
        // A length of zero becomes a step at startSeconds instead of a division by zero.
        const double x = lengthSeconds > 0.0 ? std::clamp((t - startSeconds) / lengthSeconds, 0.0, 1.0)
                                             : (t < startSeconds ? 0.0 : 1.0);
        // Interpolating the ratio moves evenly in cents: halfway from 220 to 440 Hz is 311.1 Hz,
        // not 330. Both ends must be positive.
        return fromHz * std::pow(toHz / fromHz, x);
    };
}

PitchContour noteSteps(std::vector<NoteStep> notes)
{
    return [notes = std::move(notes)](double t) {
        double end = 0.0;
        for (const auto& n : notes)
        {
            end += n.seconds;
            // A boundary belongs to the next note: after a first note of 0.3 s, t = 0.3 gives the
            // second.
            if (t < end)
                return n.hz;
        }
        // The last note is held past the end. An empty list gives 0 Hz, at which the phase in
        // voice() stands still and the output is silent.
        return notes.empty() ? 0.0 : notes.back().hz;
    };
}

std::vector<float> voice(const VoiceSettings& s)
{
    const auto length = (size_t) std::max(0.0, std::round(s.seconds * s.sampleRate));
    std::vector<double> out(length, 0.0);
    // An infinite aspirationDb means no aspiration: the breath buffer stays empty and its noise
    // source is not drawn from.
    const bool aspirated = std::isfinite(s.aspirationDb);
    std::vector<double> breath(aspirated ? length : 0, 0.0);

    const std::vector<Formant> formants = s.tract.empty() ? builtInTract(s.vowel, s.formants) : s.tract;
    auto tract = [&] {
        std::vector<Resonator> cascade;
        for (const auto& f : formants)
            cascade.emplace_back(f, s.sampleRate);
        return cascade;
    };
    // Resonators carry their own history, so the voice and the breath need separate chains even
    // though the formants are the same.
    auto resonators = tract();
    auto breathResonators = tract();
    Noise noise(s.noiseSeed);
    // Sources of their own, so that turning one irregularity on leaves the others' draws alone.
    Noise periods(s.noiseSeed + 7919u);
    Noise breathNoise(s.noiseSeed + 104729u);

    double phase = 0.0;
    double previousFlow = 0.0;
    double periodScale = 1.0;       // this period's length over the contour's
    double amplitude = 1.0;         // this period's amplitude
    for (size_t n = 0; n < length; ++n)
    {
        const double t = (double) n / s.sampleRate;
        // A period scaled by 1.02 turns 200 Hz into about 196.1 Hz.
        const double f0 = s.f0(t) / periodScale;
        const double flow = amplitude * glottalFlow(phase, s.openQuotient);
        // Lip radiation differentiates the flow. The aspiration noise rides on the open phase,
        // scaled like the flow's slope (which grows with f0) so breathiness means the same at
        // every pitch.
        double excitation = flow - previousFlow;
        previousFlow = flow;
        if (s.breathiness > 0.0)
            excitation += s.breathiness * 2.0 * f0 / s.sampleRate * flow * noise.next();

        const double gain = envelope(t, s.seconds, s.attackSeconds, s.releaseSeconds);
        double y = excitation;
        for (auto& r : resonators)
            y = r.process(y);
        out[n] = y * gain;

        if (aspirated)
        {
            // Multiplying by the flow makes the breath pulse with the glottis and fall silent
            // while it is closed.
            double b = flow * breathNoise.next();
            for (auto& r : breathResonators)
                b = r.process(b);
            breath[n] = b * gain;
        }

        phase += f0 / s.sampleRate;
        // The glottis closes at the end of each period, so a new length and amplitude start
        // from zero flow and add no click.
        if (phase >= 1.0)
        {
            // The clamp keeps a rare large draw from making the period zero or negative, which
            // would break the division above.
            if (s.jitter > 0.0)
                periodScale = std::clamp(1.0 + s.jitter * periods.gaussian(), 0.5, 1.5);
            if (s.shimmer > 0.0)
                amplitude = std::max(0.0, 1.0 + s.shimmer * periods.gaussian());
        }
        // Keeping the fraction past 1 lets periods end between samples, so the mean pitch follows
        // the contour without rounding to whole samples.
        phase -= std::floor(phase);
    }

    if (aspirated)
    {
        const double breathRms = rmsOf(breath);
        // The level is relative to the voice's RMS over the whole signal, taken before the breath
        // is added: -20 dB gives a breath at a tenth of it. Silent breath gives a mix of 0.
        const double mix = breathRms > 0.0 ? std::pow(10.0, s.aspirationDb / 20.0) * rmsOf(out) / breathRms : 0.0;
        for (size_t n = 0; n < length; ++n)
            out[n] += mix * breath[n];
    }

    double peak = 0.0;
    for (double v : out)
        peak = std::max(peak, std::abs(v));
    // The peak is measured after mixing, so level bounds voice and breath together: a peak of 0.02
    // and a level of 0.5 give a scale of 25. A silent signal stays at zero.
    const double scale = peak > 0.0 ? s.level / peak : 0.0;

    std::vector<float> result(length);
    for (size_t n = 0; n < length; ++n)
        result[n] = (float) (out[n] * scale);
    return result;
}

std::vector<float> sine(double sampleRate, double seconds, double hz, double amplitude, double phase)
{
    const auto length = (size_t) std::max(0.0, std::round(seconds * sampleRate));
    std::vector<float> result(length);
    // Computing the angle from n, not by adding steps, keeps rounding errors from building up over
    // long signals. The phase is in radians.
    for (size_t n = 0; n < length; ++n)
        result[n] = (float) (amplitude * std::sin(2.0 * pi * hz * (double) n / sampleRate + phase));
    return result;
}
} // namespace testsignals
