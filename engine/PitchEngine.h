#pragma once

#include "EngineConfig.h"
#include "EngineState.h"

#include <complex>
#include <cstdint>

// Real-time pitch corrector for one mono or stereo voice. It detects the sung pitch on a decimated
// copy of the input, pulls it toward the allowed notes, and resynthesises the voice with a
// delay-line shifter followed by a formant-correcting filter, in place, block by block.
//
// prepare() is the only call that allocates; process(), reset() and setVoiceRange() run on the
// audio thread without locks or allocation. The owner writes config whole before each block.
class PitchEngine
{
public:
    EngineConfig config;

    PitchEngine() = default;

    // Whether the rings hold all that the engine reads back at this rate, whatever the voice
    // range: a positive rate up to 971520 Hz. The detector reads a copy at a bounded rate
    // above 96 kHz, so it fits at any rate; the shifter's splice search reads back from its rest
    // delay a window of up to 2048 samples and 1.25 periods beyond it in the 32768-sample
    // full-rate rings, which a 40 Hz period (plus margin) outgrows above that rate.
    static bool fitsRings(double sampleRate);

    // Sizes every buffer for the rate and channel count (clamped to 1..2), then resets.
    void prepare(double sampleRate, int numChannels);
    // Clears the signal state and derives the lags from config's voice range.
    void reset();
    // Re-derives the lags from config's voice range, keeping the rings and the history.
    void setVoiceRange();
    // Analyses and retunes min(numChannels, prepared channels) channels in place.
    void process(float* const* channels, int numChannels, int numSamples);

    // Outputs, as left by the most recent hop (delay: by the last sample).
    bool isVoiced() const { return detector.voiced; }
    double getPeriod() const { return detector.period; }
    double getDetectedPitch() const { return detector.detectedPitch; }
    double getTargetPitch() const { return targeting.targetPitch; }
    double getCorrection() const { return targeting.correction; }
    double getAppliedTranspose() const { return targeting.appliedTranspose; }
    double getDelay() const { return shifter.delay; }

    double getSampleRate() const { return frame.sampleRate; }
    int getNumChannels() const { return frame.numChannels; }
    int getHopSize() const { return frame.hopSize; }
    bool isPrepared() const { return ! frame.monoRing.empty(); }

    // Read-only views of the internal state, for tests and measuring tools.
    const FrameState& frameState() const { return frame; }
    const DetectorState& detectorState() const { return detector; }
    const TargetingState& targetingState() const { return targeting; }
    const ShifterState& shifterState() const { return shifter; }
    const FormantState& formantState() const { return formant; }

private:
    FrameState frame;
    DetectorState detector;
    TargetingState targeting;
    ShifterState shifter;
    FormantState formant;

    // Frame
    static double decimationFor(double sampleRate);
    static double fineStepFor(double sampleRate);
    void designLowpass();
    void deriveLags(int& maxLag, int& minLag, int& windowLength) const;
    void computeDifferenceExactly(std::int64_t newest);
    void pushDecimatedSample(double y);
    void pushFineSample(float mono);
    void runHop();

    // Pitch detector
    void detectPitch();
    bool refinePeriod(double estimate, double& period);
    void computeCmndf();
    int firstSmallestLag(int lo, int hi) const;
    int firstDip(bool& underThreshold) const;
    int keepContinuity(int b, double previousLag) const;
    int doubleOfHalfPeriod(int b) const;
    double leastFullRateDifference(int centre, int halfWidth, int length, double& lag) const;
    double leastFullRateDifference(int centre, int halfWidth, int length) const;
    double leastBetweenLags(int m) const;
    bool repeatsAsWellAtFullRate(int lag, int other) const;
    int fullRateComparisonLength(int longest) const;
    static bool leapsPastATritone(int lag, double previousLag);
    struct FineSignal
    {
        const float* ring;
        std::int64_t counter;       // the newest sample sits at counter - 1
        int step;                   // full-rate samples per sample
    };
    FineSignal fineSignal() const;
    // How far back the refinement and the doubled-lag check read at most, for a period of this
    // length, in samples of the signal they read (the mono ring's or the fine ring's).
    static double fullRateLookBack(double longestPeriod, double sampleRate);
    bool isRingingUndertone(double lag, int k) const;
    bool isUnsteadyUndertone(double lag, int k, std::complex<double> lowest) const;
    struct VoicePartials
    {
        std::complex<double> now, before;
    };
    VoicePartials voicePartialsAt(double lag, int k) const;
    double partialSteadiness(double lag, int k, int n, std::complex<double> now, const VoicePartials& voice) const;
    bool upperPartialsOutweigh(double lag, int k, double undertoneEnergy) const;
    std::complex<double> missedPartial(double lag, double frequency, int start, double* share) const;
    std::complex<double> voicePartial(double frequency, int start) const;
    const double* newestDecimatedFirst() const;
    double subharmonicMarginNow(bool prevVoiced) const;
    int searchSubmultiples(int b, double qSel, double margin) const;
    int holdOctaveJump(int b, double previousLag);
    bool findOnsetLag(int& b);
    bool isStillSounding(int length, double windowLevel) const;
    double decimatedVariation(int length) const;

    // Note targeting and correction
    void updateTargetVoiced();
    void updateTargetUnvoiced();
    void updateRatio();
    void updatePitchSlope(int previousVoicedHops);
    void updateGlideWeight();
    void updatePendingAndSwitch(double sung, int best, double stability);
    double predictPitch() const;
    void smoothCorrection(double target, double retuneMs);

    // Delay-line pitch shifter
    void designCrossfadeHighpass();
    void buildSincTable();
    void controlShifter(double r);
    float shifterOutput(int channel);
    void advanceCrossfade();
    float readDelayed(int channel, double delay) const;
    double findSplice(double delay, double period, bool backward);
    int coarseSpliceLag(std::int64_t refStart, int n, int lo, int hi, bool backward) const;
    // How far back a splice search from the rest delay reads, for a period.
    static double spliceLookBack(double period);

    // Formant filter
    void prepareFormantFilter();
    void resetFormantFilter();
    void redesignFormantFilterOnVoicingLoss();
    void updateFormantFilter(double r);
    float formantFirStep(int channel, float y);
    void advanceFormantFilter();
    void designFormantFilter(double ratio);
    bool analyseFormantEnvelope();
    double computeFormantGains(double pitchRatio, double formantRatio);
    void buildMinimumPhaseFilter(double level);
    void refreshFormantFade();
};
