// How much of one core the standalone program takes with its window open: started on the X
// display and the JACK server of the environment (scripts/with-display.sh and
// scripts/with-jack-server.sh provide both), left idle for a while and then fed a generated sung
// voice through a JACK client of its own, it is measured from the CPU time the kernel counts for
// the whole process and for its message thread (the main thread).
//
//   pexa_window_cpu [--program PATH] [--display NAME] [--seconds S] [--repeat N] [--idle | --sing]
//                   [--perf PREFIX]
//
// --help prints this usage and exits with 0; an unknown option prints it and exits with 2.
// With --perf each phase is also recorded by perf (linux-perf) into PREFIX-idle.data and
// PREFIX-singing.data, call graphs included; the figures then include the profiler's own cost.

#include "CpuModel.h"
#include "JackTestClient.h"
#include "ProcessCpu.h"
#include "ProgramProcess.h"
#include "ProgramWindow.h"
#include "SungMelody.h"
#include "TemporaryHome.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
const std::string title = "Quorvel Pexa";
const std::string jackName = "Quorvel Pexa";
const std::string voiceName = "pexa-bench-voice";
constexpr int startTimeoutMs = 60000;

struct Options
{
    std::string program = PEXA_PROGRAM_PATH;
    double seconds = 20.0;
    int repeat = 1;
    bool idle = true, sing = true;
    std::string perfPrefix;
};

void sleepSeconds(double seconds)
{
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

enum class Parsed
{
    run,
    help,
    wrong
};

Parsed parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == "--help")
            return Parsed::help;
        if (option == "--program" && hasValue)
            options.program = argv[++i];
        else if (option == "--display" && hasValue)
            setenv("DISPLAY", argv[++i], 1);
        else if (option == "--seconds" && hasValue)
            options.seconds = std::max(1.0, std::atof(argv[++i]));
        else if (option == "--repeat" && hasValue)
            options.repeat = std::max(1, std::atoi(argv[++i]));
        else if (option == "--perf" && hasValue)
            options.perfPrefix = argv[++i];
        else if (option == "--idle")
            options.sing = false;
        else if (option == "--sing")
            options.idle = false;
        else
            return Parsed::wrong;
    }
    return Parsed::run;
}

void printUsage(std::FILE* to, const char* program)
{
    std::fprintf(to, "usage: %s [--program PATH] [--display NAME] [--seconds S] [--repeat N] [--idle | --sing]"
                     " [--perf PREFIX]\n",
                 program);
}

// The program's threads that used at least half a percent of a core, busiest first.
std::string busyThreads(pid_t program, const windowcpu::ProcessCpu& before, const windowcpu::ProcessCpu& after,
                        double wallSeconds)
{
    auto threads = after.threads;
    for (auto& thread : threads)
    {
        thread.seconds -= before.secondsOf(thread.id);
        if (thread.id == program)
            thread.name = "message";
    }
    std::sort(threads.begin(), threads.end(), [](const auto& a, const auto& b) { return a.seconds > b.seconds; });

    std::string text;
    for (const auto& thread : threads)
    {
        const auto share = 100.0 * thread.seconds / wallSeconds;
        if (share < 0.5)
            break;
        char part[128];
        std::snprintf(part, sizeof part, "%s%s %.1f%%", text.empty() ? "" : ", ", thread.name.c_str(), share);
        text += part;
    }
    return text.empty() ? "none above 0.5%" : text;
}

// Waits, or records the program with perf for that long.
void waitOrRecord(pid_t program, const std::string& perfFile, double seconds)
{
    if (perfFile.empty())
    {
        sleepSeconds(seconds);
        return;
    }
    const auto command = "perf record -q -F 997 --call-graph dwarf,32768 -p " + std::to_string(program) + " -o '"
                       + perfFile + "' -- sleep " + std::to_string(seconds) + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0)
        std::fprintf(stderr, "perf record failed: %s\n", command.c_str());
}

