#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <optional>

// The processor's saved state: the framework's binary wrapping of single-line XML (magic
// "VC2!", the text's length, the UTF-8 text, a zero byte) around the parameter tree, whose root
// carries the custom note mask, the program and the user preset's name.
namespace stateblob
{
constexpr std::uint32_t magicNumber = 0x21324356;

inline const juce::Identifier customProperty { "custom" };
inline const juce::Identifier programProperty { "program" };
inline const juce::Identifier userProperty { "user" };

// The tree of a blob, typed as treeType, or nothing when the blob is refused: shorter than 9
// bytes, another magic number, a length field of 0 or less, text that is not UTF-8 or does not
// parse, or a root tag other than treeType (letter case aside). A length field beyond the data
// reads as far as the data goes.
std::optional<juce::ValueTree> readTree(const void* data, int sizeInBytes, const juce::Identifier& treeType);

// The root properties as the processor restores them.
int customMaskOf(const juce::ValueTree& tree);              // 1..4095, else -1
int programOf(const juce::ValueTree& tree, int numPrograms); // clamped to 0..numPrograms - 1
juce::String userPresetNameOf(const juce::ValueTree& tree);  // empty when absent
} // namespace stateblob
