/*
 * Paints the parts of PexaLook straight into small in-memory images and compares single pixels,
 * counts of pixels or the brightest colour with the expected colours, so no window or mouse is
 * needed. The fixture owns the look, builds buttons whose named properties select a drawing style,
 * and has helpers that start from an opaque black image, call one draw method and return the
 * result. Button and menu item states are listed in tables, one row per combination, while menus,
 * tooltips and their measurements call the look directly. Expected positions are worked out from
 * measured text widths, because labels are centred or sized by their text.
 */
#include "ComponentTestSupport.h"
#include <MenuArrowText.h>
#include <PexaLook.h>

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using componenttest::isNear;

// Must stay opaque: the images are filled with it and the translucent expected colours are blended
// over it, so both sides of a comparison start from the same base.
const juce::Colour background = juce::Colours::black;

// Gives the colour a pixel has after one coat of a translucent paint on a blank image. An image
// returns the blended result, so comparing it with the unblended colour would fail.
juce::Colour over(juce::Colour colour)
{
    return background.overlaidWith(colour);
}

struct LookFixture : public ::testing::Test
{
    // GoogleTest builds a new fixture for each test, so no look is shared between tests. The
    // buttons refer to this object without owning it; they are locals of the test bodies and so
    // are gone before it is destroyed.
    PexaLook look;

    juce::Image blankImage(int w, int h) const
    {
        // The temporary Graphics ends with its statement, so the fill is finished before the image
        // is handed out.
        juce::Image image(juce::Image::ARGB, w, h, true);
        juce::Graphics(image).fillAll(background);
        return image;
    }

    // A text button of the editor's size with the given style properties.
    std::unique_ptr<juce::TextButton> makeButton(std::initializer_list<const char*> properties, bool lit,
                                                 const juce::String& text = "Natural")
    {
        auto button = std::make_unique<juce::TextButton>(text);
        button->setLookAndFeel(&look);
        // At this size the centre is (44, 13), the last column is 87 and the last row is 25. The
        // pixel positions read in the button tests depend on these numbers.
        button->setSize(88, 26);
        for (const auto* property : properties)
            button->getProperties().set(property, true);
        // Sets the lit state without notifying listeners, since the state matters here just for
        // drawing.
        button->setToggleState(lit, juce::dontSendNotification);
        return button;
    }

    // Hover and press are arguments, so they need not agree with the button's real mouse state.
    // Red stands in for the button's own colour: the plain cases expect black at the centre, so a
    // look that filled with it would fail. The trailing underscore matters, because a member
    // called background would hide the constant that blankImage uses.
    juce::Image background_(juce::TextButton& button, bool highlighted, bool down)
    {
        auto image = blankImage(button.getWidth(), button.getHeight());
        juce::Graphics g(image);
        look.drawButtonBackground(g, button, juce::Colours::red, highlighted, down);
        return image;
    }

    // Draws the label layer without the button background, so whatever is not text or LED stays
    // black and can be searched by brightness or colour.
    juce::Image text(juce::TextButton& button, bool highlighted, bool down = false)
    {
        auto image = blankImage(button.getWidth(), button.getHeight());
        juce::Graphics g(image);
        look.drawButtonText(g, button, highlighted, down);
        return image;
    }

    ~LookFixture() override = default;
};

