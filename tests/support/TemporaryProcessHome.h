#pragma once

#include <juce_core/juce_core.h>

#include <glib.h>

#include <cstdlib>

namespace testsupport
{
// GLib, behind the desktop's trash, reads HOME and XDG_DATA_HOME once per process and keeps them,
// while a test's own TemporaryHome comes and goes. Made in main, this points both at a temporary
// folder that lasts as long as the process and has GLib read them at once, so that every trashed
// file lands in dataHome()/Trash, never in the real user's trash.
class TemporaryProcessHome
{
public:
    TemporaryProcessHome()
        : home(juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getChildFile("pexa-process-home-" + juce::Uuid().toString()))
    {
        home.createDirectory();
        ::setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
        ::setenv("XDG_DATA_HOME", dataHome().getFullPathName().toRawUTF8(), 1);
        g_get_home_dir();
        g_get_user_data_dir();
    }

    ~TemporaryProcessHome() { home.deleteRecursively(); }

    TemporaryProcessHome(const TemporaryProcessHome&) = delete;
    TemporaryProcessHome& operator=(const TemporaryProcessHome&) = delete;

    juce::File dataHome() const { return home.getChildFile("data"); }

private:
    juce::File home;
};
} // namespace testsupport
