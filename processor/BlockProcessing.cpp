/*
 * Runs each audio block through the pitch engine, mixes in the dry signal for bypass and reports
 * the pitch. processBlock settles notes, settings and engine state first, then cuts the block
 * wherever a display hop ends. Each piece goes through processChunk, and each completed hop
 * through endDisplayHop. hopPosition, hopEnergy and dryMix carry over from block to block, so hops
 * and fades don't depend on the host's block size.
 */
#include "PexaProcessor.h"
#include "SoftClip.h"

#include <algorithm>
#include <cmath>

namespace
{
// A hop is 1/150 second in whole samples: 320 at 48000 Hz, 294 at 44100 Hz. The minimum of 1 keeps
// the hop loop moving at very low rates.
int hopSizeFor(double sampleRate)
{
    return std::max(1, (int) (sampleRate / 150.0));
}
} // namespace

void PexaProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const juce::ScopedNoDenormals noDenormals;

    const int numChannels = buffer.getNumChannels();
    const int numSamples = buffer.getNumSamples();
    for (int c = getTotalNumInputChannels(); c < std::min(getTotalNumOutputChannels(), numChannels); ++c)
        buffer.clear(c, 0, numSamples);

    // Incoming events only choose the allowed notes; none of them is passed on.
    readMidiInput(midi);
    midi.clear();

    const int held = heldNoteMask();
    // -1 tells readers that no key is held, in which case the mask from currentNoteMask() applies.
    // A mask of held keys is never 0, so the two can't be confused.
    midiNoteMask.store(held != 0 ? held : -1);
    const EngineConfig config = engineConfigFromParameters(held != 0 ? held : currentNoteMask());
    engine.config = config;

    // This must come before applyVoiceRange: preparing clears lastVoiceLowHz, which makes
    // applyVoiceRange do a full reset in the same block.
    prepareEngineForBlock(numChannels);
    applyVoiceRange(config);

    const int processed = std::min(numChannels, 2);
    // Leaving only here means that held notes and settings stay current even for a block without
    // channels.
    if (processed == 0)
        return;

    // Muting acts on the input, before the dry copy is taken, so it silences the bypassed signal
    // too.
    if (inputMuted.load())
        buffer.clear();
    cleanInput(buffer, processed);
    // The standalone build feeds both sides from the left input; whatever came in on the right is
    // overwritten.
    if (isStandalone && processed == 2 && numSamples >= 1)
        buffer.copyFrom(1, 0, buffer, 0, 0, numSamples);

    consumePendingReset(midi);
    const bool bypassed = isBypassed();
    if (bypassed)
        releaseNoteForBypass(midi);

    const int hop = hopSize.load(std::memory_order_relaxed);
    const float target = bypassed ? 1.0f : 0.0f;
    // Change of dryMix per sample for a 10 ms fade: 1/480 at 48000 Hz. The inner maximum keeps the
    // step from exceeding 1.
    const float step = (float) (1.0 / std::max(1.0, 0.01 * currentSampleRate.load(std::memory_order_relaxed)));
    // The dry buffer holds two channels of one hop each, the second starting at index hop.
    const bool dryUsable = dryBuffer.size() >= (size_t) (2 * hop);
    // Without room for a dry copy the bypass can't be mixed, so the engine is left out and the
    // input stays in the buffer as it came.
    const bool engineSkipped = bypassed && ! dryUsable;
    // The hop may have shrunk since hopPosition was counted. The clamp leaves at least one sample
    // to go, so every pass of the loop advances.
    hopPosition = std::min(hopPosition, hop - 1);

    for (int p = 0; p < numSamples;)
    {
        // A piece ends at the hop or the block end, whichever is nearer. With a hop of 320, a
        // block of 512 from position 0 gives pieces of 320 and 192, and the next block starts at
        // position 192.
        const int n = std::min(hop - hopPosition, numSamples - p);
        processChunk(buffer, p, n, processed, bypassed, engineSkipped, dryUsable, target, step);
        p += n;
        hopPosition += n;
        if (hopPosition == hop)
        {
            hopPosition = 0;
            // p has already moved on, so p - 1 is the last sample of the finished hop.
            endDisplayHop(midi, p - 1, bypassed, config.transposeCents);
        }
    }

    handOverToSink(midi);
}

