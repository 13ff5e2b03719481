#include "Snapshots.h"

#include "Boards.h"

#include <Banner.h>
#include <BinaryData.h>
#include <MiniKnob.h>
#include <settingsui/Chip.h>
#include <settingsui/Gear.h>
#include <settingsui/Readout.h>
#include <settingsui/Switch.h>

namespace snapshot
{
juce::RangedAudioParameter& Context::parameter(const char* id) const
{
    return *processor.apvts.getParameter(id);
}

namespace
{
juce::String wholeNumber(float value)
{
    return juce::String(juce::roundToInt(value));
}

juce::String signedNumber(float value)
{
    return (value > 0.05f ? "+" : "") + juce::String(value, std::abs(value - std::round(value)) < 0.05f ? 0 : 1);
}

std::unique_ptr<juce::Component> knob(Context& c, const char* id, const char* title,
                                      std::function<juce::String(float)> text)
{
    return std::make_unique<MiniKnob>(c.parameter(id), title, "", std::move(text));
}

// The header's wordmark as the editor draws it: recoloured, fitted into 78 x 20.6.
class WordmarkView : public juce::Component
{
public:
    WordmarkView()
        : wordmark(juce::Drawable::createFromImageData(BinaryData::quorvelwordmark_svg,
                                                       BinaryData::quorvelwordmark_svgSize))
    {
        if (wordmark != nullptr)
            wordmark->replaceColour(juce::Colours::white, juce::Colour(0xffeeeeee));
    }

    void paint(juce::Graphics& g) override
    {
        if (wordmark != nullptr)
            wordmark->drawWithin(g, { 0.0f, 0.0f, 78.0f, 20.6f },
                                 juce::RectanglePlacement::xLeft | juce::RectanglePlacement::yMid, 1.0f);
    }

private:
    std::unique_ptr<juce::Drawable> wordmark;
};

std::unique_ptr<juce::Component> micBanner(Context&)
{
    auto banner = std::make_unique<Banner>();
    banner->message = "Mic muted: the speakers would feed it back. Use headphones";
    banner->buttonText = "Unmute";
    return banner;
}
} // namespace

// One line per picture: name, size in the editor, and how to make it.
const std::vector<Entry>& entries()
{
    static const std::vector<Entry> list = {
        { "knob-humanize", 86, 60, [](Context& c) { return knob(c, "humanize", "Humanize", wholeNumber); } },
        { "knob-correction", 86, 60, [](Context& c) { return knob(c, "amount", "Correction", wholeNumber); } },
        { "knob-leeway", 86, 60, [](Context& c) { return knob(c, "leeway", "Leeway", wholeNumber); } },
        { "knob-formant", 86, 60, [](Context& c) { return knob(c, "formant", "Formant", signedNumber); } },
        { "knob-transpose", 86, 60, [](Context& c) { return knob(c, "transpose", "Transpose", signedNumber); } },
        { "banner", 520, 44, micBanner },
        { "wordmark", 78, 21, [](Context&) { return std::make_unique<WordmarkView>(); } },
        { "gear", 30, 30, [](Context&) { return std::make_unique<settingsui::Gear>(); } },
        { "buttons", 560, 200, makeButtonBoard },
        { "popup-menu", 260, 230, makePopupMenuBoard },
        { "tooltip", 340, 120, makeTooltipBoard },
        { "settings-widgets", 520, 150, makeSettingsWidgetBoard },
    };
    return list;
}
} // namespace snapshot
