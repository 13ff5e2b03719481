#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <optional>

// Readers for data from outside (state blobs from a host, preset files written by anyone). They
// accept any bytes: they never read past the data they are given, never hand the XML parser a
// text it cannot parse safely, and never let the framework's number parsing see a text it would
// overflow on.
namespace lenient
{
// Strict UTF-8 (no overlong forms, surrogates or code points above U+10FFFF); nothing when the
// bytes are not UTF-8. The text ends at the first zero byte, as the framework's strings do.
std::optional<juce::String> decodeUtf8(const char* data, size_t size);

// A file's bytes as text the way the framework reads a file (byte-order marks for UTF-16 and
// UTF-8, otherwise UTF-8, or Windows-1252 when the bytes are not UTF-8).
juce::String decodeFileText(const juce::MemoryBlock& bytes);

// Parses text as XML, or gives nothing when it does not parse or is refused before parsing: a
// DOCTYPE or ENTITY declaration (entities can recurse without end in the framework's parser),
// elements nested deeper than maxNesting (its parser recurses once per level), or a text that
// would make the parser read past its end. Text elements are removed from the result.
constexpr int maxNesting = 64;
std::unique_ptr<juce::XmlElement> parseXml(const juce::String& text);

// The decimal number at the start of the text, after white space: sign, digits, a point,
// digits and an exponent, as far as they go; 0 when there is none. "nan" and "inf" (after a
// sign) read as NaN and infinity, and numbers beyond the double range as infinity, as the
// framework would read them; callers decide what such values mean.
double leadingNumber(const juce::String& text);

// The integer at the start of the text, after white space: an optional minus and digits; 0 when
// there are none. Saturates at the limits of 64 bits instead of wrapping.
std::int64_t leadingInteger(const juce::String& text);
} // namespace lenient