// Measures the program over the given time and prints its share of one core.
bool measure(pid_t program, const char* phase, double seconds, const std::string& perfPrefix)
{
    const auto before = windowcpu::readProcessCpu(program);
    const auto start = std::chrono::steady_clock::now();
    waitOrRecord(program, perfPrefix.empty() ? std::string() : perfPrefix + "-" + phase + ".data", seconds);
    const auto after = windowcpu::readProcessCpu(program);
    const auto wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (! before.valid || ! after.valid)
    {
        std::printf("%s: the program ended during the measurement\n", phase);
        return false;
    }

    const auto whole = 100.0 * (after.seconds - before.seconds) / wall;
    const auto message = 100.0 * (after.secondsOf(program) - before.secondsOf(program)) / wall;
    std::printf("%-8s whole process %5.1f%% of one core, message thread %5.1f%%   (%.1f s; threads: %s)\n", phase,
                whole, message, wall, busyThreads(program, before, after, wall).c_str());
    std::fflush(stdout);
    return true;
}

bool waitForPorts(const testsupport::JackTestClient& client)
{
    for (int waited = 0; waited < startTimeoutMs; waited += 50)
    {
        if (client.portsOf(jackName, true).size() >= 2 && client.portsOf(jackName, false).size() >= 2)
            return true;
        sleepSeconds(0.05);
    }
    return false;
}

int run(const Options& options)
{
    testsupport::JackTestClient probe("pexa-bench-probe", {}, 0.1);
    if (! probe.isOpen())
    {
        std::fprintf(stderr, "No JACK server: run under scripts/with-jack-server.sh (JACK_DEFAULT_SERVER).\n");
        return 1;
    }
    ProgramWindow window;
    if (! window.displayOpen())
    {
        std::fprintf(stderr, "No X display: give --display or run under scripts/with-display.sh.\n");
        return 1;
    }
    const auto voice = sungmelody::melody(probe.sampleRate());

    std::printf("CPU: %s, %ld logical CPUs; load average at start %s\n", benchsupport::cpuModel().c_str(),
                sysconf(_SC_NPROCESSORS_ONLN), windowcpu::loadAverages().c_str());
    std::printf("JACK: %.0f Hz, %d samples a cycle; display %s\n", probe.sampleRate(), probe.bufferSize(),
                std::getenv("DISPLAY"));

    // A fresh home: the program starts as on its first run, on the server's default ports, and
    // leaves the user's files alone.
    const testsupport::TemporaryHome home;
    if (! ProgramProcess::waitUntilNoCopyRuns(600000))
    {
        std::fprintf(stderr, "Another copy of the program kept running; one runs per machine.\n");
        return 1;
    }
    ProgramProcess program(options.program);
    bool shown = false;
    for (int waited = 0; waited < startTimeoutMs && program.isRunning() && ! shown; waited += 200)
        shown = window.waitFor(title, 200);
    if (! shown || ! waitForPorts(probe))
    {
        std::fprintf(stderr, "The program %s showed no window titled \"%s\" with its JACK ports.\n",
                     options.program.c_str(), title.c_str());
        return 1;
    }
    sleepSeconds(3.0);   // start-up settles: fonts, first paints, the device opening

    bool ok = true;
    for (int round = 0; round < options.repeat && ok; ++round)
    {
        if (options.idle)
            ok = measure(program.processId(), "idle", options.seconds, options.perfPrefix);
        if (options.sing && ok)
        {
            testsupport::JackTestClient singer(voiceName, voice, 0.1);
            if (! singer.connectWith(jackName))
            {
                std::fprintf(stderr, "The voice could not be connected to the program's inputs.\n");
                return 1;
            }
            sleepSeconds(2.0);   // the view finds the voice
            ok = measure(program.processId(), "singing", options.seconds, options.perfPrefix);
        }
    }
    std::printf("load average at the end %s\n", windowcpu::loadAverages().c_str());

    window.closeLikeTheWindowManager();
    if (! program.waitForExit(20000))
        std::fprintf(stderr, "The program did not end within 20 s of its window closing; it is killed.\n");
    return ok ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    Options options;
    switch (parse(argc, argv, options))
    {
        case Parsed::help:
            printUsage(stdout, argv[0]);
            return 0;
        case Parsed::wrong:
            printUsage(stderr, argv[0]);
            return 2;
        case Parsed::run:
            break;
    }
    return run(options);
}
