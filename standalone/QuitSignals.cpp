#include "QuitSignals.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <iterator>
#include <type_traits>
#include <unistd.h>

namespace
{
// The framework answers SIGINT itself with a quit that skips the close button's steps, leaving a
// modal dialog to outlive the window whose device manager it shows: taken over here too.
constexpr int handledSignals[] = { SIGTERM, SIGHUP, SIGINT };

// Read by the handler; a lock-free atomic is safe to read there.
std::atomic<int> pipeWriteEnd { -1 };
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void writeQuitRequest(int)
{
    const int savedErrno = errno;
    const char request = 1;
    // A full pipe already holds a request: the byte may be dropped.
    [[maybe_unused]] const auto written = ::write(pipeWriteEnd.load(std::memory_order_relaxed), &request, 1);
    errno = savedErrno;
}
} // namespace

QuitSignals::QuitSignals(std::function<void()> onQuit) : onQuitAsked(std::move(onQuit))
{
    static_assert(std::extent_v<decltype(previousActions)> == std::size(handledSignals));
    jassert(pipeWriteEnd.load() == -1);
    // Without a pipe the signals keep their default action.
    if (::pipe2(pipeEnds, O_NONBLOCK | O_CLOEXEC) != 0)
    {
        pipeEnds[0] = pipeEnds[1] = -1;
        return;
    }
    pipeWriteEnd.store(pipeEnds[1]);
    juce::LinuxEventLoop::registerFdCallback(pipeEnds[0], [this](int) { answer(); });

    struct sigaction action {};
    action.sa_handler = writeQuitRequest;
    sigemptyset(&action.sa_mask);
    // The threads the signal interrupts (audio, the audio server's) carry on with their calls.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(handledSignals); ++i)
        sigaction(handledSignals[i], &action, &previousActions[i]);
}

QuitSignals::~QuitSignals()
{
    if (pipeEnds[0] < 0)
        return;
    for (size_t i = 0; i < std::size(handledSignals); ++i)
        sigaction(handledSignals[i], &previousActions[i], nullptr);
    juce::LinuxEventLoop::unregisterFdCallback(pipeEnds[0]);
    pipeWriteEnd.store(-1);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

void QuitSignals::answer()
{
    // Several signals that came together are one request.
    char requests[64];
    while (::read(pipeEnds[0], requests, sizeof(requests)) > 0)
    {
    }
    onQuitAsked();
}
