/*
 * Acts as a JACK client with two outputs and two inputs, which plays a looping signal into another
 * client while recording what comes back. JACK calls process() on its own thread; the test's
 * thread calls the other methods. The two meet in recordRequested, by which a recording is asked
 * for, and recordedCount, which says how many samples are ready to read.
 */
#include "JackTestClient.h"

#include <jack/jack.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace testsupport
{
struct JackTestClient::Ports
{
    jack_port_t* out[2] {};
    jack_port_t* in[2] {};
};

namespace
{
jack_client_t* handle(void* client)
{
    return static_cast<jack_client_t*>(client);
}
} // namespace

JackTestClient::JackTestClient(const std::string& name, std::vector<float> playback, double maxRecordSeconds)
    : ports(std::make_unique<Ports>()), signal(std::move(playback))
{
    jack_status_t status {};
    // JackNoStartServer makes this fail when no server is running instead of launching one.
    auto* opened = jack_client_open(name.c_str(), JackNoStartServer, &status);
    if (opened == nullptr)
        return;

    // Allocated in full before activation, as the real-time callback must not allocate. At 48000
    // Hz, 2 seconds take 96000 samples per channel.
    const auto capacity = static_cast<std::size_t>(maxRecordSeconds * jack_get_sample_rate(opened));
    for (auto& channel : recorded)
        channel.assign(capacity, 0.0f);

    for (int i = 0; i < 2; ++i)
    {
        const auto index = std::to_string(i + 1);
        ports->out[i] = jack_port_register(opened, ("out_" + index).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        ports->in[i] = jack_port_register(opened, ("in_" + index).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }

    // Has to be set before activation, when JACK starts calling it.
    jack_set_process_callback(opened, process, this);
    if (jack_activate(opened) != 0)
    {
        jack_client_close(opened);
        return;
    }
    // Set only after everything succeeded, so a null client tells the other methods that there is
    // no connection.
    client = opened;
}

JackTestClient::~JackTestClient()
{
    if (client != nullptr)
    {
        // Ends the callbacks before the members they use are destroyed.
        jack_deactivate(handle(client));
        jack_client_close(handle(client));
    }
}

double JackTestClient::sampleRate() const
{
    return client != nullptr ? jack_get_sample_rate(handle(client)) : 0.0;
}

int JackTestClient::bufferSize() const
{
    return client != nullptr ? static_cast<int>(jack_get_buffer_size(handle(client))) : 0;
}

std::vector<std::string> JackTestClient::portsOf(const std::string& clientName, bool inputs) const
{
    std::vector<std::string> names;
    if (client == nullptr)
        return names;

    const auto flags = inputs ? JackPortIsInput : JackPortIsOutput;
    if (const char** found = jack_get_ports(handle(client), nullptr, JACK_DEFAULT_AUDIO_TYPE, flags))
    {
        // The colon keeps a client "synth" from matching the ports of "synth2".
        const auto prefix = clientName + ":";
        for (const char** port = found; *port != nullptr; ++port)
            if (std::strncmp(*port, prefix.c_str(), prefix.size()) == 0)
                names.emplace_back(*port);
        jack_free(found);
    }
    // Puts names such as out_1 and out_2 in order, so that connectWith() pairs the channels by
    // position.
    std::sort(names.begin(), names.end());
    return names;
}

bool JackTestClient::connectWith(const std::string& clientName)
{
    const auto theirInputs = portsOf(clientName, true);
    const auto theirOutputs = portsOf(clientName, false);
    if (client == nullptr || theirInputs.size() < 2 || theirOutputs.size() < 2)
        return false;

    bool connected = true;
    for (std::size_t i = 0; i < 2; ++i)
    {
        const auto ours = [&](jack_port_t* port) { return std::string(jack_port_name(port)); };
        const int toThem = jack_connect(handle(client), ours(ports->out[i]).c_str(), theirInputs[i].c_str());
        const int fromThem = jack_connect(handle(client), theirOutputs[i].c_str(), ours(ports->in[i]).c_str());
        // EEXIST means the connection was already there, so calling this again still succeeds.
        connected = connected && (toThem == 0 || toThem == EEXIST) && (fromThem == 0 || fromThem == EEXIST);
    }
    return connected;
}

void JackTestClient::startRecording()
{
    // Only leaves a request; the audio thread restarts the count in its next cycle. Until then
    // recording() still returns the earlier samples.
    recordRequested.store(true);
}

std::vector<float> JackTestClient::recording(int channel) const
{
    // Pairs with the release store in processCycle(): samples below this count are fully written.
    const auto count = recordedCount.load(std::memory_order_acquire);
    const auto& samples = recorded[channel];
    return { samples.begin(), samples.begin() + static_cast<long>(count) };
}

double JackTestClient::recordedSeconds() const
{
    const double rate = sampleRate();
    return rate > 0.0 ? static_cast<double>(recordedCount.load()) / rate : 0.0;
}

int JackTestClient::process(unsigned int frames, void* self)
{
    static_cast<JackTestClient*>(self)->processCycle(frames);
    return 0;
}

void JackTestClient::processCycle(unsigned int frames)
{
    for (auto* port : ports->out)
    {
        auto* out = static_cast<float*>(jack_port_get_buffer(port, frames));
        // Wraps within a cycle: with 1000 samples, position 900 and 256 frames, frame 100 plays
        // sample 0 and the next cycle starts at 156.
        for (unsigned int i = 0; i < frames; ++i)
            out[i] = signal.empty() ? 0.0f : signal[(playPosition + i) % signal.size()];
    }
    if (! signal.empty())
        playPosition = (playPosition + frames) % signal.size();

    if (recordRequested.exchange(false))
        recordedCount.store(0, std::memory_order_release);

    // Relaxed is enough, as no other thread writes the count.
    const auto start = recordedCount.load(std::memory_order_relaxed);
    // Clips to the space left: 100 free samples take 100 of 256 frames, and a full buffer takes
    // none.
    const auto count = std::min<std::size_t>(frames, recorded[0].size() - start);
    for (int channel = 0; channel < 2; ++channel)
    {
        const auto* in = static_cast<const float*>(jack_port_get_buffer(ports->in[channel], frames));
        std::copy(in, in + count, recorded[channel].begin() + static_cast<long>(start));
    }
    // Published only after both channels are copied.
    recordedCount.store(start + count, std::memory_order_release);
}
} // namespace testsupport
