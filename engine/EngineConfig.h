#pragma once

#include <cstdint>

// The engine's parameter block. A default-constructed record holds the engine's tuning; the owner
// overwrites the user-facing fields (note mask, speed, humanize, amount, voice range, transpose,
// leeway, formant) before every block and hands the whole record over.
struct EngineConfig
{
    std::uint16_t noteMask = 0x0FFF;        // allowed pitch classes, bit n = pitch class n (C = 0)
    double speedMs = 20.0;                  // retune speed, ms
    double humanize = 0.0;                  // 0..1, extra retune time on held notes
    double amount = 1.0;                    // 0..1, share of the correction applied
    double minFrequencyHz = 75.0;           // low end of the voice range
    double maxFrequencyHz = 900.0;          // high end of the voice range
    double switchHysteresisCents = 10.0;
    double retuneTimeScale = 1.2;
    double glideThreshold = 1.5;            // cents per ms, at speeds of 20 ms and more
    double glideRamp = 4.5;                 // cents per ms over which the glide weight rises 0 -> 1
    double glideResidual = 0.1;             // share of the correction kept in a full glide
    bool glideEnabled = true;
    double glideSmoothingMs = 8.0;
    double switchDwellMs = 15.0;            // time a new candidate note must persist
    double pendingSwitchWeight = 0.0;       // correction weight while a switch is pending
    bool twoStageSmoothing = false;
    double stabilitySlope = 1.0;            // cents per ms above which the hysteresis shrinks
    bool subharmonicCheck = true;
    double subharmonicMarginSteady = 0.03;
    double subharmonicAcceptLevel = 0.0;
    double subharmonicMargin = 0.15;
    double steadyVoicingMs = 50.0;
    bool harmonicCrossCheck = true;
    double octaveHoldMs = 15.0;
    bool octaveWrap = true;                 // fold pitch differences beyond 600 cents by octaves
    double yinThreshold = 0.15;
    double voicingThreshold = 0.22;         // level under which an unvoiced detector turns voiced
    double voicingHoldThreshold = 0.35;     // level under which a voiced detector stays voiced
    double minRms = 0.0015;
    double windowScale = 1.0;               // analysis window length in longest lags
    double lowpassHz = 2400.0;              // cut-off of the low-pass ahead of decimation
    double refineSearchScale = 0.0;
    double refineWindowPeriods = 0.75;
    double onsetThreshold = 0.1;
    double formantFollow = 1.0;
    double predictionWeight = 0.5;
    double predictionHistoryMs = 8.0;
    double glideThresholdAtZeroSpeed = 3.5;
    double transposeCents = 0.0;
    double leeway = 0.0;                    // 0..1, narrows the band of pitches that are corrected
    double formantSemitones = 0.0;
    bool removeTilt = true;
    double whiteNoiseCorrection = 0.0001;
    double firLengthMs = 6.0;
    double gainLimitDb = 18.0;
    double formantBoostLimitDb = 14.0;
    double formantFadeHz = 4500.0;
    double warpSmoothingMs = 15.0;
    std::int32_t lpcOrder = 0;              // less than 1: derived from the sample rate
    double relativeGateDb = -25.0;
};
