/*
 * Builds, lays out and paints the settings overlay and handles the mouse on its tabs, close box
 * and backdrop. buildSections fills a table of sections and rows once, in the constructor; each
 * row points at a widget that is a member of the sheet. From then on, resized computes the panel,
 * layoutRows places the selected section's widgets inside it, and paint and the mouse handlers
 * read the same rectangles. Device state flows one way, from the device manager through refresh to
 * the chips and readouts. A chip's menu changes the device in its handler and then calls refresh,
 * so the chips show what the manager reports, not what was clicked.
 */
#include "SettingsSheet.h"

#include "DeviceMenus.h"
#include "PexaLook.h"

#include <algorithm>

namespace
{
// Ends in a space because buildSections appends a second sentence, which differs between the
// standalone and the plug-in.
const juce::String latencyNoteStart {
    "What the tuning adds, moving with the voice: about 3 ms on average, up to 14 ms on low notes. "
};

// Shown in place of a rate or buffer size while no device is open. The explicit UTF-8 pointer is
// needed because juce::String expects plain ASCII from an ordinary char literal.
juce::String dash()
{
    return juce::String(juce::CharPointer_UTF8("\xe2\x80\x93"));
}

// Half-open containment: the right and bottom edges belong to the next rectangle.
bool holds(const juce::Rectangle<float>& r, juce::Point<float> p)
{
    // An empty rectangle holds no point, so nothing is hit before the first layout.
    return p.x >= r.getX() && p.x < r.getRight() && p.y >= r.getY() && p.y < r.getBottom();
}
} // namespace

juce::String bufferSizeText(int samples, double sampleRate)
{
    auto text = juce::String(samples) + " samples";
    // A rate of 0 would divide by zero, so the time is left out then. With 512 samples at 44100 Hz
    // the result is 11.6 ms.
    if (sampleRate > 0.0)
        text << "  " << juce::String(juce::CharPointer_UTF8("\xc2\xb7")) << "  "
             << juce::String((double) samples / sampleRate * 1000.0, 1) << " ms";
    return text;
}

juce::String midiInputsText(const juce::Array<juce::MidiDeviceInfo>& inputs,
                            const std::function<bool(const juce::String& identifier)>& isEnabled)
{
    // Names are collected without removing duplicates, so two enabled devices with the same name
    // read "2 inputs".
    juce::StringArray enabled;
    for (const auto& input : inputs)
        if (isEnabled(input.identifier))
            enabled.add(input.name);
    if (enabled.isEmpty())
        return "None";
    return enabled.size() == 1 ? enabled[0] : juce::String(enabled.size()) + " inputs";
}

juce::String midiOutputText(const juce::Array<juce::MidiDeviceInfo>& outputs, const juce::String& identifier)
{
    // The lookup gives an empty name for an identifier that is not in the list, so a chosen output
    // that has been unplugged reads "None" as well.
    const auto name = settingsui::devicemenus::midiDeviceName(outputs, identifier);
    return name.isNotEmpty() ? name : juce::String("None");
}

// The argument is moved from, so the body reads the member context. The widgets are already
// constructed when buildSections takes their addresses, and the class cannot be copied, so the
// pointers stay valid for the sheet's lifetime.
SettingsSheet::SettingsSheet(Context contextToUse)
    : context(std::move(contextToUse))
{
    setAlwaysOnTop(true);
    buildSections();
    if (context.deviceManager != nullptr)
        context.deviceManager->addChangeListener(this);
}

// The broadcaster keeps a plain pointer to its listener. Without the removal, a device change
// after the sheet is gone would call into freed memory.
SettingsSheet::~SettingsSheet()
{
    if (context.deviceManager != nullptr)
        context.deviceManager->removeChangeListener(this);
}

