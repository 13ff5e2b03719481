#pragma once

#include <functional>
#include <signal.h>

// SIGTERM (kill, a desktop session's logout, a service manager) and SIGHUP (a closing terminal)
// as requests to quit, answered on the message thread instead of ending the process at once. The
// handler, which may run on any thread, only writes a byte to a pipe (async-signal-safe); the
// message loop watches the pipe and calls the function given. While the loop does not run (during
// start-up, after a quit) a signal waits or is dropped, and never kills the program. One object at
// a time; made and destroyed on the message thread while the message manager exists. The previous
// handlers come back when it goes.
class QuitSignals
{
public:
    explicit QuitSignals(std::function<void()> onQuitAsked);
    ~QuitSignals();

    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

private:
    void answer();

    std::function<void()> onQuitAsked;
    int pipeEnds[2] = { -1, -1 };
    struct sigaction previousActions[2] {};
};
