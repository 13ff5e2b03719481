#include "TemporaryProcessHome.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

// Components, timers and windows need JUCE's message manager on this thread for the whole run;
// the files the tests make live in a temporary home.
int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    const testsupport::TemporaryProcessHome processHome;
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
