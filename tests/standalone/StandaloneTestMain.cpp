#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// Processors, device managers and windows want JUCE's message side for the whole run.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
