// Paints each editor component, at its size in the editor, into a PNG file:
//   pexa_snapshot FOLDER [--scale N]
// The processor has heard a generated sung melody first, so displays show a real trace.
#include "Snapshots.h"
#include <SungMelody.h>

#include <iostream>

namespace juce
{
// JUCE's Linux message loop step; the library builds without modal loops.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
// Lets timers of freshly made components run a few ticks before they are painted.
void pumpMessages(int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32>(milliseconds);
    while (juce::Time::getMillisecondCounter() < end)
        if (!juce::dispatchNextMessageOnSystemQueue(true))
            juce::Thread::sleep(1);
}

bool writePng(const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream(file);
    juce::PNGImageFormat png;
    return stream.openedOk() && png.writeImageToStream(image, stream);
}

juce::Image paintEntry(const snapshot::Entry& entry, snapshot::Context& context, float scale)
{
    // The component sits in a parent carrying the look, on the editor's window background.
    juce::Component parent;
    parent.setLookAndFeel(&context.look);
    parent.setSize(entry.width, entry.height);
    auto component = entry.make(context);
    component->setBounds(0, 0, entry.width, entry.height);
    parent.addAndMakeVisible(*component);
    pumpMessages(100);

    juce::Image image(juce::Image::ARGB, juce::roundToInt(static_cast<float>(entry.width) * scale),
                      juce::roundToInt(static_cast<float>(entry.height) * scale), true);
    juce::Graphics g(image);
    g.addTransform(juce::AffineTransform::scale(scale));
    g.fillAll(juce::Colour(0xff181818));
    parent.paintEntireComponent(g, true);
    parent.removeChildComponent(component.get());
    parent.setLookAndFeel(nullptr);
    return image;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: pexa_snapshot FOLDER [--scale N]\n";
        return 2;
    }
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile(argv[1]);
    float scale = 1.0f;
    if (argc >= 4 && juce::String(argv[2]) == "--scale")
        scale = juce::jlimit(0.5f, 8.0f, juce::String(argv[3]).getFloatValue());

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    if (!folder.createDirectory())
    {
        std::cerr << "cannot create " << folder.getFullPathName() << "\n";
        return 1;
    }

    PexaProcessor processor;
    sungmelody::sing(processor);
    PexaLook look;
    snapshot::Context context { processor, look, sungmelody::settledView(processor) };

    int failures = 0;
    for (const auto& entry : snapshot::entries())
    {
        const auto file = folder.getChildFile(juce::String(entry.name) + ".png");
        if (writePng(paintEntry(entry, context, scale), file))
            std::cout << file.getFullPathName() << "\n";
        else
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            ++failures;
        }
    }
    processor.releaseResources();
    return failures == 0 ? 0 : 1;
}
