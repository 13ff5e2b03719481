#include <juce_audio_devices/juce_audio_devices.h>

#include <gtest/gtest.h>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/common_interface_defs.h>

namespace
{
// JACK cancels its process thread asynchronously when a client closes. ThreadSanitizer writes
// every report, including those it then suppresses (the race inside JUCE's JACK device), on the
// thread that found it, and the first report has it read the process's memory map and the debug
// lines of the framework's large units: a cancellation in the middle of that reading ends the
// process. Having it read them at the start leaves only a short lookup to the reports.
void readDebugLinesOnce()
{
    char text[256];
    for (auto* code : { reinterpret_cast<void*>(&juce::Time::getMillisecondCounter),
                        reinterpret_cast<void*>(&juce::AudioIODeviceType::createAudioIODeviceType_JACK) })
        __sanitizer_symbolize_pc(code, "%p %F %L", text, sizeof(text));
}
} // namespace
#endif

// Processors, device managers and windows want JUCE's message side for the whole run.
int main(int argc, char** argv)
{
#if defined(__SANITIZE_THREAD__)
    readDebugLinesOnce();
#endif
    testing::InitGoogleTest(&argc, argv);
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
