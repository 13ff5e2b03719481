#pragma once

#include "RealFft1024.h"

#include <cstdint>
#include <vector>

// The engine's state, grouped by the stage that owns it. PitchEngine holds one record of each and
// hands them out read-only, so tests and tools can look inside without reaching into the class.

// Input rings, the decimated analysis path, the difference function and the hop schedule.
struct FrameState
{
    static constexpr int ringSize = 32768;          // full-rate rings, index = sample number & ringMask
    static constexpr int ringMask = ringSize - 1;
    static constexpr int decimatedSize = 8192;      // decimated ring, index = decimated number & decimatedMask
    static constexpr int decimatedMask = decimatedSize - 1;

    double sampleRate = 44100.0;
    int numChannels = 1;
    std::vector<float> inputRings[2];
    std::vector<float> monoRing;                    // empty means not prepared
    std::int64_t sampleCounter = 0;                 // the newest sample sits at sampleCounter - 1
    // Above fineRateLimit the detector's full-rate steps read the mono signal at a bounded rate
    // instead, and the splice search looks there first: the mean of every fineStep samples, in a
    // ring like the mono ring (empty at step 1, where they read the mono ring itself). Their work
    // per hop or splice then stays about the same at any rate.
    static constexpr double fineRateLimit = 96000.0;
    int fineStep = 1;
    int fineCountdown = 1;                          // samples until the next mean is complete
    double fineSum = 0.0;
    std::vector<float> fineRing;
    std::int64_t fineCounter = 0;                   // the newest mean sits at fineCounter - 1
    int decimation = 4;
    int decimationCountdown = 4;                    // samples until sampleCounter is a multiple of decimation
    double lowpassZ1[2] = {}, lowpassZ2[2] = {};
    double lowpassB0[2] = {}, lowpassB1[2] = {}, lowpassB2[2] = {}, lowpassA1[2] = {}, lowpassA2[2] = {};
    std::vector<double> decimatedRing;
    std::vector<double> decimatedHistory;           // the decimated ring newest first, twice over
    std::int64_t decimatedCounter = 0;              // the newest sits at decimatedCounter - 1
    int maxLag = 0, minLag = 0, windowLength = 0;   // decimated samples
    std::vector<double> difference;                 // d[1..maxLag] of the newest window
    double windowEnergy = 0.0;
    int hopSize = 32;
    int hopCounter = 0;
};

// The pitch detector's outputs and scratch.
struct DetectorState
{
    bool voiced = false;
    double period = 0.0;                            // full-rate samples
    double detectedPitch = 0.0;                     // MIDI cents
    double octaveHoldTime = 0.0;                    // samples a one-octave jump has been held back
    std::vector<double> cmndf, refineScratch, onsetScratch;
    std::vector<double> refineSignal;               // the refinement's samples, newest first
    double runningPeak = 0.0;                       // running peak of the window RMS
};

// Note targeting and the correction it produces.
struct TargetingState
{
    double targetPitch = 0.0;                       // cents, in terms of the sung pitch
    double correction = 0.0;                        // cents
    int targetNote = -1, pendingNote = -1;
    double pendingTime = 0.0, noteTime = 0.0;       // samples
    double previousRatio = 1.0, ratio = 1.0;        // shift ratio at the start and end of the hop
    int unvoicedTime = 0;                           // samples since the last voiced hop
    double pitchHistory[32] = {};
    int historyIndex = 0, voicedHops = 0;
    double pitchSlope = 0.0, glideWeight = 0.0;
    double correctionStage1 = 0.0;
    double appliedTranspose = 0.0;                  // cents
};

// The delay-line pitch shifter.
struct ShifterState
{
    double delay = 0.0, previousDelay = 0.0;        // read delays, samples
    bool crossfading = false;
    double spliceCorrelation = 1.0;
    double highpassB0 = 0.0, highpassB1 = 0.0, highpassB2 = 0.0, highpassA1 = 0.0, highpassA2 = 0.0;
    double highpassState[2][2][2] = {};             // [channel][read point: 0 new, 1 old][z1, z2]
    bool highBandCompensation = true;
    double crossfadePeriods = 1.0;
    int crossfadePosition = 0, crossfadeLength = 0;
    std::vector<float> sincTable;                   // 1025 rows of 16 taps
    std::vector<double> correlationScratch;
};

// The formant-correcting filter.
struct FormantState
{
    int filterUpdatePeriod = 64;
    int lpcOrder = 24;
    int analysisWindowLength = 768;
    int filterUpdateCounter = 0;
    double smoothedPitchRatio = 1.0, smoothedFormantRatio = 1.0;
    bool redesignOnVoicingLoss = true;
    std::vector<double> hannWindow, lpcFrame;
    int firTaps = 96;
    int firWritePos = 0, firBlend = 0;
    std::vector<double> firOld, firNew, binGains, logEnvelope, preEmphasisResponse;
    std::vector<double> firDelayLines[2];
    // firOld and firNew in reverse order, so that the FIR sums run forward over the delay line.
    std::vector<double> firOldReversed, firNewReversed;
    // The design's fixed tables and work arrays, sized by prepare.
    RealFft1024 realFft;
    std::vector<double> lagWindow;                  // per autocorrelation lag 0..32
    std::vector<double> firTaper;                   // per coefficient
    std::vector<double> formantFade;                // per spectrum index, for fadeTableHz
    double fadeTableHz = -1.0;
    int levelBandFirst = 0, levelBandLast = -1;     // spectrum indices within 80 Hz..10 kHz
    std::vector<double> designSignal;               // 1024 real values
    std::vector<double> designRe, designIm;         // 513 spectrum bins
    std::vector<double> shiftedEnvelope, levelScratch;
    std::vector<double> warpedEnvelope;             // the envelope read at the formant-shifted indices
};
