/*
 * Shows a component as a real X window, drives it with xdotool and reads back the pixels the X
 * server holds for it. ShownWindow's constructor pumps messages until the window is viewable; its
 * pointer and key methods then build a single argument list and hand it to xdotool(), which runs
 * the program before dispatching the resulting events. Window checks and pixel reads use
 * short-lived Xlib connections opened here, closed by DisplayPtr.
 */
#include "WindowPixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <memory>

namespace juce
{
// JUCE's Linux message loop step; the library builds without modal loops, so its
// runDispatchLoopUntil is not there.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace windowtest
{
namespace
{
struct DisplayCloser
{
    // unique_ptr skips the deleter for null, so a failed XOpenDisplay needs no special case.
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

DisplayPtr openDisplay()
{
    return DisplayPtr(XOpenDisplay(nullptr));
}

bool isViewable(Display* display, unsigned long window)
{
    XWindowAttributes attributes {};
    // IsViewable also requires every ancestor to be mapped, so a window inside a still unmapped
    // frame does not count.
    return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

// The value of one colour channel of a pixel, scaled to 0..255, for a channel mask of the visual.
juce::uint8 channel(unsigned long pixel, unsigned long mask)
{
    // A zero mask has no set bit at which the loop below could stop.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0)
        ++shift;
    const unsigned long maximum = mask >> shift;
    // Scales by the channel's own maximum: mask 0xf800 gives shift 11 and maximum 31, so a field
    // of 16 becomes 16 * 255 / 31 = 131 and 31 becomes 255.
    return static_cast<juce::uint8>(((pixel & mask) >> shift) * 255u / maximum);
}
} // namespace

bool displayAvailable()
{
    return std::getenv("DISPLAY") != nullptr && openDisplay() != nullptr;
}

juce::Image readWindowPixels(void* xDisplay, unsigned long window, int width, int height)
{
    if (xDisplay == nullptr || window == 0 || width <= 0 || height <= 0)
        return {};
    // Child windows inside the rectangle are read too, which is how an embedded editor shows up. X
    // requires the window to be viewable and the rectangle to lie on the screen.
    XImage* pixels = XGetImage(static_cast<Display*>(xDisplay), window, 0, 0, static_cast<unsigned>(width),
                               static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (pixels == nullptr)
        return {};

    // Left uncleared because the loops write every pixel.
    juce::Image image(juce::Image::RGB, width, height, false);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const unsigned long pixel = XGetPixel(pixels, x, y);
            image.setPixelAt(x, y,
                             juce::Colour(channel(pixel, pixels->red_mask), channel(pixel, pixels->green_mask),
                                          channel(pixel, pixels->blue_mask)));
        }
    XDestroyImage(pixels);
    return image;
}

void pumpMessages(int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
}

bool pumpMessagesUntil(const std::function<bool()>& done, int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(milliseconds);
    // The condition is tested before the clock, so one that already holds returns at once. It runs
    // repeatedly and should have no side effects.
    while (!done() && juce::Time::getMillisecondCounter() < end)
        pumpMessages(20);
    return done();
}

ShownWindow::ShownWindow(juce::Component& component, const juce::String& title) : content(component)
{
    content.setName(title);
    content.setVisible(true);
    content.addToDesktop(juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowAppearsOnTaskbar);

    const auto display = openDisplay();
    if (display == nullptr || content.getPeer() == nullptr)
        return;

    // The window manager maps the window some time after the request; then let it paint.
    for (int attempt = 0; attempt < 300 && !isViewable(display.get(), windowId()); ++attempt)
        pumpMessages(10);
    // The loop also ends after 300 tries, about three seconds; returning here leaves shown false.
    if (!isViewable(display.get(), windowId()))
        return;
    content.repaint();
    pumpMessages(300);
    shown = true;
}

ShownWindow::~ShownWindow()
{
    content.removeFromDesktop();
    pumpMessages(20);
}

unsigned long ShownWindow::windowId() const
{
    auto* peer = content.getPeer();
    // 0 stands for no window, which grab() and readWindowPixels() turn into an empty image.
    return peer == nullptr ? 0 : reinterpret_cast<unsigned long>(peer->getNativeHandle());
}

juce::Image ShownWindow::grab() const
{
    const auto display = openDisplay();
    if (display == nullptr || windowId() == 0)
        return {};
    XSync(display.get(), False);
    return readWindowPixels(display.get(), windowId(), content.getWidth(), content.getHeight());
}

void ShownWindow::pointTo(juce::Point<int> position) const
{
    xdotool(pointerAt(position));
}

void ShownWindow::click(juce::Point<int> position) const
{
    auto arguments = pointerAt(position);
    arguments.addArray({ "click", "1" });
    xdotool(arguments);
}

void ShownWindow::drag(juce::Point<int> from, juce::Point<int> to, int steps) const
{
    // The whole gesture goes into one xdotool run, keeping press, moves and release in order.
    // Multiplying before dividing makes the last step land exactly on the target: from x 10 to 50
    // in 8 steps gives 15, 20, up to 50.
    auto arguments = pointerAt(from);
    arguments.addArray({ "mousedown", "1" });
    for (int step = 1; step <= steps; ++step)
    {
        arguments.addArray({ "sleep", "0.02" });
        arguments.addArray(pointerAt(from + (to - from) * step / steps));
    }
    arguments.addArray({ "mouseup", "1" });
    xdotool(arguments);
}

void ShownWindow::doubleClick(juce::Point<int> position) const
{
    auto arguments = pointerAt(position);
    arguments.addArray({ "click", "--repeat", "2", "--delay", "80", "1" });
    xdotool(arguments);
}

void ShownWindow::pressKeys(const juce::StringArray& keys) const
{
    // Without --window, xdotool produces real key input that follows the focus.
    juce::StringArray arguments { "key", "--delay", "60" };
    arguments.addArray(keys);
    xdotool(arguments);
}

juce::StringArray ShownWindow::pointerAt(juce::Point<int> position) const
{
    // --window makes the coordinates relative to the window; callers append further commands to
    // this list.
    return { "mousemove", "--window", juce::String(windowId()), juce::String(position.x), juce::String(position.y) };
}

void focusNoWindow()
{
    if (const auto display = openDisplay())
    {
        XSetInputFocus(display.get(), None, RevertToNone, CurrentTime);
        XSync(display.get(), False);
    }
    pumpMessages(200);
}

void xdotool(const juce::StringArray& arguments)
{
    juce::StringArray command { "xdotool" };
    command.addArray(arguments);
    juce::ChildProcess process;
    if (process.start(command))
        process.waitForProcessToFinish(5000);
    // JUCE messages are not dispatched during the wait above, so the window handles its input
    // here.
    pumpMessages(200);
}
} // namespace windowtest
