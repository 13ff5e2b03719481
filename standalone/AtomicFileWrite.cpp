#include "AtomicFileWrite.h"

bool replaceFileAtomically(const juce::File& target, const void* data, std::size_t size)
{
    const juce::TemporaryFile temporary(target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out(temporary.getFile());
        if (! out.openedOk())
            return false;

        // A partly written temporary file must never replace the target (the framework's own
        // replaceWithData does not check the write).
        const bool written = size == 0 || out.write(data, size);
        out.flush();
        if (! written || out.getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}
