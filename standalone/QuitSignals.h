#pragma once

#include <functional>
#include <signal.h>

// SIGTERM (kill, a desktop session's logout, a service manager), SIGHUP (a closing terminal) and
// SIGINT (Ctrl+C) as requests to quit, answered on the message thread instead of ending the
// process at once. The
// handler, which may run on any thread, only writes a byte to a pipe (async-signal-safe); the
// message loop watches the pipe and calls the function given. While the object exists a signal
// never kills the program: when the loop does not run (the rest of the start-up, the teardown after
// a quit) the request waits or is dropped. One object at a time; made and destroyed on the message
// thread while the message manager exists. The previous handlers come back when it goes.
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
    struct sigaction previousActions[3] {};
};
