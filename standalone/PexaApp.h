#pragma once

#include "PexaWindow.h"
#include "QuitSignals.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The standalone program: one instance at a time, one main window, and a quit that first
// dismisses any modal window (the audio settings dialog) and retries until none is left. The
// close button, SIGTERM, SIGHUP and SIGINT all quit that way.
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

    // Goes after the window, so that a signal during the teardown (which saves) cannot end it.
    std::unique_ptr<QuitSignals> quitSignals;
    std::unique_ptr<PexaWindow> mainWindow;
};
