/*
 * Builds the four sheets as Board components. A Board owns its child widgets and can also carry a
 * painter, a closure drawn beneath them. States a widget can hold by itself, such as lit or
 * disabled, are shown by real children. Hovered and pressed buttons, menu rows and tooltips are
 * drawn by calling the look's own methods from the painter. Those painters keep a reference to the
 * look in the Context, so the look must outlive the board.
 */
#include "Boards.h"

#include <MenuArrowText.h>
#include <settingsui/Chip.h>
#include <settingsui/Gear.h>
#include <settingsui/Readout.h>
#include <settingsui/Switch.h>

namespace snapshot
{
namespace
{
// A component that owns its children and paints an optional extra layer under them.
class Board : public juce::Component
{
public:
    // Takes ownership and hands back a reference of the concrete type, so callers can go on
    // setting fields after the move. The reference stays good for the board's lifetime, because
    // the vector moves only the pointers when it grows, not the components. Bounds are relative to
    // the board.
    template <typename ComponentType>
    ComponentType& add(std::unique_ptr<ComponentType> child, juce::Rectangle<int> bounds)
    {
        // Taken before the move below, which leaves child null.
        auto& added = *child;
        child->setBounds(bounds);
        addAndMakeVisible(*child);
        children.push_back(std::move(child));
        return added;
    }

    // JUCE paints a parent before its children, which puts the painter's drawing underneath. A
    // sheet made only of widgets leaves painter empty, and calling an empty std::function would
    // throw, hence the test.
    void paint(juce::Graphics& g) override
    {
        if (painter)
            painter(g);
    }

