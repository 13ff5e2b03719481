#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

// Components, timers and windows need JUCE's message manager on this thread for the whole run.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
