#pragma once

#include "PexaWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The standalone program: one instance at a time, one main window, and a quit that first
// dismisses any modal window (the audio settings dialog) and retries until none is left.
class PexaApp : public juce::JUCEApplication
{
public:
    ~PexaApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted(const juce::String& commandLine) override;
    void systemRequestedQuit() override;
    void suspended() override;
    void resumed() override;
    void unhandledException(const std::exception* exception, const juce::String& sourceFilename, int lineNumber) override;
    void memoryWarningReceived() override;
    bool backButtonPressed() override;

private:
    static void retryQuit();

    std::unique_ptr<PexaWindow> mainWindow;
};