TEST_F(LookFixture, InstallsTheDarkColourScheme)
{
    const auto scheme = look.getCurrentColourScheme();
    using UI = juce::LookAndFeel_V4::ColourScheme::UIColour;
    EXPECT_EQ(scheme.getUIColour(UI::windowBackground), juce::Colour(0xff181818));
    EXPECT_EQ(scheme.getUIColour(UI::widgetBackground), palette::deep);
    EXPECT_EQ(scheme.getUIColour(UI::menuBackground), palette::surface);
    EXPECT_EQ(scheme.getUIColour(UI::outline), palette::line);
    EXPECT_EQ(scheme.getUIColour(UI::defaultText), juce::Colour(0xffeeeeee));
    EXPECT_EQ(scheme.getUIColour(UI::defaultFill), palette::fill);
    EXPECT_EQ(scheme.getUIColour(UI::highlightedText), palette::textBright);
    EXPECT_EQ(scheme.getUIColour(UI::highlightedFill), palette::fill);
    EXPECT_EQ(scheme.getUIColour(UI::menuText), juce::Colour(0xffc8c8c8));

    // The scheme's menu colour is opaque, but this one has zero alpha. JUCE treats a menu window
    // as opaque when this colour is, which would spoil the corners outside the rounded panel.
    EXPECT_EQ(look.findColour(juce::PopupMenu::backgroundColourId), juce::Colour(0x00000000));
    EXPECT_EQ(look.findColour(juce::PopupMenu::textColourId), juce::Colour(0xffeeeeee));
    EXPECT_EQ(look.findColour(juce::PopupMenu::highlightedBackgroundColourId), palette::hover);
    EXPECT_EQ(look.findColour(juce::PopupMenu::highlightedTextColourId), palette::textBright);
    EXPECT_EQ(look.findColour(juce::TooltipWindow::backgroundColourId), juce::Colour(0xff2a2a2a));
    EXPECT_EQ(look.findColour(juce::TooltipWindow::textColourId), juce::Colour(0xffc8c8c8));
}

struct BackgroundCase
{
    const char* name;
    const char* style;  // "", "seg" or "led"
    bool lit, enabled, highlighted, down;
    juce::Colour fill;     // at the centre, over black
    juce::Colour outline;  // at the middle of the top edge, over black
};