void PexaProcessor::readMidiInput(const juce::MidiBuffer& midi)
{
    for (const auto metadata : midi)
    {
        const auto* data = metadata.data;
        if (metadata.numBytes < 1)
            continue;
        // Dropping the channel bits makes all MIDI channels share one set of held notes.
        const int status = data[0] & 0xF0;
        const int first = metadata.numBytes > 1 ? data[1] & 0x7F : 0;
        const int second = metadata.numBytes > 2 ? data[2] & 0x7F : 0;

        // A note-on with velocity 0 is a release by MIDI convention, and a missing velocity byte
        // reads as 0 too. Controllers 123 (all notes off) and 120 (all sound off) release
        // everything.
        if (status == 0x90 && second > 0)
            heldNotes[(size_t) first] = true;
        else if (status == 0x80 || status == 0x90)
            heldNotes[(size_t) first] = false;
        else if (status == 0xB0 && (first == 123 || first == 120))
            heldNotes.fill(false);
    }
}

// Folds octaves together, one bit per pitch class with C as bit 0: notes 60, 64 and 67 give 0x091,
// and adding 72 changes nothing.
int PexaProcessor::heldNoteMask() const
{
    int mask = 0;
    for (int note = 0; note < (int) heldNotes.size(); ++note)
        if (heldNotes[(size_t) note])
            mask |= 1 << (note % 12);
    return mask;
}

EngineConfig PexaProcessor::engineConfigFromParameters(int noteMask) const
{
    // Every field the parameters do not set keeps the engine's default, block after block.
    EngineConfig config;
    config.noteMask = (std::uint16_t) (noteMask & 0x0FFF);
    config.transposeCents = raw.transpose->load() * 100.0;
    config.leeway = raw.leeway->load() / 100.0;
    config.formantSemitones = raw.formant->load();
    config.speedMs = raw.speed->load();
    config.humanize = raw.humanize->load() / 100.0;
    config.amount = raw.amount->load() / 100.0;

    // Index 1 and any unexpected value take the middle range, so both bounds are set in every
    // case.
    switch ((int) raw.voice->load())
    {
        case 0:  config.minFrequencyHz = 110.0; config.maxFrequencyHz = 1300.0; break;
        case 2:  config.minFrequencyHz = 55.0;  config.maxFrequencyHz = 600.0;  break;
        default: config.minFrequencyHz = 75.0;  config.maxFrequencyHz = 900.0;  break;
    }
    return config;
}

void PexaProcessor::prepareEngineForBlock(int numChannels)
{
    const int engineChannels = std::min(std::max(numChannels, 1), 2);
    const double rate = playableSampleRate(getSampleRate());

    // An engine prepared for more channels than needed is kept, so going from stereo to mono
    // doesn't allocate.
    if (engine.isPrepared() && engine.getSampleRate() == rate && engine.getNumChannels() >= engineChannels)
        return;

    // The one place the audio thread may allocate: the host changed the rate or the channel count
    // without preparing us again.
    const int hop = hopSizeFor(rate);
    currentSampleRate.store(rate);
    hopSize.store(hop);
    hopPosition = 0;
    engine.prepare(rate, engineChannels);
    // Zero is no real bound; it marks the engine as new for applyVoiceRange.
    lastVoiceLowHz = 0.0;
    if (dryBuffer.size() < (size_t) (2 * hop))
        dryBuffer.assign((size_t) (2 * std::max(2048, hop)), 0.0f);
}

void PexaProcessor::applyVoiceRange(const EngineConfig& config)
{
    // The low bound alone tells the three voice ranges apart.
    if (config.minFrequencyHz == lastVoiceLowHz)
        return;

    // A newly prepared engine gets a full reset and leaves resetPending set for processBlock. A
    // later change of voice only calls setVoiceRange.
    if (lastVoiceLowHz == 0.0)
    {
        engine.reset();
        resetPending.store(true);
    }
    else
    {
        engine.setVoiceRange();
    }
    lastVoiceLowHz = config.minFrequencyHz;
}

// One NaN would spoil hopEnergy for the rest of its hop, so non-finite samples become silence
// before anything reads them.
void PexaProcessor::cleanInput(juce::AudioBuffer<float>& buffer, int numChannels)
{
    for (int c = 0; c < numChannels; ++c)
    {
        auto* samples = buffer.getWritePointer(c);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite(samples[i]))
                samples[i] = 0.0f;
    }
}