void SettingsSheet::buildSections()
{
    const bool devices = context.deviceManager != nullptr;

    if (devices)
    {
        installDeviceHandlers();
        // The empty last value of each row is its labelBounds, which layoutRows fills in when the
        // section is selected.
        sections.push_back({ "Audio & MIDI", "Devices",
                             "With the computer's own speakers and microphone both on, the input is muted: "
                             "the speakers would feed the microphone.",
                             {
                                 { "Output", &outputChip, 230, "Where the tuned voice is played", {} },
                                 { "Input", &inputChip, 230, "The microphone or the interface the voice comes in from", {} },
                                 { "Sample rate", &sampleRateChip, 110, "The device's rate", {} },
                                 { "Buffer", &bufferChip, 170,
                                   "Smaller is sooner: the voice comes back with less delay, at more work for the computer", {} },
                                 { "MIDI in", &midiInChip, 230, "A keyboard: the notes held are the notes the voice is pulled to", {} },
                                 { "MIDI out", &midiOutChip, 230,
                                   "Where the notes sung go (they go to the app's own port, \"Quorvel Pexa\", too)", {} },
                                 { "Mute the input", &muteSwitch, 54,
                                   "Nothing comes in: for when the speakers feed the microphone (headphones are safer)", {} },
                                 { "Channels and more", &channelsChip, 110, "The device's own window: its channels, a test tone", {} },
                             } });
    }

    Section latency { "Latency", "The delay",
                      latencyNoteStart + (devices ? "The buffer adds its own, in and out."
                                                  : "The DAW is told 0: nothing is looked ahead."),
                      { { "Delay now", &delayReadout, 110, "How far behind the voice the tuned voice is, now", {} } } };
    // The same buffer text has its own readout here, beside the chip in the other section;
    // showDeviceSetup writes both.
    if (devices)
        latency.rows.push_back({ "Buffer", &bufferReadout, 170, "The device's buffer (set under Audio & MIDI)", {} });
    sections.push_back(std::move(latency));

    for (auto& section : sections)
        for (auto& row : section.rows)
        {
            // Adds the control without showing it; layoutRows decides which ones are visible. The
            // tooltip interface is a separate base class, hence the dynamic_cast, and a control
            // that lacks it just gets no tooltip.
            addChildComponent(row.control);
            if (auto* client = dynamic_cast<juce::SettableTooltipClient*>(row.control))
                client->setTooltip(row.tooltip);
        }
}

// Returns the number of rows, not an index: 8 with a device manager, 1 without.
int SettingsSheet::sectionWithMostRows() const
{
    size_t most = 0;
    for (const auto& section : sections)
        most = std::max(most, section.rows.size());
    return (int) most;
}

void SettingsSheet::resized()
{
    const auto width = (float) getWidth(), height = (float) getHeight();
    const auto w = std::min(width - 40.0f, 660.0f);
    const auto tabsHeight = 30.0f * (float) sections.size() + 44.0f;
    // The panel is sized for the longest section, so it keeps its size when the tab changes. With
    // 8 rows this is 360 and h is 390: the rows' box ends 334 below the panel's top, the note runs
    // from 344 to 378, and 12 remain.
    const auto rowsHeight = 30.0f * (float) sectionWithMostRows() + 120.0f;
    const auto h = std::min(std::max(tabsHeight, rowsHeight) + 30.0f, height - 40.0f);

    // Rounded to whole pixels so that edges stay sharp and layoutRows loses nothing when it casts
    // to int. A sheet 1000 wide gives a 660 wide panel at x = 170.
    panel = { (float) juce::roundToInt(width / 2.0f - w / 2.0f), (float) juce::roundToInt(height / 2.0f - h / 2.0f),
              (float) juce::roundToInt(w), (float) juce::roundToInt(h) };
    closeBox = { panel.getRight() - 30.0f, panel.getY(), 30.0f, 30.0f };
    // Must come last, as the rows are placed relative to the new panel.
    layoutRows();
}

// Shared by painting and hit testing, so both agree. Tabs are 30 apart but 28 high, which leaves a
// 2 pixel gap that belongs to no tab; the width of 149 leaves room for the column's 1 pixel
// dividing line.
juce::Rectangle<float> SettingsSheet::tabBounds(int index) const
{
    return { panel.getX(), panel.getY() + 40.0f + 30.0f * (float) index, 149.0f, 28.0f };
}

