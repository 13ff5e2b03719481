#pragma once

#include <functional>

// Runs a function on a thread of its own on which the kernel refuses some changes to folders, as
// a folder refuses them that is append-only or immutable, sticky and another user's, or on a
// read-only disk. The refusal is a seccomp filter of that thread alone: it holds for root as well
// (permission bits do not stop root), needs no privilege and no file system feature, and ends
// with the thread.
namespace testsupport
{
enum class FolderRefuses
{
    // Renaming and removing entries (EPERM); files can still be made and written.
    removingEntries,
    // That and making files (EACCES), as a read-only folder does.
    removingAndMakingFiles,
};

// False when the kernel took no filter on this system; the function did not run then.
bool runWhileFolderRefuses(FolderRefuses refusal, const std::function<void()>& function);
} // namespace testsupport
