#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <string>
#include <vector>

// The program's top-level window on the X display, seen from outside the program as a user (and
// the window manager) sees it.
class ProgramWindow
{
public:
    ProgramWindow();
    ~ProgramWindow();

    bool displayOpen() const { return display != nullptr; }
    // Waits until a viewable window of that title exists, at most this long (0: looks once); true
    // when found.
    bool waitFor(const std::string& title, int milliseconds);
    // Whether the window found is still there.
    bool exists() const;
    // The X identifier of the window found; 0 before one was.
    unsigned long id() const { return window; }
    juce::Rectangle<int> bounds() const;
    // What the window shows, read back from the X server.
    juce::Image grab() const;
    // Moves the pointer to this point of the window and clicks the left button there (xdotool),
    // holding it down this long.
    void click(juce::Point<int> position, int holdMilliseconds = 150) const;
    // Asks the window to close the way a window manager's close button does (WM_DELETE_WINDOW).
    void closeLikeTheWindowManager() const;

private:
    void* display = nullptr; // the X connection, a Display*
    unsigned long window = 0;
};

// The order in which windows go, as the X server tells it: its reports of their destruction,
// watched from construction on, on one connection of its own. A window its program destroyed
// shows before those that went only because the program ended.
class WindowEnds
{
public:
    explicit WindowEnds(std::vector<unsigned long> windowIds);
    ~WindowEnds();

    WindowEnds(const WindowEnds&) = delete;
    WindowEnds& operator=(const WindowEnds&) = delete;

    // Waits, at most this long, until every window watched has gone; the ones gone, in the order
    // in which they went.
    std::vector<unsigned long> waitForAll(int milliseconds);

private:
    void* display = nullptr; // a Display*
    std::vector<unsigned long> watched, gone;
};