void SettingsSheet::layoutRows()
{
    // Hiding everything first means the early return below leaves no stray control on screen.
    for (auto& section : sections)
        for (auto& row : section.rows)
            row.control->setVisible(false);

    if (panel.getWidth() <= 0.0f || panel.getHeight() <= 0.0f
        || selectedSection < 0 || selectedSection >= (int) sections.size())
        return;

    auto& section = sections[(size_t) selectedSection];
    // Starts 18 right of the 150 wide tab column and keeps 18 free at the right: a 660 wide panel
    // gives 660 - 150 - 36 = 474.
    rowsArea = { panel.getX() + 168.0f, panel.getY() + 48.0f,
                 std::max(0.0f, std::max(0.0f, panel.getWidth() - 150.0f) - 36.0f),
                 30.0f * (float) section.rows.size() + 46.0f };

    // The first 38 pixels hold the heading and its line. Eight rows then end at 278 of the box's
    // 286, leaving 8 below.
    auto y = rowsArea.getY() + 38.0f;
    for (auto& row : section.rows)
    {
        row.labelBounds = { rowsArea.getX() + 10.0f, y, 140.0f, 30.0f };
        // A 22 high control placed 4 down sits centred in its 30 pixel row, 14 right of where the
        // label ends.
        row.control->setBounds((int) (rowsArea.getX() + 164.0f), (int) (y + 4.0f), row.controlWidth, 22);
        row.control->setVisible(true);
        y += 30.0f;
    }
}

void SettingsSheet::mouseMove(const juce::MouseEvent& event)
{
    const auto p = event.position;
    for (int i = 0; i < (int) sections.size(); ++i)
        if (holds(tabBounds(i), p))
        {
            // Repaints only when the hovered item changes, not on every mouse movement.
            if (i != hoverIndex)
            {
                hoverIndex = i;
                repaint();
            }
            return;
        }

    // Tabs and close box share one index; closeBoxIndex is far above the tab indices in use, so
    // they cannot be confused.
    const auto index = holds(closeBox, p) ? closeBoxIndex : -1;
    if (index != hoverIndex)
    {
        hoverIndex = index;
        repaint();
    }
}

void SettingsSheet::mouseExit(const juce::MouseEvent&)
{
    if (hoverIndex != -1)
    {
        hoverIndex = -1;
        repaint();
    }
}

void SettingsSheet::mouseDown(const juce::MouseEvent& event)
{
    const auto p = event.position;
    // The close box lies inside the panel, so it and the tabs must be tested before the panel,
    // whose test swallows the click. What is left is the backdrop, which closes the sheet.
    if (holds(closeBox, p))
    {
        if (onClose)
            onClose();
        return;
    }

    for (int i = 0; i < (int) sections.size(); ++i)
        if (holds(tabBounds(i), p))
        {
            selectedSection = i;
            layoutRows();
            repaint();
            return;
        }

    if (holds(panel, p))
        return;

    if (onClose)
        onClose();
}

