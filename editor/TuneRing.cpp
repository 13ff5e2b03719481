/*
 * Turns mouse input into values of the speed parameter, and draws that value with the pitch
 * readout inside the ring. Positions are worked out in 0..1 of the parameter's range and become
 * milliseconds when written or shown. The mouse handlers do not store a new value themselves: they
 * send it through the attachment, whose callback parameterChanged sets normalisedValue and asks
 * for a repaint, so changes from the host take the same path. Geometry is rebuilt from the
 * component's present size for mouse handling, partial repaints and painting, which keeps the
 * three in agreement. The pitch values are set from outside, and repaintChanges compares them with
 * the copy in shown.
 */
#include "TuneRing.h"

#include "FeelPresets.h"
#include "Fonts.h"
#include "Palette.h"

#include <cmath>

namespace
{
// The ring sweeps 270 degrees, clockwise from lower left over the top to lower right.
constexpr float ringStart = -2.35619f;
// Radians from straight up: 2.35619 is 135 degrees to either side.
constexpr float ringEnd = 2.35619f;
// Has to equal ringEnd - ringStart, since valueAngle and followAngle convert with it in opposite
// directions.
constexpr float ringSweep = 4.71238f;
constexpr float maximumJump = 0.6f;      // a press or drag further from the value is ignored
constexpr float dragPixels = 220.0f;     // vertical drag for the whole range
constexpr float fineDragPixels = 800.0f; // the same with shift held
constexpr float wheelStep = 0.08f;

// 0 gives -2.35619, 0.5 the top and 1 gives 2.35619. followAngle holds the inverse.
float valueAngle(float normalised)
{
    return normalised * ringSweep - 2.35619f;
}

// -50..50 cents over -1..1 radian around the top.
float centsAngle(float cents)
{
    // 25 cents gives 0.5 radian; 80 cents is held at 1 radian, the end of the scale.
    return juce::jlimit(-50.0f, 50.0f, cents) / 50.0f;
}

// The bounds are exclusive: 3 ms is already "Tight", 22 ms "Natural" and 80 ms "Gentle".
// drawFeelMarks compares these names with those in feelPresets, so a spelling that differs would
// leave that mark unlit.
const char* feelNameForSpeed(float milliseconds)
{
    if (milliseconds < 3.0f)
        return "Robot";
    if (milliseconds < 22.0f)
        return "Tight";
    if (milliseconds < 80.0f)
        return "Natural";
    return "Gentle";
}

// withAlpha expects 0..1, so computed alphas are clamped first.
juce::Colour alphaOf(juce::Colour colour, float alpha)
{
    return colour.withAlpha(juce::jlimit(0.0f, 1.0f, alpha));
}

juce::PathStrokeType arcStroke(float width)
{
    return juce::PathStrokeType(width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
}

void fillDisc(juce::Graphics& g, juce::Point<float> centre, float diameter)
{
    g.fillEllipse(centre.x - diameter / 2.0f, centre.y - diameter / 2.0f, diameter, diameter);
}
} // namespace

struct TuneRing::Geometry
{
    float cx = 0, cy = 0, radius = 0, innerRadius = 0;

    explicit Geometry(const juce::Component& component)
    {
        const float w = (float) component.getWidth();
        const float h = (float) component.getHeight();
        cx = w / 2.0f;
        // The centre lies 4 px below the middle, and 22 px are kept outside the track for the feel
        // names. A component of 300 by 300 gets cx 150, cy 154, radius 128 and innerRadius 90.
        cy = h / 2.0f + 4.0f;
        radius = juce::jmin(w, h) / 2.0f - 22.0f;
        innerRadius = radius - 38.0f;
    }

    // Angles run clockwise from straight up.
    juce::Point<float> point(float angle, float r) const
    {
        // Screen y grows downwards, hence the minus: angle 0 gives (cx, cy - r), and a quarter
        // turn gives (cx + r, cy).
        return { cx + std::sin(angle) * r, cy - std::cos(angle) * r };
    }

    // The radius of the deviations' arc and dots, which lie within 1 radian of the top.
    float deviationRadius() const
    {
        return innerRadius + 6.0f;
    }

    // Where the deviations can be drawn: the largest dot (18 px) along the arc, and antialiasing.
    juce::Rectangle<float> deviationArea() const
    {
        constexpr float reach = 10.0f;
        const float r = deviationRadius();
        const float halfWidth = std::sin(1.0f) * r + reach;
        // The lower edge follows the arc's ends, not the centre. With r = 96 the area reaches
        // about 91 px to each side and from 106 to 42 px above the centre. A larger dot or a wider
        // centsAngle needs a larger area here, or repaintChanges would leave traces of old dots.
        return juce::Rectangle<float>::leftTopRightBottom(cx - halfWidth, cy - r - reach, cx + halfWidth,
                                                          cy - std::cos(1.0f) * r + reach);
    }

