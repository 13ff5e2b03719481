#include "PlatformShell.h"

#include <gio/gio.h>

#include <memory>

namespace platformshell
{
namespace
{
enum class GioTrash
{
    trashed,
    noTrash,   // GIO has no trash for the file (a file system without one)
    failed
};

// The desktop's own trash (the freedesktop.org one, under $XDG_DATA_HOME or the volume's own):
// the file goes to Trash/files with an info/NAME.trashinfo naming where it came from.
GioTrash trashWithGio(const juce::File& file)
{
    const std::unique_ptr<GFile, decltype(&g_object_unref)> gioFile {
        g_file_new_for_path(file.getFullPathName().toRawUTF8()), &g_object_unref
    };
    GError* error = nullptr;
    if (g_file_trash(gioFile.get(), nullptr, &error))
        return GioTrash::trashed;

    const bool noTrash = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_NOT_SUPPORTED);
    g_clear_error(&error);
    return noTrash ? GioTrash::noTrash : GioTrash::failed;
}

// JUCE's move, for where GIO has no trash: into "~/.Trash" or the freedesktop trash, but only when
// one already exists; a fresh home folder has neither, so the freedesktop one is made first.
bool moveIntoHomeTrash(const juce::File& file)
{
    const auto home = juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    if (! home.getChildFile(".Trash").isDirectory())
        home.getChildFile(".local/share/Trash/files").createDirectory();

    return file.moveToTrash();
}
} // namespace

double secondsNow()
{
    return juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

bool moveToTrash(const juce::File& file)
{
    switch (trashWithGio(file))
    {
        case GioTrash::trashed:
            return true;
        case GioTrash::noTrash:
            return moveIntoHomeTrash(file);
        case GioTrash::failed:
            break;
    }
    return false;
}

void revealFolder(const juce::File& folder)
{
    folder.revealToUser();
}
} // namespace platformshell
