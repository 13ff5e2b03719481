#include "NoteNaming.h"
#include "PexaEditor.h"
#include "PitchRoll.h"
#include "SungMelody.h"
#include "TuneRing.h"

#include <benchmark/benchmark.h>

namespace
{
// One full paint of the component into a software-rendered image, as a repaint would do.
void paintOnce(juce::Component& component, juce::Image& image)
{
    juce::Graphics g(image);
    component.paintEntireComponent(g, false);
}

juce::Image softwareImage(int width, int height)
{
    return juce::Image(juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
}

// The pitch roll at the editor's size, 497 frames of a sung melody behind the now line; with
// argument 0 before the first tick (no trace), which shows what the two traces cost.
void paintPitchRoll(benchmark::State& state)
{
    PexaProcessor processor;
    sungmelody::sing(processor);
    const auto view = sungmelody::settledView(processor);

    PitchRoll roll(processor);
    roll.setSize(640, 594);
    roll.readPosition = state.range(0) != 0 ? view.readPosition : -1.0;
    roll.viewCentre = view.viewCentre;
    roll.targetNote = view.targetNote;
    roll.presence = 1.0f;

    auto image = softwareImage(640, 594);
    for (auto _ : state)
    {
        paintOnce(roll, image);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(paintPitchRoll)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// One tick of the pitch roll as the open window paints it: the read position moves on by a
// tick's frames (the 512 frames of the ring, a sung melody or with argument 0 silence, then read
// round and round), and only the area the roll reports changed is painted.
void paintPitchRollTick(benchmark::State& state)
{
    PexaProcessor processor;
    sungmelody::sing(processor);
    const auto view = sungmelody::settledView(processor);
    if (state.range(0) == 0)
        for (auto& frame : processor.pitchFrames)
            frame.store({});

    PitchRoll roll(processor);
    roll.setSize(640, 594);
    roll.readPosition = view.readPosition;
    roll.viewCentre = view.viewCentre;
    roll.targetNote = view.targetNote;
    roll.presence = 1.0f;

    auto image = softwareImage(640, 594);
    paintOnce(roll, image);
    roll.changedArea();
    const auto framesPerTick = processor.currentSampleRate.load() / processor.hopSize.load() * 0.016;
    double paintedPixels = 0.0;
    for (auto _ : state)
    {
        roll.readPosition += framesPerTick;
        const auto area = roll.changedArea();
        juce::Graphics g(image);
        g.reduceClipRegion(area);
        roll.paintEntireComponent(g, false);
        benchmark::ClobberMemory();
        for (const auto& r : area)
            paintedPixels += r.getWidth() * r.getHeight();
    }
    state.counters["pixels"] = benchmark::Counter(paintedPixels / (double) state.iterations());
}
BENCHMARK(paintPitchRollTick)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The speed ring at the editor's size, following a voice.
void paintTuneRing(benchmark::State& state)
{
    PexaProcessor processor;
    sungmelody::sing(processor);
    const auto view = sungmelody::settledView(processor);

    TuneRing ring(*processor.apvts.getParameter("speed"));
    ring.setSize(280, 252);
    ring.noteName = noteNameWithOctave(view.targetNote, processor);
    ring.voiced = true;
    ring.sungCents = view.sungDeviation;
    ring.outCents = view.outDeviation;
    ring.presence = 1.0f;

    auto image = softwareImage(280, 252);
    for (auto _ : state)
    {
        paintOnce(ring, image);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(paintTuneRing)->Unit(benchmark::kMillisecond);

// The whole editor after a sung melody, refreshed a few times so that its view follows the voice.
struct SungEditor
{
    SungEditor()
    {
        sungmelody::sing(processor);
        for (int i = 0; i < 30; ++i)
            refresh();
    }

    void refresh()
    {
        now += 1.0 / 60.0;
        editor.refreshAt(now);
    }

    PexaProcessor processor;
    PexaEditor editor { processor };
    double now = 1000.0;
};

// One refresh of the editor's timer with the whole frame ring (512 frames) written.
void editorTimerTick(benchmark::State& state)
{
    SungEditor sung;
    for (auto _ : state)
    {
        sung.refresh();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(editorTimerTick)->Unit(benchmark::kMicrosecond);

// A full paint of the editor and every child, the pitch roll tracing the melody.
void paintEditor(benchmark::State& state)
{
    SungEditor sung;
    auto image = softwareImage(PexaEditor::editorWidth, PexaEditor::editorHeight);
    for (auto _ : state)
    {
        paintOnce(sung.editor, image);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(paintEditor)->Unit(benchmark::kMillisecond);

// Collects the areas a component and its children ask to have repainted, as a window's repaint
// manager would, instead of painting them.
struct RepaintRecorder : juce::CachedComponentImage
{
    void paint(juce::Graphics&) override {}
    bool invalidateAll() override { return false; }
    bool invalidate(const juce::Rectangle<int>& area) override
    {
        areas.add(area);
        return false;
    }
    void releaseResources() override {}

    juce::RectangleList<int> areas;
};

// One tick of the open editor while a voice sings, as the window spends it: the editor's refresh
// and a paint of the areas it asked to have repainted. A tick's worth of the melody goes through
// the processor between ticks, untimed.
void editorSingingTick(benchmark::State& state)
{
    SungEditor sung;
    auto& editor = sung.editor;
    editor.setVisible(true);
    auto* recorder = new RepaintRecorder();
    editor.setCachedComponentImage(recorder);   // owned by the editor

    // Played as recorded, or with argument 1 every other pass read 1.5 times as fast (a fifth
    // higher), so that the voice leaves the view's middle band and the view recentres twice a pass.
    const auto melody = sungmelody::melody(44100.0);
    const bool recentres = state.range(0) != 0;
    constexpr int blockSize = 512;
    juce::AudioBuffer<float> block(1, blockSize);
    juce::MidiBuffer midi;
    double position = 0.0, speed = 1.0, samplesDue = 0.0;
    const auto singForATick = [&]
    {
        for (samplesDue += 44100.0 * 0.016; samplesDue >= blockSize; samplesDue -= blockSize)
        {
            for (int i = 0; i < blockSize; ++i, position += speed)
            {
                if (position >= (double) melody.size())
                {
                    position = 0.0;
                    speed = recentres && speed == 1.0 ? 1.5 : 1.0;
                }
                block.setSample(0, i, melody[(size_t) position]);
            }
            midi.clear();
            sung.processor.processBlock(block, midi);
        }
        recorder->areas.clear();
    };

    auto image = softwareImage(PexaEditor::editorWidth, PexaEditor::editorHeight);
    const auto refreshAndPaint = [&]
    {
        sung.refresh();
        juce::Graphics g(image);
        g.reduceClipRegion(recorder->areas);
        editor.paintEntireComponent(g, false);
    };

    // Five seconds first, so that the view and the smoothed values have settled into the singing.
    paintOnce(editor, image);
    for (int tick = 0; tick < 300; ++tick)
    {
        singForATick();
        refreshAndPaint();
    }

    double paintedPixels = 0.0, centreMoves = 0.0;
    for (auto _ : state)
    {
        state.PauseTiming();
        singForATick();
        const auto centreBefore = editor.pitchRoll.viewCentre;
        state.ResumeTiming();

        refreshAndPaint();
        benchmark::ClobberMemory();
        centreMoves += editor.pitchRoll.viewCentre != centreBefore ? 1 : 0;
        for (const auto& r : recorder->areas)
            paintedPixels += r.getWidth() * r.getHeight();
    }
    state.counters["pixels"] = benchmark::Counter(paintedPixels / (double) state.iterations());
    state.counters["centreMoves"] = benchmark::Counter(centreMoves / (double) state.iterations());
}
BENCHMARK(editorSingingTick)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
} // namespace

// The editor paints on the message thread: JUCE's message manager lives on this thread for the
// whole run and goes before the statics that JUCE's shutdown still uses.
int main(int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
