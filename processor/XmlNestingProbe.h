#pragma once

#include <juce_core/juce_core.h>

namespace lenient
{
// Follows the framework's XML parser through the text without building anything, and tells
// whether the parser would stay within maxNesting levels of elements (it recurses once per level),
// inside the text (a character reference cut off at the very end makes it read one character past
// it) and would come to an end (character data right after a processing instruction inside an
// element makes it loop for ever). The probe reads as the parser does, tags, attribute values, comments, processing
// instructions, CDATA and entities alike, so a document is measured by its real depth whatever it
// holds, and no text, well-formed or not, takes the parser deeper than the probe found.
// The text must not hold a DOCTYPE: entities declared there are not expanded here.
bool parserStaysWithin(const juce::String& text, int maxNesting);
} // namespace lenient
