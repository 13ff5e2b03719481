#include "PexaApp.h"

#include "DataFolder.h"

namespace
{
constexpr int quitRetryMs = 100;
}

PexaApp::~PexaApp()
{
    mainWindow.reset();
}

const juce::String PexaApp::getApplicationName() { return "Quorvel Pexa"; }
const juce::String PexaApp::getApplicationVersion() { return "1.0.0"; }
bool PexaApp::moreThanOneInstanceAllowed() { return false; }

void PexaApp::initialise(const juce::String&)
{
    // First, so that a signal during the start waits for the message loop instead of killing.
    quitSignals = std::make_unique<QuitSignals>([this] { systemRequestedQuit(); });
    auto window = std::make_unique<PexaWindow>(dataFolder());
    window->startUp();
    mainWindow = std::move(window);
}

void PexaApp::shutdown()
{
    mainWindow.reset();
}

void PexaApp::anotherInstanceStarted(const juce::String&) {}

void PexaApp::systemRequestedQuit()
{
    auto* modals = juce::ModalComponentManager::getInstance();
    const int active = modals->getNumModalComponents();

    // Index 0 is the topmost; a cancelled component no longer counts, so the indices of the
    // ones above it stay as they were.
    for (int i = active; --i >= 0;)
        if (auto* component = modals->getModalComponent(i))
            component->exitModalState(0);

    // Counted before the dismissals: a pass that cancels one dialog waits 100 ms, and a later pass
    // quits.
    if (active == 0)
        quit();
    else
        juce::Timer::callAfterDelay(quitRetryMs, retryQuit);
}

void PexaApp::retryQuit()
{
    // The application may be gone when the delay ends.
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->systemRequestedQuit();
}

void PexaApp::suspended() {}
void PexaApp::resumed() {}
void PexaApp::unhandledException(const std::exception*, const juce::String&, int) {}
void PexaApp::memoryWarningReceived() {}
bool PexaApp::backButtonPressed() { return false; }
