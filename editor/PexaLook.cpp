/*
 * Draws the editor's buttons, popup menus and tooltips in place of JUCE's stock look. A button's
 * style comes from the properties set on it, which the background and the text drawing each read,
 * so the two must agree on what a flag means. For menus and tooltips JUCE asks for a size first
 * and draws later. The sizing methods therefore repeat the fonts and margins of the drawing
 * methods, and a change to one side needs the same change on the other.
 */
#include "PexaLook.h"

#include "EmbeddedTypefaces.h"
#include "MenuArrowText.h"

#include <algorithm>
#include <cmath>

namespace
{
// Colours of the look that are not palette entries.
const juce::Colour windowBackground { 0xff181818 };
const juce::Colour brightText { 0xffeeeeee };
const juce::Colour softText { 0xffc8c8c8 };
const juce::Colour panel { 0xff2a2a2a };
const juce::Colour unlitOutline { 0xff2b2b2b };

bool hasProperty(const juce::Button& button, const char* name)
{
    // A property that was not set reads as an empty var, which converts to false, so unflagged
    // buttons need no special handling.
    return static_cast<bool>(button.getProperties()[name]);
}

// A rectangle with corners of 4, rounded only on the sides where the button is not joined to a
// neighbour.
juce::Path buttonShape(const juce::Button& button, juce::Rectangle<float> area)
{
    const bool roundLeft = !button.isConnectedOnLeft();
    const bool roundRight = !button.isConnectedOnRight();
    juce::Path path;
    // The four flags stand for top left, top right, bottom left and bottom right, hence left and
    // right given twice. A middle button of a row has four square corners.
    path.addRoundedRectangle(area.getX(), area.getY(), area.getWidth(), area.getHeight(), 4.0f, 4.0f, roundLeft,
                             roundRight, roundLeft, roundRight);
    return path;
}

juce::Rectangle<float> outlineArea(float width, float height)
{
    // A one pixel stroke is centred on its path, so the half pixel inset makes it cover whole
    // pixels: for a width of 66 the path runs from 0.5 to 65.5 and the stroke from 0 to 66. Tiny
    // sizes give an empty area rather than a negative one.
    return { 0.5f, 0.5f, std::max(width - 1.0f, 0.0f), std::max(height - 1.0f, 0.0f) };
}

// The outlined panel behind popup menus and tooltips.
void drawOutlinedPanel(juce::Graphics& g, int width, int height, float cornerSize)
{
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);
    g.setColour(panel);
    g.fillRoundedRectangle(0.0f, 0.0f, w, h, cornerSize);
    g.setColour(palette::line);
    g.drawRoundedRectangle(outlineArea(w, h), cornerSize, 1.0f);
}

