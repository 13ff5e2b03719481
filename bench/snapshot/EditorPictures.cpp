#include "EditorPictures.h"

#include <PexaEditor.h>

namespace snapshot
{
namespace
{
// An editor inside a holder that owns it, and its own processor when it needs a fresh one.
class EditorHolder : public juce::Component
{
public:
    explicit EditorHolder(PexaProcessor* processorToUse)
    {
        if (processorToUse == nullptr)
            ownProcessor = std::make_unique<PexaProcessor>();
        editor = std::make_unique<PexaEditor>(processorToUse != nullptr ? *processorToUse : *ownProcessor);
        addAndMakeVisible(*editor);

        // Refreshed as its timer would over half a second, so the display follows the voice.
        double now = 1000.0;
        for (int i = 0; i < 30; ++i)
            editor->refreshAt(now += 1.0 / 60.0);
    }

    ~EditorHolder() override { editor.reset(); }

    void resized() override { editor->setBounds(getLocalBounds()); }

    std::unique_ptr<PexaProcessor> ownProcessor;
    std::unique_ptr<PexaEditor> editor;
};
} // namespace

std::unique_ptr<juce::Component> editorWaiting(Context&)
{
    return std::make_unique<EditorHolder>(nullptr);
}

std::unique_ptr<juce::Component> editorHearing(Context& context)
{
    return std::make_unique<EditorHolder>(&context.processor);
}

std::unique_ptr<juce::Component> editorWithSettings(Context& context)
{
    auto holder = std::make_unique<EditorHolder>(&context.processor);
    holder->editor->showSettings(true);
    return holder;
}
} // namespace snapshot
