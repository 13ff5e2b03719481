#include "PexaProcessor.h"

#include "ScaleMask.h"

#include <algorithm>

PexaProcessor::PexaProcessor()
    : AudioProcessor(BusesProperties()
                         .withInput("Input", juce::AudioChannelSet::stereo(), true)
                         .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      apvts(*this, nullptr, "QuorvelPexa", createParameterLayout()),
      raw { apvts.getRawParameterValue("key"),       apvts.getRawParameterValue("scale"),
            apvts.getRawParameterValue("speed"),     apvts.getRawParameterValue("humanize"),
            apvts.getRawParameterValue("amount"),    apvts.getRawParameterValue("voice"),
            apvts.getRawParameterValue("transpose"), apvts.getRawParameterValue("leeway"),
            apvts.getRawParameterValue("formant") }
{
    startTimer(500);
    apvts.addParameterListener("key", this);
    apvts.addParameterListener("scale", this);
    bypassParameter = dynamic_cast<juce::AudioParameterBool*>(apvts.getParameter("bypass"));
}

PexaProcessor::~PexaProcessor()
{
    stopTimer();
    apvts.removeParameterListener("key", this);
    apvts.removeParameterListener("scale", this);
}

double PexaProcessor::playableSampleRate(double hostRate) const
{
    // 0, negative, NaN and infinite rates would size the engine from garbage, and past 971520 Hz
    // the engine's rings no longer hold what it reads back for the lowest voices (see
    // PitchEngine::fitsRings): such a rate keeps the one prepared for before.
    return PitchEngine::fitsRings(hostRate) ? hostRate : currentSampleRate.load();
}

void PexaProcessor::prepareToPlay(double hostSampleRate, int)
{
    const double sampleRate = playableSampleRate(hostSampleRate);
    currentSampleRate.store(sampleRate);
    hopPosition = 0;
    const int hop = std::max(1, (int) (sampleRate / 150.0));
    hopSize.store(hop);
    engine.prepare(sampleRate, std::max(1, getTotalNumOutputChannels()));
    lastVoiceLowHz = 0.0;
    dryBuffer.assign((size_t) (2 * std::max(2048, hop)), 0.0f);
    resetPending.store(true);
    heldNotes.fill(false);
    setLatencySamples(0);
}

void PexaProcessor::reset()
{
    // The engine keeps its state; only the MIDI side starts over.
    heldNotes.fill(false);
    resetPending.store(true);
}

void PexaProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    hostBypassed = true;
    processBlock(buffer, midi);
    hostBypassed = false;
}

bool PexaProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();
    return input == output
        && (output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo());
}

void PexaProcessor::parameterChanged(const juce::String&, float)
{
    // Only "key" and "scale" are listened to: choosing a key or scale forgets the picked notes.
    customNoteMask.exchange(-1);
}

void PexaProcessor::timerCallback()
{
    keyFinderStep();
}

int PexaProcessor::currentNoteMask() const
{
    const int custom = customNoteMask.load();
    if (custom >= 0)
        return custom;
    return scaleMask(keyChoice(), scaleChoice());
}

int PexaProcessor::keyChoice() const
{
    return (int) raw.key->load();
}

int PexaProcessor::scaleChoice() const
{
    return (int) raw.scale->load();
}

void PexaProcessor::setMidiSink(MidiSink* sink)
{
    // Spins, then yields, while the audio thread is inside the sink.
    const juce::SpinLock::ScopedLockType lock(midiSinkLock);
    midiSink = sink;
}

void PexaProcessor::setParameterWithGesture(const juce::String& parameterId, float value)
{
    auto* parameter = apvts.getParameter(parameterId);
    if (parameter == nullptr)
        return;

    const auto& range = parameter->getNormalisableRange();
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost(range.convertTo0to1(range.snapToLegalValue(value)));
    parameter->endChangeGesture();
}
