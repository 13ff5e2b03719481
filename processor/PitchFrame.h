#pragma once

#include <atomic>

// One display frame, in MIDI cents; all three are 0 when the voice was unvoiced at the hop's end.
struct PitchFrame
{
    float inputCents = 0.0f;   // the pitch sung
    float outputCents = 0.0f;  // the tuned voice, transposition included
    float targetCents = 0.0f;  // the target note, transposition included
};

// A ring slot holding one frame. The audio thread writes slots while the editor reads older ones;
// relaxed atomic fields make a reader that lags too far behind see stale values, never a data
// race. The frame counter's release increment orders a slot's stores before the new count.
class PitchFrameSlot
{
public:
    void store(const PitchFrame& frame)
    {
        inputCents.store(frame.inputCents, std::memory_order_relaxed);
        outputCents.store(frame.outputCents, std::memory_order_relaxed);
        targetCents.store(frame.targetCents, std::memory_order_relaxed);
    }

    PitchFrame load() const
    {
        return { inputCents.load(std::memory_order_relaxed), outputCents.load(std::memory_order_relaxed),
                 targetCents.load(std::memory_order_relaxed) };
    }

private:
    std::atomic<float> inputCents { 0.0f }, outputCents { 0.0f }, targetCents { 0.0f };
};
