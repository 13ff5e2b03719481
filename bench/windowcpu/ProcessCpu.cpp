#include "ProcessCpu.h"

#include <dirent.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace windowcpu
{
namespace
{
std::string firstLineOf(const std::string& path)
{
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// utime + stime of a /proc stat line, in seconds; -1 when it does not read. The command name in
// parentheses may hold spaces, so the fields are counted from its closing parenthesis.
double cpuSecondsOfStatLine(const std::string& line)
{
    const auto close = line.rfind(')');
    if (close == std::string::npos)
        return -1.0;
    std::istringstream fields(line.substr(close + 1));
    std::string field;
    long long utime = -1, stime = -1;
    // After the name: state is field 3, utime field 14, stime field 15.
    for (int index = 3; index <= 15 && fields >> field; ++index)
    {
        if (index == 14)
            utime = std::stoll(field);
        else if (index == 15)
            stime = std::stoll(field);
    }
    if (utime < 0 || stime < 0)
        return -1.0;
    return (double) (utime + stime) / (double) sysconf(_SC_CLK_TCK);
}
} // namespace

double ProcessCpu::secondsOf(pid_t thread) const
{
    for (const auto& t : threads)
        if (t.id == thread)
            return t.seconds;
    return 0.0;
}

ProcessCpu readProcessCpu(pid_t process)
{
    ProcessCpu result;
    const auto folder = "/proc/" + std::to_string(process);
    result.seconds = cpuSecondsOfStatLine(firstLineOf(folder + "/stat"));
    result.valid = result.seconds >= 0.0;
    if (! result.valid)
        return result;

    if (auto* tasks = opendir((folder + "/task").c_str()))
    {
        while (const auto* entry = readdir(tasks))
        {
            if (entry->d_name[0] == '.')
                continue;
            const auto taskFolder = folder + "/task/" + entry->d_name;
            const auto seconds = cpuSecondsOfStatLine(firstLineOf(taskFolder + "/stat"));
            if (seconds >= 0.0)
                result.threads.push_back({ (pid_t) std::stoi(entry->d_name), firstLineOf(taskFolder + "/comm"), seconds });
        }
        closedir(tasks);
    }
    return result;
}

std::string loadAverages()
{
    std::istringstream fields(firstLineOf("/proc/loadavg"));
    std::string one, five, fifteen;
    fields >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}
} // namespace windowcpu