void strokeRoundedPolyline(juce::Graphics& g, std::initializer_list<juce::Point<float>> points, float thickness)
{
    juce::Path path;
    bool first = true;
    for (const auto& point : points)
    {
        // The first point opens the path and the others extend it, so the points have to be given
        // in drawing order.
        if (first)
            path.startNewSubPath(point);
        else
            path.lineTo(point);
        first = false;
    }
    g.strokePath(path, juce::PathStrokeType(thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void drawLedButtonText(juce::Graphics& g, juce::TextButton& button, const juce::Font& font, bool isHighlighted)
{
    const auto w = static_cast<float>(button.getWidth());
    const auto h = static_cast<float>(button.getHeight());
    const bool lit = button.getToggleState();
    const auto text = button.getButtonText();

    // The LED (6), a gap (8) and the text are centred as one group.
    const float t = font.getStringWidthFloat(text);
    // For a button 88 wide and a text of 40 the group is 54 wide: the LED starts at 44 - 27 = 17
    // and the text at 31.
    const float x0 = w / 2.0f - (t + 14.0f) / 2.0f;
    const float y0 = h / 2.0f - 3.0f;

    if (lit)
    {
        // The halo is 13 across and starts 3.5 before the LED, so both share one centre. It is
        // drawn first, so that the LED lies on top of it.
        g.setColour(palette::accent.withAlpha(static_cast<juce::uint8>(0x38)));
        g.fillEllipse(x0 - 3.5f, y0 - 3.5f, 13.0f, 13.0f);
        g.setColour(palette::accent);
    }
    else
    {
        g.setColour(palette::fill);
    }
    g.fillEllipse(x0, y0, 6.0f, 6.0f);

    if (!button.isEnabled())
        g.setColour(palette::textFaint);
    else if (lit)
        g.setColour(brightText);
    else
        g.setColour(isHighlighted ? softText : palette::textDim);
    // The 4 extra pixels leave room for small differences between measured and drawn width, which
    // could otherwise cut the text off with an ellipsis.
    g.drawText(text, juce::Rectangle<float>(x0 + 14.0f, 0.0f, t + 4.0f, h), juce::Justification::centredLeft, true);
}
} // namespace

PexaLook::PexaLook()
{
    // The colours are positional, in the order of JUCE's ColourScheme. Setting a scheme also
    // resets the individual component colours, so the setColour calls below have to come after it.
    setColourScheme({ windowBackground, palette::deep, palette::surface, palette::line, brightText, palette::fill,
                      palette::textBright, palette::fill, softText });

    // A transparent menu window shows only the rounded panel drawn by drawPopupMenuBackground.
    setColour(juce::PopupMenu::backgroundColourId, juce::Colour(0x00000000));
    setColour(juce::PopupMenu::textColourId, brightText);
    setColour(juce::PopupMenu::highlightedBackgroundColourId, palette::hover);
    setColour(juce::PopupMenu::highlightedTextColourId, palette::textBright);
    setColour(juce::TooltipWindow::backgroundColourId, panel);
    setColour(juce::TooltipWindow::textColourId, softText);
}

juce::Typeface::Ptr PexaLook::getTypefaceForFont(const juce::Font& font)
{
    // Framework-drawn text asking for the default font gets DM Sans Medium, from a typeface of
    // its own made on the first such request.
    if (font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
        return embeddedTypeface(EmbeddedFace::lookDefault);
    // Fonts that ask for a typeface by another name are resolved by JUCE as usual.
    return LookAndFeel_V4::getTypefaceForFont(font);
}

void PexaLook::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                    bool isHighlighted, bool isDown)
{
    const auto w = static_cast<float>(button.getWidth());
    const auto h = static_cast<float>(button.getHeight());
    const bool enabled = button.isEnabled();
    const bool lit = button.getToggleState();
    // The fill uses the full area and the outline the inset one; the outline is stroked last, on
    // top of the fill. Each branch below has to choose outlineColour.
    const auto shape = buttonShape(button, { 0.0f, 0.0f, w, h });
    const auto outline = buttonShape(button, outlineArea(w, h));
    const juce::PathStrokeType outlineStroke(1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);

    juce::Colour outlineColour;
    if (hasProperty(button, "led"))
    {
        // A disabled button ignores the mouse being over it. Pressing brightens whichever
        // background was chosen, so it adds to the hover effect.
        auto background = isHighlighted && enabled ? palette::hover : palette::surface;
        if (isDown)
            background = background.brighter(0.1f);
        g.setColour(background);
        g.fillPath(shape);
        outlineColour = lit ? palette::lineStrong.withAlpha(static_cast<juce::uint8>(0x99)) : unlitOutline;
    }
    else if (hasProperty(button, "seg"))
    {
        auto background = lit ? palette::fill : palette::surface;
        if (isHighlighted && enabled)
            background = lit ? palette::fill.brighter(0.06f) : palette::hover;
        if (isDown)
            background = background.brighter(0.15f);
        g.setColour(background);
        g.fillPath(shape);
        outlineColour = lit ? palette::lineStrong : unlitOutline;
    }
    else
    {
        // The plain style has no fill until the mouse is over it, so what lies behind shows
        // through. Disabling it halves the opacity of the outline.
        float alphaFactor = enabled ? 1.0f : 0.5f;
        if (isHighlighted && enabled)
        {
            g.setColour(palette::hover.withAlpha(static_cast<juce::uint8>(0xcc)));
            g.fillPath(shape);
        }
        outlineColour = palette::line.withMultipliedAlpha(alphaFactor);
    }

    g.setColour(outlineColour);
    g.strokePath(outline, outlineStroke);
}

void PexaLook::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool isHighlighted, bool)
{
    const auto font = mediumFont(13.0f);
    g.setFont(font);

    if (hasProperty(button, "led"))
    {
        drawLedButtonText(g, button, font, isHighlighted);
        return;
    }

    if (!button.isEnabled())
        g.setColour(palette::textFaint);
    else if (hasProperty(button, "menu"))
        g.setColour(isHighlighted ? palette::textBright : brightText);
    else if (hasProperty(button, "seg") && !button.getToggleState())
        g.setColour(isHighlighted ? softText : palette::textDim);
    else
        g.setColour(brightText);

    drawTextWithMenuArrow(g, button.getButtonText(), button.getLocalBounds().toFloat(), juce::Justification::centred);
}

void PexaLook::drawPopupMenuBackground(juce::Graphics& g, int width, int height)
{
    drawOutlinedPanel(g, width, height, 6.0f);
}

void PexaLook::drawPopupMenuItem(juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                 bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                 const juce::String& text, const juce::String&, const juce::Drawable*,
                                 const juce::Colour*)
{
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    if (isSeparator)
    {
        g.setColour(palette::line);
        // A separator row is 9 high, so the line falls on its middle pixel, 4 below the top.
        g.fillRect(x + 8, y + (h - 1) / 2, w - 16, 1);
        return;
    }

    // The row is inset by 4 at the sides and 1 above and below, which keeps the highlights of
    // neighbouring rows 2 pixels apart.
    const juce::Rectangle<int> r(x + 4, y + 1, std::max(w - 8, 0), std::max(h - 2, 0));
    if (isHighlighted && isActive)
    {
        g.setColour(palette::fill);
        g.fillRoundedRectangle(r.toFloat(), 4.0f);
    }

    // The first 26 pixels are reserved for the tick whether or not there is one, so that the texts
    // line up: with the inset they start at 30, as section headers do. In a 28 high row the 10
    // high marks start at 1 + (26 - 10) / 2 = 9.
    const int c = std::min(r.getWidth(), 26);
    const auto tx = static_cast<float>(r.getX() + c);
    auto u = static_cast<float>(r.getWidth() - c);
    const float a = static_cast<float>(r.getY()) + static_cast<float>(r.getHeight() - 10) / 2.0f;

    if (isTicked)
    {
        const float left = static_cast<float>(r.getX()) + static_cast<float>(c - 10) / 2.0f;
        g.setColour(palette::accent);
        strokeRoundedPolyline(g, { { left + 1.0f, a + 5.0f }, { left + 4.0f, a + 8.5f }, { left + 9.5f, a + 1.5f } },
                              1.6f);
    }

    if (hasSubMenu)
    {
        const float b = std::min(u, 18.0f);
        const float ax = (b - 6.0f) / 2.0f + (tx + u - b);
        // The arrow's strip of up to 18 pixels is taken off the text width before the text is
        // drawn, so a long name ends ahead of the arrow.
        u -= b;
        g.setColour(isHighlighted ? brightText : palette::textDim);
        strokeRoundedPolyline(g, { { ax + 1.0f, a }, { ax + 5.0f, a + 5.0f }, { ax + 1.0f, a + 10.0f } }, 1.4f);
    }

    g.setFont(isTicked ? mediumFont(13.0f) : regularFont(13.0f));
    if (!isActive)
        g.setColour(palette::textFaint);
    else if (isHighlighted || isTicked)
        g.setColour(palette::textBright);
    else
        g.setColour(softText);
    g.drawText(text,
               juce::Rectangle<float>(tx, static_cast<float>(r.getY()), std::max(u - 10.0f, 0.0f),
                                      static_cast<float>(r.getHeight())),
               juce::Justification::centredLeft, true);
}

void PexaLook::drawPopupMenuSectionHeader(juce::Graphics& g, const juce::Rectangle<int>& area,
                                          const juce::String& sectionName)
{
    g.setFont(mediumFont(10.5f).withExtraKerningFactor(0.06f));
    g.setColour(palette::textFaint);
    g.drawText(sectionName.toUpperCase(),
               juce::Rectangle<int>(area.getX() + 30, area.getY() + 6, std::max(area.getWidth() - 30, 0),
                                    std::max(area.getHeight() - 6, 0)),
               juce::Justification::centredLeft, true);
}

juce::Font PexaLook::getPopupMenuFont()
{
    return regularFont(13.0f);
}

void PexaLook::getIdealPopupMenuItemSize(const juce::String& text, bool isSeparator, int, int& idealWidth,
                                         int& idealHeight)
{
    idealHeight = isSeparator ? 9 : 28;
    // The 64 covers what drawPopupMenuItem takes from the row: 8 of inset, 26 for the tick, 18 for
    // an arrow and 10 at the right make 62. The 2 left over absorb the fraction lost in the cast.
    idealWidth = static_cast<int>(regularFont(13.0f).getStringWidthFloat(text)) + 64;
}

int PexaLook::getPopupMenuBorderSize()
{
    return 5;
}

juce::Rectangle<int> PexaLook::getTooltipBounds(const juce::String& tipText, juce::Point<int> screenPosition,
                                                juce::Rectangle<int> parentArea)
{
    const float t = regularFont(12.5f).getStringWidthFloat(tipText) + 22.0f;
    int width = static_cast<int>(std::min(t, 320.0f));
    // The line count is an estimate from the unwrapped width. A padded width of 700 gives 3 lines,
    // so the tooltip is 320 wide and 3 * 17 + 12 = 63 high.
    const int lines = static_cast<int>(std::ceil(t / 320.0f));
    int height = lines * 17 + 12;

    int x = screenPosition.x - width / 2;
    int y = screenPosition.y + 18;
    // The inner max matters when the tooltip is larger than its parent: std::clamp requires that
    // the upper bound is not below the lower one. The tooltip then starts at the parent's edge,
    // and its size is cut to fit below.
    x = std::clamp(x, parentArea.getX(), parentArea.getX() + std::max(parentArea.getWidth() - width, 0));
    y = std::clamp(y, parentArea.getY(), parentArea.getY() + std::max(parentArea.getHeight() - height, 0));
    width = std::min(width, parentArea.getWidth());
    height = std::min(height, parentArea.getHeight());
    return { x, y, width, height };
}

void PexaLook::drawTooltip(juce::Graphics& g, const juce::String& text, int width, int height)
{
    drawOutlinedPanel(g, width, height, 4.0f);
    const auto w = static_cast<float>(width);
    const auto h = static_cast<float>(height);

    g.setColour(softText);
    g.setFont(regularFont(12.5f));
    // The margins of 11 and 6 on each side are the 22 and 12 that getTooltipBounds added. Text
    // that does not fit in four lines is squeezed or shortened by drawFittedText.
    const int textWidth = juce::roundToInt(std::max(w - 22.0f, 0.0f));
    const int textHeight = juce::roundToInt(std::max(h - 12.0f, 0.0f));
    g.drawFittedText(text, { 11, 6, textWidth, textHeight }, juce::Justification::centredLeft, 4);
}
