// The loop guard and the input auto-mute, applied to lists of device names and identifiers (these
// machines have no MIDI devices, so the rules are tested apart from the system's lists).
#include "DevicePolicies.h"
#include "settingsui/MidiLoopBack.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// The device manager's enabled inputs, as the guard sees them.
struct FakeInputs
{
    // An identifier that was never entered reads as off: operator[] adds it with false, so a
    // lookup needs no check.
    std::map<juce::String, bool> enabled;

    // Gives the guard its two callbacks, the first to read a switch and the second to set it. Both
    // hold a pointer to this object rather than a copy of the map, so the object must outlive
    // them, and each call's result works on the same switches.
    devicepolicies::MidiInputSwitches switches()
    {
        return { [this](const juce::String& id) { return enabled[id]; },
                 [this](const juce::String& id, bool on) { enabled[id] = on; } };
    }
};

// Each pair is the name, then the identifier. The guard compares names but switches and remembers
// identifiers, so the tests give the two different texts.
juce::Array<juce::MidiDeviceInfo> devices(std::initializer_list<std::pair<const char*, const char*>> namesAndIds)
{
    juce::Array<juce::MidiDeviceInfo> list;
    for (const auto& [name, id] : namesAndIds)
        list.add({ name, id });
    return list;
}

TEST(LoopBackName, TheWordsAreFoundInAnyCaseAndNamesMustBeEqualExactly)
{
    struct Case
    {
        const char* input;
        const char* output;
        bool loops;
    };
    // Two conditions must hold together: equal names, and a loop-back word in them. "Keys" with
    // "Keys" meets only the first. "loopMIDI Port" with "loopMIDI Port 2" has the word on both
    // sides but differs in name.
    const Case cases[] = {
        { "loopMIDI Port", "loopMIDI Port", true },
        { "LOOPMIDI port", "LOOPMIDI port", true },
        { "IAC Driver Bus 1", "IAC Driver Bus 1", true },
        { "iac driver", "iac driver", true },
        { "My Virtual Cable", "My Virtual Cable", true },
        { "VIRTUAL", "VIRTUAL", true },
        { "Bus 1", "Bus 1", true },
        { "bus 2", "bus 2", true },
        { "Midi Through Port-0", "Midi Through Port-0", true },
        { "MIDI THROUGH PORT-0", "MIDI THROUGH PORT-0", true },
        { "Bus1", "Bus1", false },              // "Bus " needs its space
        { "Omnibus 1", "Omnibus 1", false },    // and must begin the name
        { "Keys", "Keys", false },              // same name, no loop-back word
        { "loopMIDI Port", "LOOPMIDI PORT", false }, // names differ in case only
        { "loopMIDI Port", "loopMIDI Port 2", false },
        { "loopMIDI Port", "", false },         // no output chosen
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports every wrong pair by its
    // names.
    for (const auto& c : cases)
        EXPECT_EQ(midiloopback::inputLoopsToOutput(c.input, c.output), c.loops) << c.input << " / " << c.output;
}

TEST(LoopGuard, DisablesTheLoopingInputRemembersItAndEnablesItOnceSafe)
{
    // One name for each loop-back word, some in unusual case, to show that the guard follows the
    // same matching as the name test above.
    const char* sharedNames[] = { "loopMIDI Port", "IAC Driver Bus 1", "virtual keys", "BUS 3", "Midi Through Port-0" };
    for (const auto* shared : sharedNames)
    {
        // Only the first input shares its name with the output. "Keys" stays on throughout and
        // would show a guard that switches off too much.
        const auto inputs = devices({ { shared, "in-loop" }, { "Keys", "in-keys" } });
        FakeInputs state;
        state.enabled = { { "in-loop", true }, { "in-keys", true } };
        // The guard's memory between calls belongs to the caller: the same list goes into all
        // three calls, and the last one can enable the input again only because its identifier is
        // still there.
        juce::StringArray guarded;

        devicepolicies::guardLoopBackInputs(inputs, shared, guarded, state.switches());
        EXPECT_FALSE(state.enabled["in-loop"]) << shared;
        EXPECT_TRUE(state.enabled["in-keys"]) << shared;
        // The list holds the identifier, not the name the input was matched by.
        EXPECT_EQ(guarded, juce::StringArray({ "in-loop" })) << shared;

        // Running again changes nothing: the input is already off and listed once.
        devicepolicies::guardLoopBackInputs(inputs, shared, guarded, state.switches());
        EXPECT_EQ(guarded, juce::StringArray({ "in-loop" })) << shared;

        // Another output: the input is safe again.
        devicepolicies::guardLoopBackInputs(inputs, "Synth", guarded, state.switches());
        EXPECT_TRUE(state.enabled["in-loop"]) << shared;
        EXPECT_TRUE(guarded.isEmpty()) << shared;
    }
}

TEST(LoopGuard, LeavesInputsItDidNotDisableAndKeepsAbsentOnes)
{
    const auto inputs = devices({ { "Keys", "in-keys" }, { "loopMIDI Port", "in-loop" }, { "Pads", "in-pads" } });
    FakeInputs state;
    // Three starting points: "in-loop" would loop but is already off, "in-keys" is off and on the
    // list, and "in-pads" is on and was never guarded.
    state.enabled = { { "in-keys", false }, { "in-loop", false }, { "in-pads", true } };
    // "in-gone" names a device that is not listed now; "in-keys" stands twice.
    juce::StringArray guarded { "in-gone", "in-keys", "in-keys" };

    // One call takes the list from three entries to one. Both "in-keys" entries go as that input
    // is enabled, "in-gone" stays because no listed device has it, and "in-loop" is not added
    // because the guard did not switch it off.
    devicepolicies::guardLoopBackInputs(inputs, "loopMIDI Port", guarded, state.switches());
    EXPECT_FALSE(state.enabled["in-loop"]) << "already off: left alone and not remembered";
    EXPECT_TRUE(state.enabled["in-keys"]) << "on the list and safe: enabled again";
    EXPECT_TRUE(state.enabled["in-pads"]);
    EXPECT_EQ(guarded, juce::StringArray({ "in-gone" })) << "every occurrence of an enabled id leaves the list";
}

TEST(LoopGuard, TheProgramsOwnPortIsAlwaysDisabledAndNeverRemembered)
{
    // Neither name holds a loop-back word, and the first call has no output chosen, so only the
    // rule for the program's own name can switch "in-own" off.
    const auto inputs = devices({ { "Quorvel Pexa", "in-own" }, { "quorvel pexa", "in-other-case" } });
    FakeInputs state;
    state.enabled = { { "in-own", true }, { "in-other-case", true } };
    juce::StringArray guarded;

    devicepolicies::guardLoopBackInputs(inputs, "", guarded, state.switches());
    EXPECT_FALSE(state.enabled["in-own"]);
    EXPECT_TRUE(state.enabled["in-other-case"]) << "the name is compared exactly";
    EXPECT_TRUE(guarded.isEmpty());

    // Enabled again by someone else: disabled again, still not remembered, never re-enabled.
    state.enabled["in-own"] = true;
    // With a real output chosen the result is the same: the rule for the own port does not depend
    // on the output.
    devicepolicies::guardLoopBackInputs(inputs, "Synth", guarded, state.switches());
    EXPECT_FALSE(state.enabled["in-own"]);
    EXPECT_TRUE(guarded.isEmpty());
}

TEST(AutoMute, BuiltInSpeakersWithTheBuiltInMicrophoneMute)
{
    struct Case
    {
        const char* output;
        const char* input;
        bool muted;
    };
    // Both sides must match. "Headphones" fails on the output and "Line In" on the input, each
    // beside a partner that would pass. "Built-in Output" with "Built-in Input" mutes although
    // neither name mentions speakers or a microphone.
    const Case cases[] = {
        { "Speakers (Realtek(R) Audio)", "Microphone Array (Realtek(R) Audio)", true },
        { "SPEAKER", "MICROPHONE", true },
        { "MacBook Pro Speakers", "MacBook Pro Microphone", true },
        { "Built-in Output", "Built-in Input", true },
        { "BUILT-IN OUTPUT", "built-in microphone", true },
        { "Headphones", "Microphone Array", false },
        { "system", "system", false },
        { "Speakers", "Line In", false },
        { "Speakers", "", false },
        { "", "Built-in Microphone", false },
        { "Built-in", "Built-in", false }, // "built-in" alone is no output
    };
    for (const auto& c : cases)
        EXPECT_EQ(devicepolicies::speakersFeedMicrophone(c.output, c.input), c.muted) << c.output << " / " << c.input;
}
} // namespace
