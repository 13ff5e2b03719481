#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace testsupport
{
// Points HOME at a fresh, empty temporary folder while it exists, so that anything resolved from
// the home folder (the user presets folder) never touches the real user's files.
class TemporaryHome
{
public:
    TemporaryHome()
        // A unique name: CTest runs many test processes at once, and a name merely free at the
        // time of the call could be taken (and later deleted) by another of them.
        : home(juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getChildFile("pexa-home-" + juce::Uuid().toString()))
    {
        if (const char* previous = std::getenv("HOME"))
            previousHome = previous;
        home.createDirectory();
        ::setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome()
    {
        if (previousHome)
            ::setenv("HOME", previousHome->c_str(), 1);
        else
            ::unsetenv("HOME");
        home.deleteRecursively();
    }

    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    const juce::File& folder() const { return home; }

private:
    juce::File home;
    std::optional<std::string> previousHome;
};
} // namespace testsupport
