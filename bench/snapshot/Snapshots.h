#pragma once

#include <PexaLook.h>
#include <PexaProcessor.h>
#include <SungMelody.h>

#include <functional>
#include <memory>
#include <vector>

// The pictures the snapshot tool paints: one entry per component (or sheet of components), each
// made on a processor that has heard a sung melody and painted at its size in the editor.
namespace snapshot
{
struct Context
{
    PexaProcessor& processor;
    PexaLook& look;
    // What the editor's timer would show of the melody: read position, view centre, target.
    sungmelody::View view;

    // The processor's parameter with this identifier.
    juce::RangedAudioParameter& parameter(const char* id) const;
};

struct Entry
{
    const char* name;  // the PNG's file name, without ".png"
    int width, height;
    std::function<std::unique_ptr<juce::Component>(Context&)> make;
};

// Every picture, in the order they are written.
const std::vector<Entry>& entries();
} // namespace snapshot