    std::function<void(juce::Graphics&)> painter;

private:
    // Destroyed before the Component base, so each child can still detach itself from a living
    // parent.
    std::vector<std::unique_ptr<juce::Component>> children;
};

const juce::String arrow = juce::String("  ") + juce::String::charToString(menuArrowCharacter);

// Each listed name becomes a property set to true on the button. The edges argument is a bit mask
// of juce::Button connection flags, with 0 for a button that stands alone.
std::unique_ptr<juce::TextButton> button(const juce::String& text, std::initializer_list<const char*> properties,
                                         bool lit = false, int edges = 0)
{
    auto b = std::make_unique<juce::TextButton>(text);
    for (const auto* property : properties)
        b->getProperties().set(property, true);
    // Set without notification, since this only establishes the state to be drawn and is not a
    // click.
    b->setToggleState(lit, juce::dontSendNotification);
    b->setConnectedEdges(edges);
    return b;
}

// A flag names the side that touches a neighbour: the first button of a row takes right, the last
// takes left, and those between take both.
constexpr int right = juce::Button::ConnectedOnRight;
constexpr int left = juce::Button::ConnectedOnLeft;

// Paints a button that is not on screen, as the look draws it highlighted or pressed.
void paintButtonAs(juce::Graphics& g, PexaLook& look, juce::TextButton& b, juce::Point<int> at, bool highlighted,
                   bool down)
{
    // Restores the origin on return. Without it each call's offset would add to the previous one,
    // and later buttons would drift away from their places.
    juce::Graphics::ScopedSaveState state(g);
    g.setOrigin(at);
    look.drawButtonBackground(g, b, {}, highlighted, down);
    look.drawButtonText(g, b, highlighted, down);
}
} // namespace

std::unique_ptr<juce::Component> makeButtonBoard(Context& context)
{
    auto board = std::make_unique<Board>();
    // Segments share their edges exactly: 10 + 66 = 76 and 76 + 66 = 142, with no gap between
    // them.
    board->add(button("High", { "seg" }, false, right), { 10, 10, 66, 26 });
    board->add(button("Mid", { "seg" }, true, left | right), { 76, 10, 66, 26 });
    board->add(button("Low", { "seg" }, false, left), { 142, 10, 66, 26 });
    board->add(button("Bypass", { "led" }, true), { 220, 10, 88, 26 });
    board->add(button("Bypass", { "led" }, false), { 316, 10, 88, 26 });
    board->add(button("Find key", {}), { 416, 10, 104, 28 });

    const char* feels[] = { "Robot", "Tight", "Natural", "Gentle" };
    // Tiles four segments 65 apart. For i = 0 the x is 10 and only the right side is connected;
    // for i = 3 it is 205 and only the left is. Index 2, Natural, is the lit one.
    for (int i = 0; i < 4; ++i)
        board->add(button(feels[i], { "seg" }, i == 2, (i > 0 ? left : 0) | (i < 3 ? right : 0)),
                   { 10 + 65 * i, 50, 65, 26 });
    board->add(button("Natural" + arrow, { "seg", "menu" }), { 290, 50, 168, 26 });

    board->add(button("A Minor" + arrow, { "seg", "menu" }), { 10, 90, 148, 28 });
    auto& disabledSeg = board->add(button("Tight", { "seg" }, true), { 170, 90, 65, 26 });
    disabledSeg.setEnabled(false);
    auto& disabledPlain = board->add(button("Find key", {}), { 245, 90, 104, 28 });
    disabledPlain.setEnabled(false);

    // Second row of states: hovered and pressed, drawn through the look.
    auto shared = std::make_shared<std::vector<std::unique_ptr<juce::TextButton>>>();
    // The buttons are held through a shared_ptr because std::function needs a copyable closure,
    // and a vector of unique_ptr cannot be copied. The painter's copy keeps them alive after this
    // function returns.
    shared->push_back(button("Mid", { "seg" }, false));
    shared->push_back(button("Mid", { "seg" }, true));
    shared->push_back(button("Bypass", { "led" }, true));
    shared->push_back(button("Find key", {}));
    shared->push_back(button("A Minor" + arrow, { "seg", "menu" }));
    // One width per button above, in the same order. These buttons never join the board, so
    // nothing else gives them a size, and the painter steps by their width. A new button needs an
    // entry here too.
    const int widths[] = { 66, 66, 88, 104, 148 };
    int x = 10;
    for (size_t i = 0; i < shared->size(); ++i)
    {
        (*shared)[i]->setSize(widths[i], 26);
        x += widths[i] + 8;
    }
    // Draws each button twice, hovered at y 130 and pressed at y 164. With a gap of 8 the columns
    // start at 10, 84, 158, 254 and 366.
    board->painter = [shared, &look = context.look](juce::Graphics& g) {
        int px = 10;
        for (auto& b : *shared)
        {
            paintButtonAs(g, look, *b, { px, 130 }, true, false);
            paintButtonAs(g, look, *b, { px, 164 }, true, true);
            px += b->getWidth() + 8;
        }
    };
    return board;
}

std::unique_ptr<juce::Component> makePopupMenuBoard(Context& context)
{
    auto board = std::make_unique<Board>();
    // Rows are stacked by hand: y starts 5 below the top, and each row moves it on by its own
    // height. The 250 wide rows leave 5 on either side of the 260 wide background.
    board->painter = [&look = context.look](juce::Graphics& g) {
        look.drawPopupMenuBackground(g, 260, 230);
        int y = 5;
        const auto item = [&](const juce::String& text, bool separator, bool active, bool highlighted, bool ticked,
                              bool subMenu) {
            // Only the height is used, so separators and text rows take the heights the look asks
            // for, while the width stays fixed.
            int w = 0, h = 0;
            look.getIdealPopupMenuItemSize(text, separator, 24, w, h);
            look.drawPopupMenuItem(g, { 5, y, 250, h }, separator, active, highlighted, ticked, subMenu, text, {},
                                   nullptr, nullptr);
            y += h;
        };
        look.drawPopupMenuSectionHeader(g, { 5, y, 250, 22 }, "Tuning");
        y += 22;
        item("Natural", false, true, false, true, false);
        item("Gentle", false, true, true, false, false);
        item({}, true, true, false, false, false);
        item("Your presets", false, true, false, false, true);
        // The escaped bytes are UTF-8, so they go through fromUTF8; juce::String's plain char
        // constructor expects ASCII.
        item(juce::String::fromUTF8("Save as a new preset\xe2\x80\xa6"), false, true, false, false, false);
        item("Show the presets folder", false, false, false, false, false);
    };
    return board;
}

std::unique_ptr<juce::Component> makeTooltipBoard(Context& context)
{
    auto board = std::make_unique<Board>();
    board->painter = [&look = context.look](juce::Graphics& g) {
        const juce::String tips[] = { "Settings (Ctrl+,)",
                                      "Humanize: how much held notes keep of their own movement. Drag up or down; "
                                      "double-click for the default" };
        int y = 10;
        for (const auto& tip : tips)
        {
            // Only the width and height of the result matter here. The position is replaced by the
            // running y below.
            const auto bounds = look.getTooltipBounds(tip, { 170, 0 }, { 0, 0, 340, 1000 });
            juce::Graphics::ScopedSaveState state(g);
            // The look draws a tooltip from 0, 0, so the origin moves instead. The saved state
            // undoes this before the next tip.
            g.setOrigin({ 10, y });
            look.drawTooltip(g, tip, bounds.getWidth(), bounds.getHeight());
            y += bounds.getHeight() + 12;
        }
    };
    return board;
}

std::unique_ptr<juce::Component> makeSettingsWidgetBoard(Context&)
{
    auto board = std::make_unique<Board>();
    // The widgets' states are set through the references add returns, before the first paint, so
    // no repaint is requested.
    auto& on = board->add(std::make_unique<settingsui::Switch>(), { 10, 10, 54, 22 });
    on.on = true;
    board->add(std::make_unique<settingsui::Switch>(), { 80, 10, 54, 22 });
    board->add(std::make_unique<settingsui::Chip>("Built-in Audio Analog Stereo", true), { 150, 10, 230, 22 });
    board->add(std::make_unique<settingsui::Chip>("48000 Hz", true), { 150, 42, 110, 22 });
    board->add(std::make_unique<settingsui::Chip>("x", true), { 270, 42, 24, 22 });
    board->add(std::make_unique<settingsui::Chip>(juce::String::fromUTF8("Open\xe2\x80\xa6"), false), { 150, 74, 110, 22 });
    auto& readout = board->add(std::make_unique<settingsui::Readout>(), { 150, 106, 110, 22 });
    readout.setText("5.3 ms");
    auto& bufferReadout = board->add(std::make_unique<settingsui::Readout>(), { 270, 106, 170, 22 });
    bufferReadout.setText(juce::String::fromUTF8("128 samples  \xc2\xb7  2.7 ms"));
    board->add(std::make_unique<settingsui::Gear>(), { 400, 60, 30, 30 });
    auto& litGear = board->add(std::make_unique<settingsui::Gear>(), { 440, 60, 30, 30 });
    litGear.lit = true;
    return board;
}
} // namespace snapshot
