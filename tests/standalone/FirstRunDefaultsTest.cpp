// A first start caps the buffer at 128 samples and makes that the chosen set-up; a smaller
// buffer is kept as it is, and a device that cannot run at 128 runs at its own size.
#include "FirstRunDefaults.h"

#include "FakeAudioDevices.h"

#include <gtest/gtest.h>

namespace
{
// The fake type is added before initialise() runs: a manager that already holds a type does not
// create the platform's own, so no real sound device takes part.
std::unique_ptr<juce::AudioDeviceManager> managerWithFakeDevices(juce::Array<int> refusedBufferSizes = {})
{
    auto manager = std::make_unique<juce::AudioDeviceManager>();
    auto type = std::make_unique<testsupport::FakeAudioDeviceType>(juce::StringArray { "Out A", "Out B" },
                                                                   juce::StringArray { "In A", "In B" });
    // Set while this function still owns the type; after the move into the manager the pointer is
    // null.
    type->refuseBufferSizes(std::move(refusedBufferSizes));
    manager->addAudioDeviceType(std::move(type));
    return manager;
}

TEST(FirstRunDefaults, ABufferAbove128SamplesComesDownTo128AndIsSaved)
{
    const auto manager = managerWithFakeDevices();
    // With no saved state and no preferred set-up, the manager opens a default device by itself.
    // That does not count as a choice, so createStateXml() still returns null.
    manager->initialise(2, 2, nullptr, true);
    ASSERT_NE(manager->getCurrentAudioDevice(), nullptr);
    // The start must lie above 128, or the cap would have nothing to do: here 512 comes down to
    // 128.
    ASSERT_EQ(manager->getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 512);
    ASSERT_EQ(manager->createStateXml(), nullptr) << "nothing chosen yet";

    applyFirstRunDefaults(*manager);
    EXPECT_EQ(manager->getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 128);
    const auto saved = manager->createStateXml();
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->getIntAttribute("audioDeviceBufferSize"), 128);
    EXPECT_EQ(saved->getStringAttribute("audioOutputDeviceName"), "Out A");
}

TEST(FirstRunDefaults, ASmallerBufferStays)
{
    const auto manager = managerWithFakeDevices();
    juce::AudioDeviceManager::AudioDeviceSetup setup;
    // The second device of each list, so that a fall back to the default "Out A" would show in the
    // last check.
    setup.outputDeviceName = "Out B";
    setup.inputDeviceName = "In B";
    setup.bufferSize = 64;
    manager->initialise(2, 2, nullptr, true, {}, &setup);
    ASSERT_EQ(manager->getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 64);

    applyFirstRunDefaults(*manager);
    EXPECT_EQ(manager->getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 64);
    EXPECT_EQ(manager->getAudioDeviceSetup().outputDeviceName, "Out B");
}
TEST(FirstRunDefaults, ADeviceThatCannotRunAt128KeepsPlayingAtItsOwnSizeAndIsSaved)
{
    // Just 128 is refused, so initialise() still opens at 512 and the refusal first matters inside
    // applyFirstRunDefaults().
    const auto manager = managerWithFakeDevices({ 128 });
    manager->initialise(2, 2, nullptr, true);
    ASSERT_NE(manager->getCurrentAudioDevice(), nullptr);

    applyFirstRunDefaults(*manager);
    // A failed change of set-up can leave the manager with no device, hence the null check before
    // the pointer is used.
    ASSERT_NE(manager->getCurrentAudioDevice(), nullptr) << "no audio after the first run";
    EXPECT_TRUE(manager->getCurrentAudioDevice()->isOpen());
    EXPECT_EQ(manager->getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 512);
    EXPECT_EQ(manager->getAudioDeviceSetup().outputDeviceName, "Out A");
    const auto saved = manager->createStateXml();
    ASSERT_NE(saved, nullptr) << "saved, so that the next start is no first run";
    EXPECT_EQ(saved->getStringAttribute("audioOutputDeviceName"), "Out A");
}
} // namespace
