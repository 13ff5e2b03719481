#pragma once

#include <string>
#include <sys/types.h>

// The built program as a process of its own, with the environment of the test (HOME, DISPLAY,
// JACK_DEFAULT_SERVER). A process still running when the object goes is killed.
class ProgramProcess
{
public:
    explicit ProgramProcess(const std::string& path);
    ~ProgramProcess();

    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    // The program runs one copy at a time per machine (a lock file of the framework's in /var/tmp).
    // Other test runs on the same machine may have a copy running: waits, at most this long,
    // until none has; true when none runs.
    static bool waitUntilNoCopyRuns(int milliseconds);

    bool started() const { return pid > 0; }
    pid_t processId() const { return pid; }
    bool isRunning();
    // Waits until the process has ended, at most this long; true when it did.
    bool waitForExit(int milliseconds);
    // The exit status once ended normally, else -1.
    int exitCode() const { return status; }

private:
    pid_t pid = -1;
    int status = -1;
    bool ended = false;
};
