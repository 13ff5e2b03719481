/*
 * Finds another program's window by its title, reads its place and pixels, sends it clicks and
 * close requests, and records the order in which windows are destroyed. ProgramWindow::waitFor
 * stores the id that the other methods work on, so it has to succeed first; until then exists() is
 * false and bounds() is empty. Both classes open an X connection of their own and close it in
 * their destructors, so the events WindowEnds waits for never mix with ProgramWindow's queries.
 */
#include "ProgramWindow.h"
#include "WindowPixels.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace
{
// Ignored rather than fatal: a window may vanish between finding it and asking about it.
int ignoreErrors(Display*, XErrorEvent*)
{
    return 0;
}

// WM_NAME as its bytes: JUCE writes it as UTF8_STRING, which XFetchName does not read.
std::string nameOf(Display* display, Window window)
{
    XTextProperty property {};
    std::string result;
    if (XGetWMName(display, window, &property) != 0 && property.value != nullptr)
    {
        result.assign(reinterpret_cast<const char*>(property.value), property.nitems);
        // Xlib allocated the bytes, so they are copied by their count and then given back with
        // XFree.
        XFree(property.value);
    }
    return result;
}

// Searches depth first below the parent, since a window manager may put a program's window inside
// a frame of its own. The first match wins; a hidden window of that title is passed over, but its
// children are still searched. 0 when nothing matches.
Window findViewable(Display* display, Window parent, const std::string& title)
{
    Window root = 0, parentReturn = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display, parent, &root, &parentReturn, &children, &count) == 0)
        return 0;

    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i)
    {
        XWindowAttributes attributes {};
        if (nameOf(display, children[i]) == title && XGetWindowAttributes(display, children[i], &attributes) != 0
            && attributes.map_state == IsViewable)
            found = children[i];
        else
            found = findViewable(display, children[i], title);
    }
    if (children != nullptr)
        XFree(children);
    return found;
}

Display* xDisplay(void* display)
{
    return static_cast<Display*>(display);
}
} // namespace

ProgramWindow::ProgramWindow() : display(XOpenDisplay(nullptr))
{
    // Xlib keeps one error handler for the whole process, and its default one exits on an error
    // such as a stale window id.
    XSetErrorHandler(ignoreErrors);
}

ProgramWindow::~ProgramWindow()
{
    if (display != nullptr)
        XCloseDisplay(xDisplay(display));
}

bool ProgramWindow::waitFor(const std::string& title, int milliseconds)
{
    if (display == nullptr)
        return false;
    // Looks at least once, so that a wait of 0 asks whether the window is there now.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;)
    {
        // Each look overwrites the stored id, so a wait that fails leaves 0 and forgets a window
        // found earlier.
        window = findViewable(xDisplay(display), DefaultRootWindow(xDisplay(display)), title);
        if (window != 0)
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

bool ProgramWindow::exists() const
{
    XWindowAttributes attributes {};
    return display != nullptr && window != 0 && XGetWindowAttributes(xDisplay(display), window, &attributes) != 0;
}

juce::Rectangle<int> ProgramWindow::bounds() const
{
    XWindowAttributes attributes {};
    // The window may go between the two queries, so the second is checked as well.
    if (! exists() || XGetWindowAttributes(xDisplay(display), window, &attributes) == 0)
        return {};
    Window child = 0;
    int left = 0, top = 0;
    // The position in the attributes is relative to the parent, perhaps a frame, so the window's
    // own corner is translated to the root instead.
    XTranslateCoordinates(xDisplay(display), window, DefaultRootWindow(xDisplay(display)), 0, 0, &left, &top, &child);
    return { left, top, attributes.width, attributes.height };
}

juce::Image ProgramWindow::grab() const
{
    const auto area = bounds();
    return windowtest::readWindowPixels(display, window, area.getWidth(), area.getHeight());
}

void ProgramWindow::click(juce::Point<int> position, int holdMilliseconds) const
{
    // xdotool moves in screen coordinates: point (50, 12) of a window at (100, 60) is clicked at
    // (150, 72). The call blocks until the button is released, so a hold of 1500 ms keeps the
    // caller for over 1.5 s.
    const auto at = bounds().getPosition() + position;
    // Held a moment, as a hand does: a press and release in one go can both pass before a slow
    // build's popup menu looks at the button.
    const auto command = "xdotool mousemove --sync " + std::to_string(at.x) + " " + std::to_string(at.y)
                       + " sleep 0.1 mousedown 1 sleep " + std::to_string(holdMilliseconds / 1000.0)
                       + " mouseup 1";
    if (std::system(command.c_str()) != 0)
        return;
}

void ProgramWindow::closeLikeTheWindowManager() const
{
    if (! exists())
        return;
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(xDisplay(display), "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(xDisplay(display), "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the event goes to the client that created the window, which decides
    // itself whether to close. The flush then pushes the request out of Xlib's buffer.
    XSendEvent(xDisplay(display), window, False, NoEventMask, &event);
    XFlush(xDisplay(display));
}

WindowEnds::WindowEnds(std::vector<unsigned long> windowIds) : display(XOpenDisplay(nullptr)), watched(std::move(windowIds))
{
    if (display == nullptr)
        return;
    XSetErrorHandler(ignoreErrors);
    for (const auto id : watched)
        XSelectInput(xDisplay(display), id, StructureNotifyMask);
    // The round trip makes sure the server has taken the selections before the constructor
    // returns, so a window destroyed right afterwards is still reported.
    XSync(xDisplay(display), False);
}

WindowEnds::~WindowEnds()
{
    if (display != nullptr)
        XCloseDisplay(xDisplay(display));
}

std::vector<unsigned long> WindowEnds::waitForAll(int milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (display != nullptr && gone.size() < watched.size() && std::chrono::steady_clock::now() < end)
    {
        // Takes the queued events in the order the server sent them, which gives the order of the
        // result. The same selection also reports moves and unmaps, hence the test of the type.
        while (XPending(xDisplay(display)) > 0)
        {
            XEvent event {};
            XNextEvent(xDisplay(display), &event);
            const auto id = event.xdestroywindow.window;
            if (event.type == DestroyNotify && std::find(watched.begin(), watched.end(), id) != watched.end()
                && std::find(gone.begin(), gone.end(), id) == gone.end())
                gone.push_back(id);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The list is a member, so a later call keeps the windows already seen; after a timeout it
    // holds only those gone so far.
    return gone;
}
