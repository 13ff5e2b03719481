#include "FieldFocusKeeper.h"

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

FieldFocusKeeper::FieldFocusKeeper(juce::Component& fieldToKeep, juce::Component& fieldOwner, std::function<void()> end)
    : field(fieldToKeep), owner(fieldOwner), endField(std::move(end))
{
}

FieldFocusKeeper::~FieldFocusKeeper()
{
    waitForLanding(false);
}

void FieldFocusKeeper::fieldShown()
{
    waitForLanding(false);
    pressWhenShown = latestPressTime();
    keyPassed = false;
}

void FieldFocusKeeper::keyPassedField()
{
    keyPassed = true;
}

void FieldFocusKeeper::fieldLostFocus()
{
    followFocus(juce::Component::getCurrentlyFocusedComponent());
}

void FieldFocusKeeper::globalFocusChanged(juce::Component* focusedComponent)
{
    // Nothing focused yet: the window has not had the focus back.
    if (focusedComponent != nullptr)
        followFocus(focusedComponent);
}

void FieldFocusKeeper::followFocus(juce::Component* focused)
{
    waitForLanding(false);
    if (! field.isVisible() || field.hasKeyboardFocus(true))
        return;

    if (userMovedOn())
        endField();
    else if (focused == nullptr && ! windowHasFocus())
        waitForLanding(true); // the window lost the focus; when it comes back, the field has it again
    else if (focused == nullptr || holdsOwner(*focused))
        field.grabKeyboardFocus();
    else
        endField();
}

bool FieldFocusKeeper::userMovedOn() const
{
    return keyPassed || latestPressTime() != pressWhenShown;
}

bool FieldFocusKeeper::holdsOwner(const juce::Component& focused) const
{
    return &focused == &owner || focused.isParentOf(&owner);
}

bool FieldFocusKeeper::windowHasFocus() const
{
    const auto* peer = field.getPeer();
    return peer != nullptr && peer->isFocused();
}

void FieldFocusKeeper::waitForLanding(bool wait)
{
    if (wait == waitingForLanding)
        return;
    waitingForLanding = wait;
    if (wait)
        juce::Desktop::getInstance().addFocusChangeListener(this);
    else
        juce::Desktop::getInstance().removeFocusChangeListener(this);
}