TEST_F(LookFixture, ButtonBackgroundFollowsStyleAndState)
{
    const auto unlitOutline = juce::Colour(0xff2b2b2b);
    // The rows pin down these rules. A plain button has no fill until hovered, then gets the hover
    // colour at 0xcc, or 80 percent; disabling it cancels the hover and halves the outline's
    // alpha. A seg button changes its fill when lit and brightens on hover or press, with press
    // winning. A led button keeps the surface fill when lit and shows the state in its outline
    // instead, and its press brightens by 0.1 where seg uses 0.15.
    const BackgroundCase cases[] = {
        { "plain", "", false, true, false, false, background, palette::line },
        { "plain hovered", "", false, true, true, false, over(palette::hover.withAlpha((juce::uint8) 0xcc)), palette::line },
        { "plain pressed is not drawn", "", true, true, false, true, background, palette::line },
        { "plain disabled hovered", "", false, false, true, false, background,
          over(palette::line.withAlpha((juce::uint8) 0x80)) },
        { "plain disabled", "", false, false, false, false, background, over(palette::line.withAlpha((juce::uint8) 0x80)) },
        { "seg unlit", "seg", false, true, false, false, palette::surface, unlitOutline },
        { "seg unlit hovered", "seg", false, true, true, false, palette::hover, unlitOutline },
        { "seg unlit hovered pressed", "seg", false, true, true, true, palette::hover.brighter(0.15f), unlitOutline },
        { "seg lit", "seg", true, true, false, false, palette::fill, palette::lineStrong },
        { "seg lit hovered", "seg", true, true, true, false, palette::fill.brighter(0.06f), palette::lineStrong },
        { "seg lit pressed", "seg", true, true, false, true, palette::fill.brighter(0.15f), palette::lineStrong },
        { "seg lit disabled hovered", "seg", true, false, true, false, palette::fill, palette::lineStrong },
        { "led unlit", "led", false, true, false, false, palette::surface, unlitOutline },
        { "led hovered", "led", false, true, true, false, palette::hover, unlitOutline },
        { "led pressed", "led", false, true, false, true, palette::surface.brighter(0.1f), unlitOutline },
        { "led lit", "led", true, true, false, false, palette::surface,
          palette::surface.overlaidWith(palette::lineStrong.withAlpha((juce::uint8) 0x99)) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto button = makeButton({}, c.lit);
        if (juce::String(c.style).isNotEmpty())
            button->getProperties().set(c.style, true);
        // Declared after the button, so it is destroyed first and detaches the child. Adding the
        // button passes no ownership; the unique_ptr still frees it.
        juce::Component parent;
        parent.addAndMakeVisible(*button);
        parent.setEnabled(c.enabled);  // a disabled parent disables the button too

        const auto image = background_(*button, c.highlighted, c.down);
        // The tolerance of 1 absorbs rounding in the alpha blends.
        EXPECT_TRUE(isNear(image.getPixelAt(44, 13), c.fill, 1)) << image.getPixelAt(44, 13).toDisplayString(true);
        EXPECT_TRUE(isNear(image.getPixelAt(44, 0), c.outline, 1)) << image.getPixelAt(44, 0).toDisplayString(true);
    }
}

TEST_F(LookFixture, LedTakesPrecedenceOverSeg)
{
    // The button has to be lit for this to prove anything: a lit seg is filled with palette::fill
    // and a lit led with palette::surface, whereas unlit both are palette::surface.
    auto button = makeButton({ "led", "seg" }, true);
    EXPECT_TRUE(isNear(background_(*button, false, false).getPixelAt(44, 13), palette::surface, 1));
}

TEST_F(LookFixture, JoinedButtonsRoundOnlyTheirOpenSides)
{
    struct Joined
    {
        const char* name;
        bool left, right;
    };
    for (const auto& joined : { Joined { "first", false, true }, Joined { "middle", true, true },
                                Joined { "last", true, false } })
    {
        SCOPED_TRACE(joined.name);
        auto button = makeButton({ "seg" }, false);
        button->setConnectedEdges((joined.left ? juce::Button::ConnectedOnLeft : 0)
                                  | (joined.right ? juce::Button::ConnectedOnRight : 0));
        const auto image = background_(*button, false, false);
        // The two left corners come first, so an index below 2 selects the left edge's flag in the
        // loop below.
        const juce::Point<int> corners[] = { { 0, 0 }, { 0, 25 }, { 87, 0 }, { 87, 25 } };
        for (int i = 0; i < 4; ++i)
        {
            const bool square = i < 2 ? joined.left : joined.right;
            const auto pixel = image.getPixelAt(corners[i].x, corners[i].y);
            // A rounded corner leaves its outermost pixel almost black, while a square one paints
            // it. For "first", joined on the right, corners 0 and 1 must be near black and corners
            // 2 and 3 must not.
            EXPECT_EQ(isNear(pixel, background, 8), !square) << "corner " << i << " " << pixel.toDisplayString(true);
        }
    }
}

struct TextCase
{
    const char* name;
    // The list does not own its array. The arrays live as long as the table because the rows are
    // brace-initialised in place; a copy of a row kept beyond the table would dangle.
    std::initializer_list<const char*> properties;
    bool lit, enabled, highlighted;
    juce::Colour colour;
};

TEST_F(LookFixture, ButtonTextColourFollowsStyleAndState)
{
    const auto bright = juce::Colour(0xffeeeeee);
    const auto soft = juce::Colour(0xffc8c8c8);
    // Disabled wins over lit and gives the faint colour in each style. Unlit seg and led text is
    // dim and turns soft on hover, and lit text is bright. Adding "menu" to seg makes the text
    // bright even when unlit, with a further step up on hover.
    const TextCase cases[] = {
        { "plain", {}, false, true, false, bright },
        { "plain hovered", {}, false, true, true, bright },
        { "plain disabled", {}, false, false, false, palette::textFaint },
        { "seg unlit", { "seg" }, false, true, false, palette::textDim },
        { "seg unlit hovered", { "seg" }, false, true, true, soft },
        { "seg lit", { "seg" }, true, true, false, bright },
        { "seg disabled", { "seg" }, true, false, false, palette::textFaint },
        { "seg menu unlit", { "seg", "menu" }, false, true, false, bright },
        { "seg menu hovered", { "seg", "menu" }, false, true, true, palette::textBright },
        { "led unlit", { "led" }, false, true, false, palette::textDim },
        { "led unlit hovered", { "led" }, false, true, true, soft },
        { "led lit hovered", { "led" }, true, true, true, bright },
        { "led disabled", { "led" }, true, false, false, palette::textFaint },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto button = makeButton(c.properties, c.lit, "Bypass HIL");
        juce::Component parent;
        parent.addAndMakeVisible(*button);
        parent.setEnabled(c.enabled);
        const auto image = text(*button, c.highlighted);
        // An LED button's text starts after the LED (6) and its gap (8).
        const float t = mediumFont(13.0f).getStringWidthFloat("Bypass HIL");
        // LED, gap and text form one group of width t + 14 centred on x = 44. With t = 60 the
        // group starts at 44 - 37 = 7 and the text at 21. Cutting off what lies left of that keeps
        // the LED and its glow from being taken for the brightest text pixel.
        const int textLeft = button->getProperties()["led"] ? juce::roundToInt(44.0f - (t + 14.0f) / 2.0f + 14.0f) : 0;
        const auto colour = componenttest::brightestColour(image, image.getBounds().withLeft(textLeft));
        EXPECT_TRUE(isNear(colour, c.colour, 6)) << colour.toDisplayString(true);
    }
}

TEST_F(LookFixture, LitLedShowsGlowAndAccentLedLeftOfCentredText)
{
    auto button = makeButton({ "led" }, true, "Bypass");
    const float t = mediumFont(13.0f).getStringWidthFloat("Bypass");
    const float x0 = 44.0f - (t + 14.0f) / 2.0f;
    // Hover and press are both on, so the LED colours below must hold in that state too.
    const auto image = text(*button, true, true);

    // The LED is 6 wide, so its centre is 3 right of the group's left edge; row 13 is the button's
    // middle.
    const int ledX = juce::roundToInt(x0 + 3.0f);
    EXPECT_TRUE(isNear(image.getPixelAt(ledX, 13), palette::accent, 6)) << image.getPixelAt(ledX, 13).toDisplayString(true);
    // The glow ring around the LED.
    const auto glow = image.getPixelAt(juce::roundToInt(x0 - 2.0f), 13);
    EXPECT_TRUE(isNear(glow, over(palette::accent.withAlpha((juce::uint8) 0x38)), 8)) << glow.toDisplayString(true);
    // Nothing left of the glow; the text begins after the LED and its gap.
    EXPECT_TRUE(isNear(image.getPixelAt(juce::roundToInt(x0 - 6.0f), 13), background, 0));
    // The searched strip ends 2 pixels before the text starts at x0 + 14, which leaves room for
    // rounding and soft glyph edges.
    EXPECT_EQ(componenttest::countNear(image, { 0, 0, juce::roundToInt(x0) + 12, 26 }, juce::Colour(0xffeeeeee), 40), 0);

    auto unlit = makeButton({ "led" }, false, "Bypass");
    const auto unlitImage = text(*unlit, false);
    // Unlit, the LED has the plain fill colour, and the place where the glow was stays exactly
    // black.
    EXPECT_TRUE(isNear(unlitImage.getPixelAt(ledX, 13), palette::fill, 6));
    EXPECT_TRUE(isNear(unlitImage.getPixelAt(juce::roundToInt(x0 - 2.0f), 13), background, 0));
}

TEST_F(LookFixture, MenuArrowIsDrawnAsATriangleInTheTextColour)
{
    const juce::String arrowText = juce::String("Major  ") + juce::String::charToString(menuArrowCharacter);
    auto button = makeButton({ "seg", "menu" }, false, arrowText);
    // Replaces the size set by makeButton; the 74 and 28 below are half this width and its full
    // height.
    button->setSize(148, 28);

    const auto font = mediumFont(13.0f);
    const float prefix = font.getStringWidthFloat("Major  ");
    // Text and arrow are centred as one group. If the prefix were 46 wide and the arrow 10, the
    // group would start at 74 - 28 = 46 and the arrow at 92.
    const float groupStart = 74.0f - (prefix + menuArrowAdvance(font)) / 2.0f;
    const int arrowLeft = juce::roundToInt(groupStart + prefix);
    const juce::Rectangle<int> arrowArea(arrowLeft, 0, juce::roundToInt(menuArrowAdvance(font)) + 1, 28);

    for (const bool highlighted : { false, true })
    {
        SCOPED_TRACE(highlighted ? "highlighted" : "at rest");
        const auto colour = highlighted ? palette::textBright : juce::Colour(0xffeeeeee);
        const auto image = text(*button, highlighted);
        // A solid triangle: several pixels of the full text colour, all within the arrow's place.
        EXPECT_GE(componenttest::countNear(image, arrowArea, colour, 10), 4);
        // The tolerance is much wider here than for the triangle itself, so that faint,
        // half-covered stray pixels count as well.
        EXPECT_EQ(componenttest::countNear(image, { arrowArea.getRight() + 1, 0, 148, 28 }, colour, 60), 0);
        // The text before it is drawn as well, and the group is centred.
        EXPECT_GE(componenttest::countNear(image, { 0, 0, arrowLeft - 8, 28 }, colour, 40), 4);
    }
}

TEST_F(LookFixture, PopupMenuBackgroundIsARoundedPanel)
{
    auto image = blankImage(120, 80);
    juce::Graphics g(image);
    look.drawPopupMenuBackground(g, 120, 80);
    // Exact matches work for the middle and the straight top edge, where pixels are fully covered.
    // The corner is curved and gets a small allowance.
    EXPECT_EQ(image.getPixelAt(60, 40), juce::Colour(0xff2a2a2a));
    EXPECT_EQ(image.getPixelAt(60, 0), palette::line);
    EXPECT_TRUE(isNear(image.getPixelAt(0, 0), background, 4));
}

struct MenuItemCase
{
    const char* name;
    bool active, highlighted, ticked;
    juce::Colour box;   // inside the item box, left of the tick
    juce::Colour text;  // brightest pixel of the text
    bool tick;
};

TEST_F(LookFixture, PopupMenuItemsShowHighlightTickAndTextColour)
{
    // An inactive item gets faint text and no highlight box, even when highlighted, but it keeps
    // its tick. Being ticked brightens the text of an active item just as highlighting does.
    const MenuItemCase cases[] = {
        { "plain", true, false, false, background, juce::Colour(0xffc8c8c8), false },
        { "highlighted", true, true, false, palette::fill, palette::textBright, false },
        { "ticked", true, false, true, background, palette::textBright, true },
        { "ticked inactive", false, false, true, background, palette::textFaint, true },
        { "highlighted inactive", false, true, false, background, palette::textFaint, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        auto image = blankImage(200, 28);
        juce::Graphics g(image);
        // The five flags are separator, active, highlighted, ticked and submenu, in that order.
        // The last arguments are an empty shortcut text, no icon and no text colour override.
        look.drawPopupMenuItem(g, { 0, 0, 200, 28 }, false, c.active, c.highlighted, c.ticked, false, "Natural HIL", {},
                               nullptr, nullptr);
        EXPECT_TRUE(isNear(image.getPixelAt(6, 14), c.box, 1)) << image.getPixelAt(6, 14).toDisplayString(true);
        // The tick's box is 10 pixels square at (12, 9).
        EXPECT_EQ(componenttest::countNear(image, { 12, 9, 11, 11 }, palette::accent, 30) > 3, c.tick);
        // Starts at x = 30, past the tick column, so that an accent-coloured tick cannot pass for
        // the brightest text.
        const auto textColour = componenttest::brightestColour(image, { 30, 0, 170, 28 });
        EXPECT_TRUE(isNear(textColour, c.text, 6)) << textColour.toDisplayString(true);
    }
}

TEST_F(LookFixture, PopupMenuSeparatorIsOneLineInsetByEight)
{
    auto image = blankImage(200, 9);
    juce::Graphics g(image);
    look.drawPopupMenuItem(g, { 0, 0, 200, 9 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
    // The line has 200 - 2 * 8 = 184 pixels on the middle row of 9. Getting the same count from
    // the whole image shows that this colour appears nowhere else.
    EXPECT_EQ(componenttest::countNear(image, { 8, 4, 184, 1 }, palette::line, 0), 184);
    EXPECT_EQ(componenttest::countNear(image, image.getBounds(), palette::line, 0), 184);
}

TEST_F(LookFixture, NarrowMenuItemIsAllTickColumn)
{
    auto image = blankImage(20, 28);
    juce::Graphics g(image);
    look.drawPopupMenuItem(g, { 0, 0, 20, 28 }, false, true, false, true, false, "Natural", {}, nullptr, nullptr);
    // c = 12: the tick is centred in the 12-pixel item box, and no text is drawn.
    EXPECT_GT(componenttest::countNear(image, image.getBounds(), palette::accent, 30), 3);
    // A ticked active item has its text in textBright, so this is the colour any text would leave
    // behind.
    EXPECT_EQ(componenttest::countNear(image, image.getBounds(), palette::textBright, 30), 0);
}

TEST_F(LookFixture, SectionHeaderIsFaintUpperCaseText)
{
    auto image = blankImage(200, 30);
    juce::Graphics g(image);
    look.drawPopupMenuSectionHeader(g, { 0, 0, 200, 30 }, "tuning");
    // The header's text keeps clear of the same 30-pixel column that holds the ticks in ordinary
    // items.
    EXPECT_EQ(componenttest::countNear(image, { 0, 0, 30, 30 }, palette::textFaint, 30), 0);
    const auto text = componenttest::brightestColour(image, { 30, 6, 170, 24 });
    EXPECT_TRUE(isNear(text, palette::textFaint, 8)) << text.toDisplayString(true);

    // Upper case: the same header drawn from "TUNING" gives the same pixels.
    auto upper = blankImage(200, 30);
    juce::Graphics gu(upper);
    look.drawPopupMenuSectionHeader(gu, { 0, 0, 200, 30 }, "TUNING");
    int differing = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 200; ++x)
            differing += image.getPixelAt(x, y) != upper.getPixelAt(x, y) ? 1 : 0;
    // Counting first and checking once gives a single failure with a total, instead of up to 6000
    // separate ones.
    EXPECT_EQ(differing, 0);
}

TEST_F(LookFixture, SubmenuItemsShowAChevronAtTheRight)
{
    for (const bool highlighted : { false, true })
    {
        auto image = blankImage(200, 28);
        juce::Graphics g(image);
        look.drawPopupMenuItem(g, { 0, 0, 200, 28 }, false, true, highlighted, false, true, "Your presets", {},
                               nullptr, nullptr);
        // b = 18, ax = (18 - 6) / 2 + (30 + 166 - 18) = 184: the chevron spans x 185..189.
        const auto colour = highlighted ? juce::Colour(0xffeeeeee) : palette::textDim;
        // The area covers x 184 to 190, one pixel more than the chevron on either side, and the
        // next check starts right after it at 191. The wide tolerance allows for the soft edges of
        // a thin stroke.
        EXPECT_GE(componenttest::countNear(image, { 184, 8, 7, 12 }, colour, 40), 3) << highlighted;
        EXPECT_EQ(componenttest::countNear(image, { 191, 0, 9, 28 }, colour, 40), 0) << highlighted;
    }
}

TEST_F(LookFixture, PopupMenuMeasures)
{
    int width = 0, height = 0;
    // The suggested item height of 40 has no effect: a separator is 9 high and an item 28.
    look.getIdealPopupMenuItemSize({}, true, 40, width, height);
    EXPECT_EQ(height, 9);
    // The text ends in a character outside ASCII, so it has to be decoded as UTF-8 instead of
    // being passed as a plain char string.
    const auto text = juce::String::fromUTF8("Save as a new preset\xe2\x80\xa6");
    look.getIdealPopupMenuItemSize(text, false, 40, width, height);
    EXPECT_EQ(height, 28);
    // The text width is cut to a whole number before the 64 is added, so 120.7 gives 184.
    EXPECT_EQ(width, static_cast<int>(regularFont(13.0f).getStringWidthFloat(text)) + 64);
    EXPECT_EQ(look.getPopupMenuBorderSize(), 5);
    // Compares typeface pointers, so both fonts must share one typeface object, not merely have
    // the same name.
    EXPECT_EQ(look.getPopupMenuFont().getTypefacePtr().get(), regularFont(13.0f).getTypefacePtr().get());
    EXPECT_FLOAT_EQ(look.getPopupMenuFont().getHeight(), 13.0f);
}

TEST_F(LookFixture, TooltipBoundsWrapAndStayInsideTheParent)
{
    const juce::Rectangle<int> screen(0, 0, 1400, 1000);
    const juce::String shortTip = "Unmute";
    // The tip is its text plus 11 pixels of padding on each side.
    const float shortWidth = regularFont(12.5f).getStringWidthFloat(shortTip) + 22.0f;
    const int w = static_cast<int>(shortWidth);
    // A tip on one line is 17 + 12 = 29 high, is centred on the mouse and starts 18 below it. Both
    // the width and its half are truncated to whole pixels.
    EXPECT_EQ(look.getTooltipBounds(shortTip, { 500, 300 }, screen), juce::Rectangle<int>(500 - w / 2, 318, w, 29));

    juce::String longTip;
    // Grows the text until the padded width passes 640, twice the 320 limit, so at least three
    // lines are needed whatever the font's exact widths are.
    while (regularFont(12.5f).getStringWidthFloat(longTip) + 22.0f <= 640.0f)
        longTip << "Sing a verse: the key is set once it is clear. ";
    const float t = regularFont(12.5f).getStringWidthFloat(longTip) + 22.0f;
    const int lines = static_cast<int>(std::ceil(t / 320.0f));
    EXPECT_GE(lines, 3);
    // The width stops at 320, so the left edge is 500 - 160 = 340. Three lines would give a height
    // of 3 * 17 + 12 = 63.
    EXPECT_EQ(look.getTooltipBounds(longTip, { 500, 300 }, screen), juce::Rectangle<int>(340, 318, 320, lines * 17 + 12));

    // Near the right and bottom edges the tip moves inside; a small parent shrinks it.
    EXPECT_EQ(look.getTooltipBounds(shortTip, { 1399, 995 }, screen), juce::Rectangle<int>(1400 - w, 1000 - 29, w, 29));
    // The parent is smaller than the tip in both directions, so the result is the parent's own
    // rectangle, including its offset of (10, 20).
    EXPECT_EQ(look.getTooltipBounds(longTip, { 50, 50 }, { 10, 20, 200, 40 }), juce::Rectangle<int>(10, 20, 200, 40));
}

TEST_F(LookFixture, TooltipIsARoundedPanelWithSoftText)
{
    auto image = blankImage(200, 29);
    juce::Graphics g(image);
    look.drawTooltip(g, "Unmute HIL", 200, 29);
    // x = 5 lies in the padding left of the text, which starts at 11, so the bare panel colour is
    // expected exactly.
    EXPECT_EQ(image.getPixelAt(5, 14), juce::Colour(0xff2a2a2a));
    EXPECT_EQ(image.getPixelAt(100, 0), palette::line);
    // The searched area is the panel without its padding: 200 - 22 = 178 wide and 29 - 12 = 17
    // high, one line of text.
    EXPECT_TRUE(isNear(componenttest::brightestColour(image, { 11, 6, 178, 17 }), juce::Colour(0xffc8c8c8), 6));
}
} // namespace