    juce::Rectangle<float> noteNameArea() const
    {
        // Ends at cy + 18, where the status line begins. drawTexts draws in the same two areas
        // that repaintChanges invalidates.
        return { cx - 80.0f, cy - 34.0f, 160.0f, 52.0f };
    }

    juce::Rectangle<float> statusArea() const
    {
        return { cx - 80.0f, cy + 18.0f, 160.0f, 14.0f };
    }

    // JUCE also measures these angles clockwise from the top, so an arc's end meets point() for
    // the same angle and radius.
    juce::Path arc(float r, float from, float to) const
    {
        juce::Path path;
        path.addCentredArc(cx, cy, r, r, 0.0f, from, to, true);
        return path;
    }
};

TuneRing::TuneRing(juce::RangedAudioParameter& speedParameter)
    : parameter(speedParameter),
      attachment(speedParameter, [this](float milliseconds) { parameterChanged(milliseconds); }, nullptr)
{
    // Runs parameterChanged at once, so normalisedValue is right before the first paint.
    attachment.sendInitialUpdate();
    setTooltip("Speed: turn the ring. Robot snaps at once; Gentle lets the voice move. Double-click for 40 ms (Natural)");
}

TuneRing::~TuneRing() = default;

float TuneRing::toNormalised(float milliseconds) const
{
    const auto& range = parameter.getNormalisableRange();
    // Snapping first brings a speed outside the range to its nearer end.
    return range.convertTo0to1(range.snapToLegalValue(milliseconds));
}

float TuneRing::toMilliseconds(float normalised) const
{
    const auto& range = parameter.getNormalisableRange();
    // Snapped last, so the result is a value the parameter can hold.
    return range.snapToLegalValue(range.convertFrom0to1(juce::jlimit(0.0f, 1.0f, normalised)));
}

void TuneRing::parameterChanged(float milliseconds)
{
    normalisedValue = toNormalised(milliseconds);
    repaint();
}

void TuneRing::setNormalisedValue(float value)
{
    // Needs an open gesture, so it is called only between mouseDown's begin and mouseUp's end.
    attachment.setValueAsPartOfGesture(toMilliseconds(juce::jlimit(0.0f, 1.0f, value)));
}

juce::String TuneRing::centsText(float cents)
{
    juce::String sign;
    // The limits agree with the rounding below: 0.5 gives "0" and 0.6 gives "+1", so a 0 has no
    // sign.
    if (cents > 0.5f)
        sign = "+";
    else if (cents < -0.5f)
        sign = juce::String(juce::CharPointer_UTF8("\xe2\x88\x92"));
    return sign + juce::String(juce::roundToInt(std::abs(cents)));
}

//==============================================================================
void TuneRing::mouseEnter(const juce::MouseEvent&)
{
    // Hovering enlarges the handle and brightens the millisecond text.
    repaint();
}

void TuneRing::mouseExit(const juce::MouseEvent&)
{
    repaint();
}

void TuneRing::mouseDown(const juce::MouseEvent& event)
{
    const Geometry geometry(*this);
    const float distance = std::hypot(event.position.x - geometry.cx, event.position.y - geometry.cy);
    // The ring's zone starts 34 px inside the track and has no outer limit: at 300 by 300 it is
    // everything more than 94 px from the centre. The 22 is the margin in Geometry and has to
    // change with it.
    draggingRing = distance > (float) juce::jmin(getWidth(), getHeight()) / 2.0f - 22.0f - 34.0f;
    dragStartValue = normalisedValue;
    dragStartY = event.position.y;
    // Must come before followAngle, which sets the value as part of this gesture.
    pressGesture.begin();
    if (draggingRing)
        followAngle(event.position);
}

void TuneRing::mouseDrag(const juce::MouseEvent& event)
{
    if (draggingRing)
    {
        followAngle(event.position);
        return;
    }
    const float pixels = event.mods.isShiftDown() ? fineDragPixels : dragPixels;
    // Measured from the press, not from the previous event, so the snapping of each step does not
    // add up. Dragging up by 55 px adds 0.25, or about 0.07 with shift.
    setNormalisedValue(dragStartValue + (dragStartY - event.position.y) / pixels);
}

void TuneRing::mouseUp(const juce::MouseEvent&)
{
    pressGesture.end();
}

void TuneRing::mouseDoubleClick(const juce::MouseEvent&)
{
    // The default comes in 0..1 while the attachment takes milliseconds. JUCE calls this after the
    // second release's mouseUp, so the press gesture is closed and this change brings its own.
    attachment.setValueAsCompleteGesture(toMilliseconds(parameter.getDefaultValue()));
}

void TuneRing::mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    const float value = juce::jlimit(0.0f, 1.0f, normalisedValue + wheel.deltaY * wheelStep);
    // A wheel has no press or release, so each event is a gesture of its own.
    attachment.setValueAsCompleteGesture(toMilliseconds(value));
}

