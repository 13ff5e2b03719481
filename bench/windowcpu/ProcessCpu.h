#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// The CPU time (user and system) a running process has used, as the kernel counts it in /proc:
// the whole process, threads that have ended included, and each of its living threads.
namespace windowcpu
{
struct ThreadCpu
{
    pid_t id = 0;
    std::string name;
    double seconds = 0.0;
};

struct ProcessCpu
{
    bool valid = false;
    double seconds = 0.0;
    std::vector<ThreadCpu> threads;

    // The thread's time, 0 when it is not (or no longer) there.
    double secondsOf(pid_t thread) const;
};

ProcessCpu readProcessCpu(pid_t process);

// The machine's load averages over 1, 5 and 15 minutes, as /proc shows them.
std::string loadAverages();
} // namespace windowcpu
