#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// The processor starts a timer and the plug-in host needs a message manager: both want JUCE's GUI
// side initialised for the whole run.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
