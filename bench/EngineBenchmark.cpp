#include "PitchEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
// Runs PitchEngine::process over a looping test signal and reports the real-time factor: seconds
// of audio processed per second of CPU time.
void processBlocks(benchmark::State& state)
{
    const double sampleRate = (double) state.range(0);
    const int numChannels = (int) state.range(1);
    const int blockSize = (int) state.range(2);

    PitchEngine engine;
    engine.prepare(sampleRate, numChannels);

    const int length = (int) sampleRate * 2;
    std::vector<float> source((size_t) length);
    for (int i = 0; i < length; ++i)
    {
        const double phase = 6.283185307179586 * 220.0 * i / sampleRate;
        source[(size_t) i] = (float) (0.3 * std::sin(phase) + 0.15 * std::sin(2 * phase) + 0.08 * std::sin(3 * phase));
    }

    std::vector<std::vector<float>> block((size_t) numChannels, std::vector<float>((size_t) blockSize));
    std::vector<float*> channels;
    for (auto& c : block)
        channels.push_back(c.data());

    int position = 0;
    for (auto _ : state)
    {
        for (auto& c : block)
            for (int i = 0; i < blockSize; ++i)
                c[(size_t) i] = source[(size_t) ((position + i) % length)];
        position = (position + blockSize) % length;
        engine.process(channels.data(), numChannels, blockSize);
        benchmark::ClobberMemory();
    }

    const double audioSeconds = (double) state.iterations() * blockSize / sampleRate;
    state.counters["realtime_factor"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK(processBlocks)
    ->ArgNames({ "rate", "channels", "block" })
    ->ArgsProduct({ { 44100, 48000 }, { 1, 2 }, { 64, 512 } })
    ->Unit(benchmark::kMicrosecond);