// Paints back to front, using the geometry left by resized and layoutRows. The controls are child
// components and draw themselves afterwards.
void SettingsSheet::paint(juce::Graphics& g)
{
    const juce::Colour dim { 0xff8a8a8a };
    const auto titleFont = monoFont(10.0f).withExtraKerningFactor(0.14f);

    g.fillAll(juce::Colours::black.withAlpha(0.4f));
    juce::DropShadow(juce::Colours::black.withAlpha(0.7f), 24, { 0, 10 }).drawForRectangle(g, panel.toNearestInt());

    g.setColour(settingsui::panelFill);
    g.fillRoundedRectangle(panel, 5.0f);

    // Header band: the panel's rounded top, shaded.
    const auto band = panel.withHeight(30.0f);
    {
        // Filling the whole rounded panel through a clip of the band's height gives rounded top
        // corners and a straight lower edge. The saved state lifts the clip again before the rest
        // is drawn.
        juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(band.toNearestInt());
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xff2a2a2a), 0.0f, band.getY(),
                                               juce::Colour(0xff212121), 0.0f, band.getBottom(), false));
        g.fillRoundedRectangle(panel, 5.0f);
    }
    g.setColour(juce::Colour(0xff0a0a0a));
    g.fillRect(juce::Rectangle<float>(panel.getX(), band.getBottom() - 1.0f, panel.getWidth(), 1.0f));

    g.setFont(titleFont);
    g.setColour(juce::Colour(0xffa4a4a4));
    g.drawText(juce::String(juce::CharPointer_UTF8("QUORVEL PEXA  \xc2\xb7  SETTINGS")), band.reduced(14.0f, 0.0f),
               juce::Justification::centredLeft, true);
    g.setColour(dim);
    g.drawText("VERSION " + context.version,
               band.withTrimmedRight(closeBox.getWidth() + 8.0f).reduced(14.0f, 0.0f),
               juce::Justification::centredRight, true);

    // Close cross.
    const auto c = closeBox.getCentre();
    g.setColour(hoverIndex == closeBoxIndex ? juce::Colour(0xffeeeeee) : dim);
    g.drawLine(c.x - 4.0f, c.y - 4.0f, c.x + 4.0f, c.y + 4.0f, 1.3f);
    g.drawLine(c.x - 4.0f, c.y + 4.0f, c.x + 4.0f, c.y - 4.0f, 1.3f);

    // Tab column.
    const auto column = panel.withTrimmedTop(30.0f).withWidth(150.0f);
    g.setColour(juce::Colour(0xff161616));
    // Stops 5 above the bottom, the panel's corner radius, so that the square column does not
    // cover the rounded corner.
    g.fillRect(column.withTrimmedBottom(5.0f));
    g.setColour(juce::Colour(0xff0a0a0a));
    g.fillRect(juce::Rectangle<float>(column.getRight() - 1.0f, column.getY(), 1.0f, column.getHeight() - 5.0f));

    for (int i = 0; i < (int) sections.size(); ++i)
    {
        const auto t = tabBounds(i);
        const bool selected = i == selectedSection, hovered = i == hoverIndex;
        // Selection is tested first, so a selected tab looks the same with or without the mouse
        // over it.
        if (selected)
        {
            g.setColour(juce::Colour(0xff262626));
            g.fillRect(t);
            g.setColour(palette::accent);
            g.fillRect(juce::Rectangle<float>(t.getX(), t.getY() + 6.0f, 2.0f, t.getHeight() - 12.0f));
        }
        else if (hovered)
        {
            g.setColour(juce::Colour(0xff1d1d1d));
            g.fillRect(t);
        }
        g.setColour(selected ? juce::Colour(0xffeeeeee) : hovered ? juce::Colour(0xffc8c8c8) : juce::Colour(0xffa4a4a4));
        g.setFont(selected ? semiBoldFont(12.0f) : mediumFont(12.0f));
        g.drawText(sections[(size_t) i].name, t.reduced(16.0f, 0.0f), juce::Justification::centredLeft, true);
    }

    if (selectedSection < 0 || selectedSection >= (int) sections.size())
        return;

    const auto& section = sections[(size_t) selectedSection];
    g.setColour(settingsui::groupFill);
    g.fillRoundedRectangle(rowsArea, 4.0f);
    g.setColour(settingsui::groupLine);
    // Half a pixel inwards puts the 1 pixel outline on whole pixels instead of blurring it over
    // two.
    g.drawRoundedRectangle(rowsArea.reduced(0.5f), 4.0f, 1.0f);

    g.setColour(dim);
    g.setFont(monoFont(9.5f).withExtraKerningFactor(0.14f));
    g.drawText(section.heading.toUpperCase(), rowsArea.reduced(14.0f, 0.0f).withHeight(28.0f),
               juce::Justification::centredLeft, true);
    g.setColour(settingsui::groupLine);
    g.fillRect(juce::Rectangle<float>(rowsArea.getX() + 1.0f, rowsArea.getY() + 28.0f, rowsArea.getWidth() - 2.0f, 1.0f));

    g.setColour(juce::Colour(0xffc8c8c8));
    g.setFont(regularFont(12.0f));
    for (const auto& row : section.rows)
        g.drawText(row.label, row.labelBounds, juce::Justification::centredRight, true);

    g.setColour(dim);
    g.setFont(regularFont(11.0f));
    const auto noteBox = juce::Rectangle<float>(rowsArea.getX() + 2.0f, rowsArea.getBottom() + 10.0f,
                                                rowsArea.getWidth() - 4.0f, 34.0f).toNearestInt();
    // At most two lines; the scale of 1 forbids squeezing the letters to make a long note fit.
    g.drawFittedText(section.note, noteBox, juce::Justification::topLeft, 2, 1.0f);
}

