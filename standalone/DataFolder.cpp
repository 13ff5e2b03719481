#include "DataFolder.h"

juce::File dataFolder()
{
    // getChildFile treats the slash as a separator: the folder lies two levels down.
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("Application Support/Quorvel Pexa");
}
