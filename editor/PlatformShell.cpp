#include "PlatformShell.h"

namespace platformshell
{
double secondsNow()
{
    return juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

bool moveToTrash(const juce::File& file)
{
    // JUCE moves into "~/.Trash" or the freedesktop trash, but only when one already exists; a
    // fresh home folder has neither, so the freedesktop one is made first.
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    if (! home.getChildFile(".Trash").isDirectory())
        home.getChildFile(".local/share/Trash/files").createDirectory();

    return file.moveToTrash();
}

void revealFolder(const juce::File& folder)
{
    folder.revealToUser();
}
} // namespace platformshell
