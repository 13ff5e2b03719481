#include "PexaApp.h"

// The application factory the framework's entry calls.
juce::JUCEApplicationBase* createApplication();
juce::JUCEApplicationBase* createApplication()
{
    return new PexaApp();
}

// The framework's entry: message manager, single-instance check, PexaApp::initialise, the message
// loop until quit, then shutdown.
int main(int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = &createApplication;
    return juce::JUCEApplicationBase::main(argc, const_cast<const char**>(argv));
}
