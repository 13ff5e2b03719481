#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Test helpers for real windows on the X display (scripts/test.sh runs every test under Xvfb with
// a window manager). Message thread only.
namespace windowtest
{
// True when an X display can be opened (DISPLAY set and reachable).
bool displayAvailable();

// The top-left width x height pixels of an X window as the X server shows them (XGetImage), or an
// empty image when they cannot be read. xDisplay is an open Xlib Display*.
juce::Image readWindowPixels(void* xDisplay, unsigned long window, int width, int height);

// Runs JUCE's message loop for about this long: repaints, timers and window events happen.
void pumpMessages(int milliseconds);
// Dispatches messages until `done` holds or at most `milliseconds` have passed; returns `done()`.
// For what the screen shows after the editor's timer has caught up, on a machine of any speed.
bool pumpMessagesUntil(const std::function<bool()>& done, int milliseconds);

// Runs xdotool with the arguments (real X input: pointer moves and clicks in screen coordinates,
// typed text, keys), then lets the events arrive.
void xdotool(const juce::StringArray& arguments);

// Takes the keyboard focus away from every window (X focus None), as a window manager may for a
// moment while it hands the focus over; then lets the events arrive.
void focusNoWindow();

// Shows a component as a top-level window of its own size, with a title bar, until destroyed.
// The component is not owned and must outlive the window.
class ShownWindow
{
public:
    explicit ShownWindow(juce::Component& content, const juce::String& title = "Pexa test window");
    ~ShownWindow();

    // True once the window manager has mapped the window and it has been painted.
    bool isShown() const { return shown; }
    // The X window id of the component's own window.
    unsigned long windowId() const;
    // The window's pixels as the X server shows them (the component's size), read back with XGetImage.
    juce::Image grab() const;
    // Moves the pointer onto a point of the component, where a user's hand would be; on a window
    // manager whose focus follows the pointer (twm) that focuses the window.
    void pointTo(juce::Point<int> position) const;
    // Moves the pointer to a point of the component and clicks the left button there (xdotool),
    // then lets the events arrive.
    void click(juce::Point<int> position) const;
    // Presses the left button at one point, moves the pointer to the other in steps and releases.
    void drag(juce::Point<int> from, juce::Point<int> to, int steps = 8) const;
    // Presses and releases the keys one after another (xdotool key names, such as "Down" or
    // "Return"), sent to the window that has the keyboard focus.
    void pressKeys(const juce::StringArray& keys) const;
    // Two left clicks 80 ms apart at a point: a double-click.
    void doubleClick(juce::Point<int> position) const;

private:
    juce::StringArray pointerAt(juce::Point<int> position) const;

    juce::Component& content;
    bool shown = false;
};
} // namespace windowtest