bool PexaProcessor::isBypassed() const
{
    return (bypassParameter != nullptr && bypassParameter->get()) || hostBypassed;
}

void PexaProcessor::processChunk(juce::AudioBuffer<float>& buffer, int start, int length, int numChannels,
                                 bool bypassed, bool engineSkipped, bool dryUsable, float target, float step)
{
    const int hop = hopSize.load(std::memory_order_relaxed);
    float* channels[2] = { buffer.getWritePointer(0, start),
                           numChannels > 1 ? buffer.getWritePointer(1, start) : nullptr };

    // Taken before the engine overwrites the samples in place. A piece is never longer than a hop,
    // so the two channels can't overlap in the buffer.
    if (dryUsable)
        for (int c = 0; c < numChannels; ++c)
            std::copy(channels[c], channels[c] + length, dryBuffer.begin() + c * hop);

    // Dividing by the channel count gives equal signals the same energy in mono and stereo.
    for (int c = 0; c < numChannels; ++c)
        for (int i = 0; i < length; ++i)
            hopEnergy += (double) channels[c][i] * channels[c][i] / numChannels;

    // Nothing needs the engine while the output is fully dry, no editor shows the pitch and no key
    // search listens.
    if (bypassed && dryMix >= 1.0f && ! editorOpen.load() && ! keyFinderListening())
    {
        engineIdle = true;
    }
    else
    {
        if (engineIdle)
        {
            // Start the analysis afresh rather than from the audio heard before idling.
            engine.reset();
            engineIdle = false;
        }
        if (! engineSkipped)
        {
            engine.process(channels, numChannels, length);
            for (int c = 0; c < numChannels; ++c)
                for (int i = 0; i < length; ++i)
                    channels[c][i] = softClip(channels[c][i]);
        }
    }

    // Only the settled, fully wet state can skip the mix. When settled fully dry the loop must
    // still run, because the engine may have overwritten the samples.
    if (! dryUsable || (dryMix == target && target == 0.0f))
        return;

    for (int i = 0; i < length; ++i)
    {
        // Moves once per sample for all channels together, so both sides fade alike, and stops
        // exactly at the target.
        dryMix = target > dryMix ? std::min(dryMix + step, target) : std::max(dryMix - step, target);
        for (int c = 0; c < numChannels; ++c)
        {
            const float dry = dryBuffer[(size_t) (c * hop + i)];
            float& sample = channels[c][i];
            // At full dry the sample is copied, not computed, so bypass is exact. With dryMix
            // 0.25, a wet 0.8 and a dry 0.4 give 0.7.
            sample = dryMix >= 1.0f ? dry : sample + dryMix * (dry - sample);
        }
    }
}

void PexaProcessor::endDisplayHop(juce::MidiBuffer& midi, int samplePosition, bool bypassed, double transposeCents)
{
    PitchFrame frame;
    double outputCents = 0.0;
    if (engine.isVoiced())
    {
        outputCents = engine.getAppliedTranspose() + engine.getCorrection() + engine.getDetectedPitch();
        frame.inputCents = (float) engine.getDetectedPitch();
        frame.outputCents = (float) outputCents;
        frame.targetCents = (float) (engine.getAppliedTranspose() + engine.getTargetPitch());
    }

    const double rate = currentSampleRate.load(std::memory_order_relaxed);
    if (keyFinderListening() && frame.inputCents > 0.0f)
        feedKeyFinder(frame.inputCents, transposeCents, hopSize.load(std::memory_order_relaxed) / rate);

    pitchFrameIndex = (pitchFrameIndex + 1) % pitchFrameRingSize;
    pitchFrames[(size_t) pitchFrameIndex].store(frame);
    // Counted after the frame is stored, with release order, so a reader that acquires the new
    // count also sees the frame.
    pitchFrameCount.fetch_add(1, std::memory_order_release);

    latencyMs.store((float) (engine.getDelay() / rate * 1000.0));

    if (! bypassed)
        followNote(midi, samplePosition, outputCents);
    // Cleared last, so followNote still finds the finished hop's sum.
    hopEnergy = 0.0;
}
