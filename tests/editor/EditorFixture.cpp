/*
 * Drives a processor as a host would, with an editor open on it. Signals from sungNote or silence
 * go through singAndTick to the harness in blocks, and tick then moves the shared clock and
 * refreshes the editor. writeFrames skips the audio and fills the display ring directly.
 * HostRecorder logs what the host is told for as long as it lives, so it must go before the
 * processor does.
 */
#include "EditorFixture.h"

#include "VoiceSignal.h"

namespace editortest
{
EditorFixture::EditorFixture()
{
    openEditor();
}

EditorFixture::~EditorFixture()
{
    editor.reset();
}

void EditorFixture::openEditor()
{
    // The old editor goes first; the assignment alone would build the new one while the old was
    // still on the processor.
    editor.reset();
    editor = std::make_unique<PexaEditor>(processor);
}

void EditorFixture::tick(double dt)
{
    now += dt;
    editor->refreshAt(now);
}

void EditorFixture::singAndTick(const std::vector<float>& signal)
{
    // 44100 / 60 is 735 samples, fed as blocks of 512 and 223. A shorter last piece still gets its
    // tick.
    const auto piece = (size_t) (sampleRate * tickSeconds);
    for (size_t start = 0; start < signal.size(); start += piece)
    {
        const auto length = std::min(piece, signal.size() - start);
        for (size_t block = start; block < start + length; block += 512)
            harness.block(signal, block, (int) std::min<size_t>(512, start + length - block));
        tick();
    }
}

void EditorFixture::writeFrames(int count, float inputCents, float outputCents, float targetCents)
{
    for (int i = 0; i < count; ++i)
    {
        // The count is raised only after the slot is written, so a reader that sees the new count
        // finds its frame in place.
        const auto frame = processor.pitchFrameCount.load() + 1;
        processor.pitchFrames[(size_t) (frame % PexaProcessor::pitchFrameRingSize)].store(
            { inputCents, outputCents, targetCents });
        processor.pitchFrameCount.store(frame);
    }
}

juce::Image EditorFixture::snapshot()
{
    return editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
}

std::vector<float> sungNote(double cents, double seconds)
{
    testsignals::VoiceSettings settings;
    settings.sampleRate = sampleRate;
    settings.seconds = seconds;
    settings.f0 = testsignals::steadyPitch(testsignals::hzFromCents(cents));
    settings.level = 0.5;
    return testsignals::voice(settings);
}

std::vector<float> silence(double seconds)
{
    return std::vector<float>((size_t) (sampleRate * seconds), 0.0f);
}

HostRecorder::HostRecorder(PexaProcessor& p) : processor(p)
{
    processor.addListener(this);
}

HostRecorder::~HostRecorder()
{
    processor.removeListener(this);
}

juce::String HostRecorder::idOf(int index) const
{
    auto* parameter = dynamic_cast<juce::AudioProcessorParameterWithID*>(processor.getParameters()[index]);
    return parameter != nullptr ? parameter->paramID : juce::String(index);
}

void HostRecorder::audioProcessorParameterChanged(juce::AudioProcessor*, int index, float value)
{
    events.push_back("set " + idOf(index));
    lastValueSent[idOf(index)] = value;
}

void HostRecorder::audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index)
{
    events.push_back("begin " + idOf(index));
}

void HostRecorder::audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index)
{
    events.push_back("end " + idOf(index));
}

void HostRecorder::audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails& details)
{
    // One notification can add both events, program first; other kinds of change add none.
    if (details.programChanged)
        events.push_back("program");
    if (details.nonParameterStateChanged)
        events.push_back("state");
}

float valueOf(PexaProcessor& processor, const char* id)
{
    return processor.apvts.getRawParameterValue(id)->load();
}

void setInUnits(PexaProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.apvts.getParameter(id);
    // Listeners hear a set with no gesture around it, so a HostRecorder already listening would
    // log this too.
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}
} // namespace editortest
