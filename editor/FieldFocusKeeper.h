#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Tells a text field's focus lost to the user from focus handed around by the window system, and
// ends the field only for the first. A popup menu closing, or a window manager whose focus
// follows the pointer handing the focus over late, gives the focus back to the field's owner, to
// a window that holds the owner (a standalone program's main window) or to no component at all;
// with no press and no key past the field since it was shown, the field takes it back. When the
// window itself has lost the focus, the field waits for it: the framework gives the field the
// focus again with the window's. Anything else ends the field: a press, a key that the field
// does not take (Tab), the focus landing on another control or on another of the program's
// windows.
//
// Message thread only.
class FieldFocusKeeper : private juce::FocusChangeListener
{
public:
    // `field` is a child of `owner`; `endField` hides it without taking what was typed.
    FieldFocusKeeper(juce::Component& field, juce::Component& owner, std::function<void()> endField);
    ~FieldFocusKeeper() override;

    // The field has been shown and given the focus.
    void fieldShown();
    // A key reached the owner without the field taking it.
    void keyPassedField();
    // The field's focus-lost handler.
    void fieldLostFocus();

private:
    void globalFocusChanged(juce::Component* focusedComponent) override;
    void followFocus(juce::Component* focused);
    bool userMovedOn() const;
    bool holdsOwner(const juce::Component& focused) const;
    bool windowHasFocus() const;
    void waitForLanding(bool wait);

    juce::Component& field;
    juce::Component& owner;
    std::function<void()> endField;
    juce::Time pressWhenShown;     // the latest press of any pointer when the field was shown
    bool keyPassed = false;
    bool waitingForLanding = false;

    JUCE_DECLARE_NON_COPYABLE(FieldFocusKeeper)
};
