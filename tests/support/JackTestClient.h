#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

// A JACK client of the tests on the server the environment names (JACK_DEFAULT_SERVER): two
// output ports that play a signal on a loop, and two input ports whose audio it records on
// request. Its process callback only copies samples into buffers sized at construction.
namespace testsupport
{
class JackTestClient
{
public:
    JackTestClient(const std::string& name, std::vector<float> signal, double maxRecordSeconds);
    ~JackTestClient();

    JackTestClient(const JackTestClient&) = delete;
    JackTestClient& operator=(const JackTestClient&) = delete;

    bool isOpen() const { return client != nullptr; }
    double sampleRate() const;
    int bufferSize() const;

    // The names of the ports of another client ("client:port"), inputs or outputs.
    std::vector<std::string> portsOf(const std::string& clientName, bool inputs) const;
    // Connects our outputs to the other client's inputs and its outputs to our inputs, port by
    // port in order; true when every pair is connected (connections already there count).
    bool connectWith(const std::string& clientName);

    // Records from the next cycle on, replacing what was recorded before.
    void startRecording();
    // What input channel 0 or 1 received since startRecording.
    std::vector<float> recording(int channel) const;
    double recordedSeconds() const;

private:
    static int process(unsigned int frames, void* self);
    void processCycle(unsigned int frames);

    struct Ports;
    void* client = nullptr;
    std::unique_ptr<Ports> ports;
    std::vector<float> signal;
    std::size_t playPosition = 0;
    std::vector<float> recorded[2];
    std::atomic<bool> recordRequested { false };
    std::atomic<std::size_t> recordedCount { 0 };
};
} // namespace testsupport
