#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// A text field for a name, shown in place for as long as the user stays with it. It tells focus
// lost to the user from focus handed around by the window system. A popup menu closing, or a
// window manager whose focus follows the pointer handing the focus over late, gives the focus
// to a component that holds the field (the editor, a window around it) or to none; with no
// press and no key passed on since the field took the focus, the field takes it back at once,
// before any key that follows. When the window itself has lost the focus, the field waits: the
// framework gives it the focus again with the window's. Anything else is the user moving on: a
// press, a key that the field does not take (Tab), the focus landing on another control or on
// another of the program's windows.
//
// Message thread only.
class NameField : public juce::TextEditor,
                  private juce::FocusChangeListener
{
public:
    NameField() = default;
    ~NameField() override;

    // Called when the user moves on from the field; the owner hides it there.
    std::function<void()> onMovedOn;

    // The field has been shown and given the focus: the user is with it from now on.
    void focusTaken();

    bool keyPressed(const juce::KeyPress& key) override;
    void focusLost(FocusChangeType cause) override;

private:
    void globalFocusChanged(juce::Component* focusedComponent) override;
    void followFocus(juce::Component* focused);
    bool userMovedOn() const;
    bool windowHasFocus() const;
    void waitForLanding(bool wait);

    juce::Time pressWhenTaken;     // the latest press of any pointer when the field took the focus
    bool keyPassedOn = false;
    bool waitingForLanding = false;

    JUCE_DECLARE_NON_COPYABLE(NameField)
};