void SettingsSheet::refresh()
{
    if (context.deviceManager != nullptr)
        showDeviceSetup();
    updateReadouts();
    repaint();
}

// Needs a device manager, which refresh checks. Names come from the stored set-up but rate and
// buffer from the open device, so a device can be named while both of those show a dash.
void SettingsSheet::showDeviceSetup()
{
    auto& manager = *context.deviceManager;
    const auto setup = manager.getAudioDeviceSetup();
    auto* device = manager.getCurrentAudioDevice();
    const auto orNone = [] (const juce::String& name) { return name.isEmpty() ? juce::String("None") : name; };

    outputChip.setText(orNone(setup.outputDeviceName));
    inputChip.setText(orNone(setup.inputDeviceName));

    if (device != nullptr)
    {
        const auto rate = device->getCurrentSampleRate();
        sampleRateChip.setText(juce::String(juce::roundToInt(rate)) + " Hz");
        const auto buffer = bufferSizeText(device->getCurrentBufferSizeSamples(), rate);
        bufferChip.setText(buffer);
        bufferReadout.setText(buffer);
    }
    else
    {
        sampleRateChip.setText(dash());
        bufferChip.setText(dash());
        bufferReadout.setText(dash());
    }

    // The MIDI lists are fetched anew on each call, so a device plugged in or out shows at the
    // next refresh.
    midiInChip.setText(midiInputsText(juce::MidiInput::getAvailableDevices(),
                                      [&manager](const juce::String& id) { return manager.isMidiInputDeviceEnabled(id); }));
    midiOutChip.setText(midiOutputText(juce::MidiOutput::getAvailableDevices(), manager.getDefaultMidiOutputIdentifier()));
}

void SettingsSheet::updateReadouts()
{
    if (context.delayText)
        delayReadout.setText(context.delayText());

    if (context.isInputMuted)
    {
        const bool muted = context.isInputMuted();
        // The owner's state wins over the switch. Setting `on` directly does not run onChange, so
        // this cannot send the value back as a user's change, and comparing first avoids a repaint
        // on every tick.
        if (muted != muteSwitch.on)
        {
            muteSwitch.on = muted;
            muteSwitch.repaint();
        }
    }
}

void SettingsSheet::changeListenerCallback(juce::ChangeBroadcaster*)
{
    // A hidden sheet skips the update, so its chips keep their old text until refresh is called.
    if (isVisible())
        refresh();
}

void SettingsSheet::showChipMenu(juce::PopupMenu menu, settingsui::Chip& chip, std::function<void(int)> handler)
{
    menu.setLookAndFeel(&getLookAndFeel());
    // The menu returns at once and its result arrives later, when the sheet may have been deleted;
    // the safe pointer then reads as null.
    juce::Component::SafePointer<SettingsSheet> sheet { this };
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(&chip).withMinimumWidth(chip.getWidth()),
                       [sheet, handler = std::move(handler)] (int id)
                       {
                           // A dismissed menu reports 0, which is why item ids start at 1.
                           if (sheet == nullptr || id < 1)
                               return;
                           handler(id);
                           // Updates the chips at once instead of waiting for the device manager's
                           // change message, which is delivered asynchronously.
                           sheet->refresh();
                       });
}
