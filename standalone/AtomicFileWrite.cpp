#include "AtomicFileWrite.h"

bool replaceFileAtomically(const juce::File& target, const void* data, std::size_t size)
{
    const juce::TemporaryFile temporary(target, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out(temporary.getFile());
        if (! out.openedOk())
            return false;

        const bool written = size == 0 || out.write(data, size);
        out.flush();
        if (! written || out.getStatus().failed())
            return false;
    }

    // A partly written temporary file must never replace the target. The stream reports a failed
    // write, but not a short one when its buffer is flushed (a disk that fills up), and the
    // framework's own replaceWithData checks neither: the size on disk is the proof.
    if (temporary.getFile().getSize() != static_cast<juce::int64>(size))
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}
