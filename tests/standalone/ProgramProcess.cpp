#include "ProgramProcess.h"

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
// The framework's single-instance lock: a write lock on this file while a copy runs.
bool aCopyRuns()
{
    struct stat varTmp {};
    const char* folder = stat("/var/tmp", &varTmp) == 0 && S_ISDIR(varTmp.st_mode) ? "/var/tmp" : "/tmp";
    const auto path = std::string(folder) + "/juceAppLock_Quorvel Pexa";
    const int file = open(path.c_str(), O_RDONLY);
    if (file < 0)
        return false;
    struct flock query {};
    query.l_type = F_WRLCK;
    query.l_whence = SEEK_SET;
    const bool locked = fcntl(file, F_GETLK, &query) == 0 && query.l_type != F_UNLCK;
    close(file);
    return locked;
}

// The test's environment, with LeakSanitizer off in the program: at exit the framework unloads
// the X11 library it loaded, and LeakSanitizer then takes that library's caches, whose pointers
// went with it, for leaks. Memory errors are still caught; the program's own objects are checked
// for leaks by the tests that run the window in-process.
std::vector<std::string> programEnvironment()
{
    std::vector<std::string> variables;
    std::string sanitizerOptions = "ASAN_OPTIONS=";
    for (char** variable = environ; *variable != nullptr; ++variable)
    {
        const std::string text = *variable;
        if (text.rfind("ASAN_OPTIONS=", 0) == 0)
            sanitizerOptions = text + ":";
        else
            variables.push_back(text);
    }
    variables.push_back(sanitizerOptions + "detect_leaks=0");
    return variables;
}
} // namespace

bool ProgramProcess::waitUntilNoCopyRuns(int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (aCopyRuns())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

ProgramProcess::ProgramProcess(const std::string& path)
{
    auto variables = programEnvironment();
    std::vector<char*> environment;
    for (auto& variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);

    char* const arguments[] = { const_cast<char*>(path.c_str()), nullptr };
    if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, arguments, environment.data()) != 0)
        pid = -1;
}

ProgramProcess::~ProgramProcess()
{
    if (started() && isRunning())
    {
        kill(pid, SIGKILL);
        waitForExit(5000);
    }
}

bool ProgramProcess::isRunning()
{
    if (! started() || ended)
        return false;

    int waitStatus = 0;
    if (waitpid(pid, &waitStatus, WNOHANG) == pid)
    {
        ended = true;
        status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
        return false;
    }
    return true;
}

bool ProgramProcess::waitForExit(int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (isRunning())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return started();
}
