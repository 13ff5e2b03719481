#include "CpuModel.h"
#include "FormantSets.h"
#include "PitchEngine.h"
#include "RealFft1024.h"
#include "VectorKernels.h"
#include "VoiceSignal.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
// Printed with the results: a real-time factor means little without the processor it was
// measured on.
const bool cpuModelInContext = (benchmark::AddCustomContext("cpu_model", benchsupport::cpuModel()), true);

// A sung vowel with vibrato, transposed up a semitone, so that the detector, the targeting, the
// shifter's splices and the formant designs all run as they do on a real voice.
std::vector<float> sungVowel(double sampleRate)
{
    testsignals::VoiceSettings settings;
    settings.sampleRate = sampleRate;
    settings.seconds = 4.0;
    settings.f0 = testsignals::vibrato(207.0, 5.5, 40.0);
    settings.vowel = testsignals::Vowel::a;
    settings.level = 0.5;
    settings.breathiness = 0.05;
    return testsignals::voice(settings);
}

// Runs PitchEngine::process over the looping voice and reports the real-time factor: seconds of
// audio processed per second of CPU time.
void processVoice(benchmark::State& state)
{
    const double sampleRate = (double) state.range(0);
    const int numChannels = (int) state.range(1);
    const int blockSize = (int) state.range(2);

    PitchEngine engine;
    engine.config.transposeCents = 100.0;
    engine.prepare(sampleRate, numChannels);

    const auto source = sungVowel(sampleRate);
    const auto length = source.size();

    std::vector<std::vector<float>> block((size_t) numChannels, std::vector<float>((size_t) blockSize));
    std::vector<float*> channels;
    for (auto& c : block)
        channels.push_back(c.data());

    size_t position = 0;
    for (auto _ : state)
    {
        for (auto& c : block)
            for (size_t i = 0; i < (size_t) blockSize; ++i)
                c[i] = source[(position + i) % length];
        position = (position + (size_t) blockSize) % length;
        engine.process(channels.data(), numChannels, blockSize);
        benchmark::ClobberMemory();
    }

    const double audioSeconds = (double) state.iterations() * blockSize / sampleRate;
    state.counters["realtime_factor"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK(processVoice)
    ->ArgNames({ "rate", "channels", "block" })
    ->ArgsProduct({ { 44100, 48000 }, { 1, 2 }, { 64, 512 } })
    ->Unit(benchmark::kMicrosecond);

namespace
{
// Runs the engine over the looping mono source in blocks of 512 and reports the CPU time that a
// second of audio takes (10 ms: 1% of a core).
void timeMonoBlocks(benchmark::State& state, PitchEngine& engine, const std::vector<float>& source)
{
    constexpr int blockSize = 512;
    std::vector<float> block((size_t) blockSize);
    float* channels[] = { block.data() };

    size_t position = 0;
    for (auto _ : state)
    {
        for (size_t i = 0; i < (size_t) blockSize; ++i)
            block[i] = source[(position + i) % source.size()];
        position = (position + (size_t) blockSize) % source.size();
        engine.process(channels, 1, blockSize);
        benchmark::ClobberMemory();
    }

    const double audioSeconds = (double) state.iterations() * blockSize / engine.getSampleRate();
    state.counters["cpu_per_audio_second"]
        = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The rates hosts offer beyond the common ones, up to 768 kHz, with the clean sung vowel and with
// a natural one: a female /e/ near C#4 whose second harmonic sits on its first formant, with
// vibrato, jitter, shimmer and breath noise, in the Low voice range, so that the doubled-lag check
// runs on many hops. Reports the CPU time that a second of audio takes (mono, blocks of 512):
// per second of audio, the analysis should cost about the same at every rate, the signal path
// grows with the rate.
std::vector<float> naturalVowelAtRate(double sampleRate)
{
    testsignals::VoiceSettings settings;
    settings.sampleRate = sampleRate;
    settings.seconds = 4.0;
    settings.f0 = testsignals::vibrato(277.0, 6.0, 50.0);
    settings.vowel = testsignals::Vowel::e;
    settings.tract = { { 560.0, 80.0 }, { 2320.0, 110.0 }, { 2950.0, 180.0 }, { 4200.0, 250.0 } };
    settings.level = 0.5;
    settings.jitter = 0.004;
    settings.shimmer = 0.04;
    settings.aspirationDb = -30.0;
    return testsignals::voice(settings);
}

void processVoiceAtRate(benchmark::State& state)
{
    const double sampleRate = (double) state.range(0);
    const bool natural = state.range(1) != 0;

    PitchEngine engine;
    engine.config.transposeCents = 100.0;
    if (natural)
    {
        engine.config.minFrequencyHz = 55.0;
        engine.config.maxFrequencyHz = 600.0;
    }
    engine.prepare(sampleRate, 1);

    const auto source = natural ? naturalVowelAtRate(sampleRate) : sungVowel(sampleRate);
    timeMonoBlocks(state, engine, source);
}
} // namespace

BENCHMARK(processVoiceAtRate)
    ->ArgNames({ "rate", "natural" })
    ->ArgsProduct({ { 48000, 192000, 768000 }, { 0, 1 } })
    ->Unit(benchmark::kMicrosecond);

namespace
{
// The formant design's transforms and inner loops on their own.
void realTransforms(benchmark::State& state)
{
    RealFft1024 fft;
    fft.prepare();
    std::vector<double> signal(1024), re(513), im(513);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = std::sin(0.01 * (double) (i * i));
    for (auto _ : state)
    {
        fft.forward(signal.data(), re.data(), im.data());
        fft.inverse(re.data(), im.data(), signal.data());
        benchmark::DoNotOptimize(signal.data());
    }
}

void spectrumExponential(benchmark::State& state)
{
    std::vector<double> re(513), im(513);
    for (size_t i = 0; i < re.size(); ++i)
    {
        re[i] = std::sin(0.1 * (double) i);
        im[i] = 3.0 * std::cos(0.05 * (double) i);
    }
    for (auto _ : state)
    {
        auto r = re, m = im;
        vectorkernels::expPolarArray(r.data(), m.data(), 513);
        vectorkernels::negativeLogMagnitude(r.data(), m.data(), re.data() , 513);
        benchmark::DoNotOptimize(r.data());
    }
}

// A fixed amount of plain scalar work, a direct 256-point complex transform, as a yardstick measured
// in the same run: the engine's time per second of audio over this one's time carries from one
// machine to another far better than either on its own.
void referenceTransform(benchmark::State& state)
{
    constexpr int n = 256;
    std::vector<std::complex<double>> roots(n), x(n), y(n);
    for (int k = 0; k < n; ++k)
    {
        roots[(size_t) k] = std::polar(1.0, -6.283185307179586 * k / n);
        x[(size_t) k] = { std::sin(0.1 * k), std::cos(0.07 * k) };
    }
    for (auto _ : state)
    {
        for (int k = 0; k < n; ++k)
        {
            std::complex<double> sum = 0.0;
            for (int m = 0; m < n; ++m)
                sum += x[(size_t) m] * roots[(size_t) ((k * m) % n)];
            y[(size_t) k] = sum;
        }
        benchmark::DoNotOptimize(y.data());
    }
}
} // namespace

BENCHMARK(realTransforms);
BENCHMARK(spectrumExponential);
BENCHMARK(referenceTransform)->Unit(benchmark::kMicrosecond);

namespace
{
// The voices users reported as costly, in the Low voice range: a female /a/ at 220 Hz, a female /e/
// near C#4 whose second harmonic sits on its first formant, and a male /i/ at D3 whose first
// formant lies under its second harmonic; steady or with a 6 Hz vibrato of 50 cents, clean or
// natural (jitter 0.4 %, shimmer 4 %, breath 30 dB down). A natural case beside its clean one
// at the same rate shows what the irregularities cost the detector. Read on a shared machine as the
// fastest of a few runs on one core, e.g.
//   taskset -c 9 pexa_engine_bench --benchmark_filter='processReportedVoice|processVoice/rate:48000/channels:1/block:512'
//       --benchmark_repetitions=5
std::vector<float> reportedVowel(double sampleRate, testsignals::Vowel vowel, bool vibrato, bool natural)
{
    const double pitchHz = vowel == testsignals::Vowel::a ? 220.0 : vowel == testsignals::Vowel::e ? 277.0 : 147.0;
    testsignals::VoiceSettings settings;
    settings.sampleRate = sampleRate;
    settings.seconds = 4.0;
    settings.f0 = vibrato ? testsignals::vibrato(pitchHz, 6.0, 50.0) : testsignals::steadyPitch(pitchHz);
    settings.vowel = vowel;
    settings.tract = testsignals::findFormantSet("reported")->tract(vowel);
    settings.level = 0.5;
    if (natural)
    {
        settings.jitter = 0.004;
        settings.shimmer = 0.04;
        settings.aspirationDb = -30.0;
    }
    return testsignals::voice(settings);
}

void processReportedVoice(benchmark::State& state)
{
    const double sampleRate = (double) state.range(0);
    const auto vowel = (testsignals::Vowel) state.range(1);
    PitchEngine engine;
    engine.config.transposeCents = 100.0;
    engine.config.minFrequencyHz = 55.0;
    engine.config.maxFrequencyHz = 600.0;
    engine.prepare(sampleRate, 1);

    const auto source = reportedVowel(sampleRate, vowel, state.range(2) != 0, state.range(3) != 0);
    timeMonoBlocks(state, engine, source);
}
} // namespace

// vowel: 0 /a/, 1 /e/, 2 /i/.
BENCHMARK(processReportedVoice)
    ->ArgNames({ "rate", "vowel", "vibrato", "natural" })
    ->ArgsProduct({ { 44100, 48000 }, { 0, 1, 2 }, { 0, 1 }, { 0, 1 } })
    ->Unit(benchmark::kMicrosecond);