// A position in the gap at the bottom counts as the nearer end; one further than 0.6 from the
// value is ignored, so the value cannot jump across the gap.
void TuneRing::followAngle(juce::Point<float> position)
{
    const Geometry geometry(*this);
    // With x first and the upward distance second, atan2 gives the angle clockwise from the top,
    // in -pi..pi with its break at the bottom, inside the gap: 2.8 becomes ringEnd and -2.8
    // ringStart.
    float angle = std::atan2(position.x - geometry.cx, geometry.cy - position.y);
    if (angle > ringEnd || angle < ringStart)
        angle = angle > 0.0f ? ringEnd : ringStart;
    const float value = (angle + 2.35619f) / ringSweep;
    // With the value at 1, a mouse that crosses the gap to the start gives 0, a distance of 1, and
    // the value stays. It follows again once the mouse is within reach.
    if (std::abs(value - normalisedValue) <= maximumJump)
        setNormalisedValue(value);
}

void TuneRing::repaintChanges()
{
    const Geometry geometry(*this);
    // Rounded outwards to whole pixels, with one more for soft edges.
    const auto repaintArea = [this](juce::Rectangle<float> area) { repaint(area.getSmallestIntegerContainer().expanded(1)); };
    // Presence changes the glow and the halo of the value arc, and voiced changes colours and
    // text, so no small area would do. The speed is not compared here because parameterChanged
    // repaints for it.
    if (presence != shown.presence || voiced != shown.voiced)
        repaint();
    else
    {
        if (noteName != shown.noteName)
            repaintArea(geometry.noteNameArea());
        if (sungCents != shown.sungCents || outCents != shown.outCents)
        {
            repaintArea(geometry.deviationArea());
            repaintArea(geometry.statusArea());
        }
    }
    // Filled in the order of ViewValues' fields; the three floats could be swapped without a
    // compile error.
    shown = { noteName, voiced, sungCents, outCents, presence };
}

//==============================================================================
void TuneRing::paint(juce::Graphics& g)
{
    // Drawn from back to front: the handle covers a feel mark beneath it, and the deviation dots
    // lie over the cents scale.
    const Geometry geometry(*this);
    drawGlowAndTrack(g, geometry);
    drawFeelMarks(g, geometry);
    drawValueArcAndHandle(g, geometry);
    drawCentsScale(g, geometry);
    drawDeviations(g, geometry);
    drawTexts(g, geometry);
}

void TuneRing::drawGlowAndTrack(juce::Graphics& g, const Geometry& geometry) const
{
    if (presence > 0.01f)
    {
        const float r = geometry.innerRadius;
        // Fades from the centre to nothing at innerRadius, with at most 7 % opacity at full
        // presence.
        g.setGradientFill(juce::ColourGradient(alphaOf(palette::accent, presence * 0.07f), geometry.cx, geometry.cy,
                                               palette::accent.withAlpha((juce::uint8) 0), geometry.cx + r, geometry.cy,
                                               true));
        g.fillEllipse(geometry.cx - r, geometry.cy - r, 2.0f * r, 2.0f * r);
    }

    g.setColour(palette::line);
    g.strokePath(geometry.arc(geometry.radius, ringStart, ringEnd), arcStroke(2.0f));
}

void TuneRing::drawFeelMarks(juce::Graphics& g, const Geometry& geometry) const
{
    // Uses the snapped speed, as the millisecond text does, so the lit name and the number agree.
    const juce::String currentFeel = feelNameForSpeed(toMilliseconds(normalisedValue));
    g.setFont(mediumFont(10.5f));

    for (const auto& feel : feelPresets)
    {
        const float angle = valueAngle(toNormalised(feel.speedMs));
        const bool lit = currentFeel == feel.name;

        g.setColour(lit ? palette::accent : palette::textDim.withAlpha((juce::uint8) 0xcc));
        fillDisc(g, geometry.point(angle, geometry.radius), 4.0f);

        // The Robot label (0 ms) would sit on the track's lower-left end: it moves below it.
        auto label = geometry.point(angle, geometry.radius + 15.0f);
        if (feel.speedMs == 0.0f)
            label.y += 16.0f;
        g.setColour(lit ? palette::accent : palette::textFaint);
        g.drawText(feel.name, juce::Rectangle<float>(label.x - 30.0f, label.y - 7.0f, 60.0f, 14.0f),
                   juce::Justification::centred, true);
    }
}

