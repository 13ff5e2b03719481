/*
 * Runs a function on a thread of its own under a seccomp filter that makes the kernel fail
 * renames, removals and, if asked, the making of files. The filter is a chain of blocks, each
 * comparing the call number in the accumulator and passing on to the next when it differs, with a
 * final instruction that allows the call. Paths are not looked at, so the refusal holds for every
 * folder.
 */
#include "RefusedFileCalls.h"

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <thread>
#include <vector>

namespace testsupport
{
namespace
{
#if defined(__x86_64__)
constexpr unsigned thisArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned thisArchitecture = AUDIT_ARCH_AARCH64;
#else
// Zero marks a machine without a known filter; the function is then not run at all.
constexpr unsigned thisArchitecture = 0;
#endif

sock_filter statement(unsigned short code, unsigned value)
{
    return BPF_STMT(code, value);
}
sock_filter jump(unsigned short code, unsigned value, unsigned char ifTrue, unsigned char ifFalse)
{
    return BPF_JUMP(code, value, ifTrue, ifFalse);
}
unsigned argumentOffset(int index)
{
    // The low half of the 64-bit argument, on these little-endian machines.
    return static_cast<unsigned>(offsetof(seccomp_data, args) + 8 * static_cast<std::size_t>(index));
}

void refuse(std::vector<sock_filter>& program, long call, int error)
{
    // Jump counts start at the next instruction: a match goes on to the error return, another call
    // skips that one instruction.
    program.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call), 0, 1));
    program.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<unsigned>(error)));
}

// An open that would make a file (O_CREAT in the flags at that argument) fails; the others pass.
void refuseCreatingOpen(std::vector<sock_filter>& program, long call, int flagsArgument, int error)
{
    // The 4 skips the rest of this block, so it must change with the number of instructions below.
    program.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call), 0, 4));
    program.push_back(statement(BPF_LD | BPF_W | BPF_ABS, argumentOffset(flagsArgument)));
    program.push_back(jump(BPF_JMP | BPF_JSET | BPF_K, O_CREAT, 0, 1));
    program.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<unsigned>(error)));
    // The flags have replaced the call number in the accumulator, so later blocks could not
    // compare it; the block has to decide here.
    program.push_back(statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
}

std::vector<sock_filter> filterFor(FolderRefuses refusal)
{
    const auto allow = statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
    // Call numbers differ between architectures, so a call made under another one is allowed
    // before its number is read.
    std::vector<sock_filter> program {
        statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        jump(BPF_JMP | BPF_JEQ | BPF_K, thisArchitecture, 1, 0),
        allow,
        statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    for (const long call : {
#ifdef SYS_rename
             static_cast<long>(SYS_rename), static_cast<long>(SYS_unlink), static_cast<long>(SYS_rmdir),
#endif
             static_cast<long>(SYS_renameat), static_cast<long>(SYS_renameat2), static_cast<long>(SYS_unlinkat) })
        refuse(program, call, EPERM);

    if (refusal == FolderRefuses::removingAndMakingFiles)
    {
#ifdef SYS_creat
        refuse(program, SYS_creat, EACCES);
        refuseCreatingOpen(program, SYS_open, 1, EACCES);
#endif
        // The flags are argument 2 here, after the folder descriptor and the path, but argument 1
        // of open.
        refuseCreatingOpen(program, SYS_openat, 2, EACCES);
    }
    program.push_back(allow);
    return program;
}
} // namespace

bool runWhileFolderRefuses(FolderRefuses refusal, const std::function<void()>& function)
{
    if (thisArchitecture == 0)
        return false;

    bool filtered = false;
    std::thread refusing([&] {
        auto program = filterFor(refusal);
        // This points into the vector, which must outlive the prctl that installs it. An
        // unprivileged thread may install a filter only once it has given up new privileges, hence
        // the order.
        const sock_fprog filter { static_cast<unsigned short>(program.size()), program.data() };
        // Both are of this thread only, and go with it.
        filtered = prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0
                && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
        if (filtered)
            function();
    });
    // The thread uses the caller's locals by reference, so it has to end before they are read or
    // go.
    refusing.join();
    return filtered;
}
} // namespace testsupport
