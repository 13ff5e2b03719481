#include "NameField.h"

#include <algorithm>

namespace
{
// The time of the latest press of any mouse, pen or finger on one of the program's windows.
juce::Time latestPressTime()
{
    juce::Time latest;
    for (const auto& source : juce::Desktop::getInstance().getMouseSources())
        latest = std::max(latest, source.getLastMouseDownTime());
    return latest;
}
} // namespace

NameField::~NameField()
{
    waitForLanding(false);
}

void NameField::focusTaken()
{
    waitForLanding(false);
    pressWhenTaken = latestPressTime();
    keyPassedOn = false;
}

bool NameField::keyPressed(const juce::KeyPress& key)
{
    if (juce::TextEditor::keyPressed(key))
        return true;
    keyPassedOn = true;
    return false;
}

// Called while the focus moves, with the component that takes it already focused: taking it back
// here comes before any event that follows, typed keys included.
void NameField::focusLost(FocusChangeType cause)
{
    juce::TextEditor::focusLost(cause);
    followFocus(getCurrentlyFocusedComponent());
}

void NameField::globalFocusChanged(juce::Component* focusedComponent)
{
    // Nothing focused yet: the window has not had the focus back.
    if (focusedComponent != nullptr)
        followFocus(focusedComponent);
}

void NameField::followFocus(juce::Component* focused)
{
    waitForLanding(false);
    if (! isVisible() || hasKeyboardFocus(true))
        return;

    if (userMovedOn())
    {
        if (onMovedOn)
            onMovedOn();
    }
    else if (focused == nullptr && ! windowHasFocus())
        waitForLanding(true);
    else if (focused == nullptr || focused->isParentOf(this))
        grabKeyboardFocus();
    else if (onMovedOn)
        onMovedOn();
}

bool NameField::userMovedOn() const
{
    return keyPassedOn || latestPressTime() != pressWhenTaken;
}

bool NameField::windowHasFocus() const
{
    const auto* peer = getPeer();
    return peer != nullptr && peer->isFocused();
}

void NameField::waitForLanding(bool wait)
{
    if (wait == waitingForLanding)
        return;
    waitingForLanding = wait;
    if (wait)
        juce::Desktop::getInstance().addFocusChangeListener(this);
    else
        juce::Desktop::getInstance().removeFocusChangeListener(this);
}