void TuneRing::drawValueArcAndHandle(juce::Graphics& g, const Geometry& geometry) const
{
    const float angle = valueAngle(normalisedValue);
    const auto valueArc = geometry.arc(geometry.radius, ringStart, angle);
    // The halo's opacity goes from 0.1 without a voice to 0.22 at full presence.
    g.setColour(alphaOf(palette::accent, 0.1f + 0.12f * presence));
    g.strokePath(valueArc, arcStroke(9.0f));
    g.setColour(palette::accent);
    g.strokePath(valueArc, arcStroke(3.0f));

    const float r = isMouseOverOrDragging() ? 8.0f : 7.0f;
    const auto handle = geometry.point(angle, geometry.radius);
    g.setColour(palette::textBright.withAlpha((juce::uint8) 0x26));
    fillDisc(g, handle, 2.0f * (r + 4.0f));
    g.setColour(palette::textBright);
    fillDisc(g, handle, 2.0f * r);
}

void TuneRing::drawCentsScale(juce::Graphics& g, const Geometry& geometry) const
{
    for (int d = -50; d <= 50; d += 10)
    {
        const bool centre = d == 0;
        const float length = centre ? 10.0f : (std::abs(d) == 50 ? 7.0f : 4.0f);
        // The same scale as centsAngle, so the ticks line up with the dots: 10 cents are 0.2
        // radian.
        const float angle = (float) d / 50.0f;
        g.setColour(centre ? juce::Colour(0xffa4a4a4) : palette::line);
        g.drawLine(juce::Line<float>(geometry.point(angle, geometry.innerRadius),
                                     geometry.point(angle, geometry.innerRadius - length)),
                   centre ? 1.5f : 1.0f);
    }
}

void TuneRing::drawDeviations(juce::Graphics& g, const Geometry& geometry) const
{
    if (! voiced)
        return;

    const float sungAngle = centsAngle(sungCents);
    const float outAngle = centsAngle(outCents);
    const float r = geometry.deviationRadius();
    g.setColour(palette::textDim.withAlpha((juce::uint8) 0x73));
    // The sung pitch can lie on either side of the tuned one, so the angles are sorted. The small
    // addition keeps the arc from having no length when they are equal, as for 60 and 70 cents,
    // both held at 1 radian.
    g.strokePath(geometry.arc(r, juce::jmin(sungAngle, outAngle), juce::jmax(sungAngle, outAngle) + 0.0001f),
                 arcStroke(3.0f));

    g.setColour(palette::textFaint);
    fillDisc(g, geometry.point(sungAngle, r), 7.0f);
    // Drawn after the sung dot, which it covers when the two coincide.
    const auto tuned = geometry.point(outAngle, r);
    g.setColour(palette::textBright.withAlpha((juce::uint8) 0x2e));
    fillDisc(g, tuned, 18.0f);
    g.setColour(palette::textBright);
    fillDisc(g, tuned, 10.0f);
}

void TuneRing::drawTexts(juce::Graphics& g, const Geometry& geometry) const
{
    const float cx = geometry.cx, cy = geometry.cy;

    g.setFont(semiBoldFont(46.0f));
    g.setColour(voiced ? palette::textBright : palette::textFaint);
    g.drawText(noteName, geometry.noteNameArea(), juce::Justification::centred, true);

    g.setFont(monoFont(10.5f));
    g.setColour(palette::textDim);
    const juce::String status = voiced ? "sung " + centsText(sungCents) + "  out " + centsText(outCents)
                                       : juce::String("pulled to");
    g.drawText(status, geometry.statusArea(), juce::Justification::centred, true);

    const bool hovered = isMouseOverOrDragging();
    g.setFont(monoFont(14.0f));
    g.setColour(juce::Colour(hovered ? 0xffeeeeee : 0xffc8c8c8));
    // Sits between the ring's open ends: with a radius of 128 the text starts about 80 px below
    // the centre and the track ends about 90 px below it.
    g.drawText(juce::String(juce::roundToInt(toMilliseconds(normalisedValue))) + " ms",
               juce::Rectangle<float>(cx - 60.0f, cy + 0.58f * geometry.radius + 6.0f, 120.0f, 18.0f),
               juce::Justification::centred, true);
}
