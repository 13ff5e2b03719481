// The plug-in's window as a host opens it: JUCE's VST3 hosting embeds the plug-in's view in a
// real window on the X display, and what the X server shows is read back at a few pixels. The
// window is opened and closed again and again while another thread processes audio.

#include "HostedPlugin.h"

#include <WindowPixels.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vst3test
{
namespace
{
bool near (juce::Colour pixel, juce::Colour expected, int tolerance = 3)
{
    return std::abs (pixel.getRed() - expected.getRed()) <= tolerance
        && std::abs (pixel.getGreen() - expected.getGreen()) <= tolerance
        && std::abs (pixel.getBlue() - expected.getBlue()) <= tolerance;
}

int brightest (const juce::Image& image, juce::Rectangle<int> area)
{
    int result = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt (x, y);
            result = std::max (result, (int) std::max ({ c.getRed(), c.getGreen(), c.getBlue() }));
        }
    return result;
}

// The host's editor inside a window of its own. The editor goes first, so that the plug-in
// detaches its view while the host's window still exists: the plug-in's window is a child of it.
class HostWindow
{
public:
    explicit HostWindow (juce::AudioPluginInstance& instance)
        : editor (instance.createEditorIfNeeded())
    {
        if (editor == nullptr)
            return;
        frame.setSize (editor->getWidth(), editor->getHeight());
        frame.addAndMakeVisible (*editor);
        window = std::make_unique<windowtest::ShownWindow> (frame, "Quorvel Pexa host test");
    }

    ~HostWindow()
    {
        editor.reset();
        windowtest::pumpMessages (20);
        window.reset();
    }

    bool isShown() const { return window != nullptr && window->isShown(); }
    juce::Image grab() const { return window->grab(); }
    void click (juce::Point<int> position) const { window->click (position); }
    void pressKeys (const juce::StringArray& keys) const { window->pressKeys (keys); }

    std::unique_ptr<juce::AudioProcessorEditor> editor;

private:
    juce::Component frame;
    std::unique_ptr<windowtest::ShownWindow> window;
};

// Feeds the instance a sung voice, block after block, until stopped.
class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& instanceToRun)
        : instance (instanceToRun), voice (sungVoice (5700.0, 0.5, 44100))
    {
        thread = std::thread ([this] { run(); });
    }

    ~AudioThread()
    {
        stop.store (true);
        thread.join();
    }

    std::atomic<int> blocks { 0 };

private:
    void run()
    {
        constexpr int blockSize = 512;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (2048);
        size_t position = 0;

        while (! stop.load())
        {
            for (int channel = 0; channel < 2; ++channel)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (channel, i, voice[(position + (size_t) i) % voice.size()]);
            position += blockSize;
            midi.clear();
            instance.processBlock (buffer, midi);
            blocks.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::milliseconds (2)); // about real time
        }
    }

    juce::AudioPluginInstance& instance;
    std::vector<float> voice;
    std::atomic<bool> stop { false };
    std::thread thread;
};

TEST (HostEditor, OpensInARealWindowAndShowsTheEditor)
{
    if (! windowtest::displayAvailable())
        GTEST_SKIP() << "no X display (scripts/test.sh provides one)";

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_TRUE (instance->hasEditor());

    HostWindow window (*instance);
    ASSERT_NE (window.editor, nullptr);
    EXPECT_EQ (window.editor->getWidth(), 940);
    EXPECT_EQ (window.editor->getHeight(), 644);
    ASSERT_TRUE (window.isShown());
    windowtest::pumpMessages (300); // the plug-in paints its own child window
    const auto pixels = window.grab();
    ASSERT_EQ (pixels.getWidth(), 940);

    EXPECT_TRUE (near (pixels.getPixelAt (600, 45), juce::Colour (0xff181818))) << pixels.getPixelAt (600, 45).toString();
    EXPECT_TRUE (near (pixels.getPixelAt (300, 49), juce::Colour (0xff222222)));
    EXPECT_TRUE (near (pixels.getPixelAt (640, 200), juce::Colour (0xff222222)));
    EXPECT_TRUE (near (pixels.getPixelAt (112, 25), juce::Colour (0xff2b2b2b)));
    EXPECT_GT (brightest (pixels, { 20, 16, 78, 21 }), 0xc0);   // the wordmark
    EXPECT_GT (brightest (pixels, { 126, 12, 40, 18 }), 0xc0);  // "Pexa"
    EXPECT_LT (brightest (pixels, { 100, 300, 200, 100 }), 0x40); // the dark pitch display
}

// The host has not heard of a program chosen in the plug-in's own presets menu: it is told, and
// its program parameter follows. The menu is driven with the keyboard, as a user may.
TEST (HostEditor, AProgramChosenInThePresetsMenuIsAnnouncedToTheHost)
{
    if (! windowtest::displayAvailable())
        GTEST_SKIP() << "no X display (scripts/test.sh provides one)";

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    ASSERT_EQ (instance->getCurrentProgram(), 0);
    HostWindow window (*instance);
    ASSERT_TRUE (window.isShown());
    windowtest::pumpMessages (300);

    HostNotices notices;
    instance->addListener (&notices);
    window.click ({ 456, 25 }); // the presets button
    windowtest::pumpMessages (300);
    window.pressKeys ({ "Down", "Down", "Return" }); // past "Natural Lead" to "Tight Pop"
    const bool told = waitFor ([&] { return notices.count.load() > 0 && instance->getCurrentProgram() == 1; });
    instance->removeListener (&notices);

    EXPECT_TRUE (told) << notices.count.load() << " notices, program " << instance->getCurrentProgram();
}

TEST (HostEditor, OpensAndClosesTwentyTimesWhileAudioRuns)
{
    if (! windowtest::displayAvailable())
        GTEST_SKIP() << "no X display (scripts/test.sh provides one)";

    auto instance = createInstance();
    ASSERT_NE (instance, nullptr);
    AudioThread audio (*instance);

    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        {
            HostWindow window (*instance);
            ASSERT_TRUE (window.isShown());
            windowtest::pumpMessages (50); // a few of the editor's refreshes
        }
        windowtest::pumpMessages (10);
    }

    EXPECT_GT (audio.blocks.load(), 20);
}
} // namespace
} // namespace vst3test
