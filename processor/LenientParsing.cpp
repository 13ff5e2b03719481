/*
 * Reads text, XML and numbers that may be malformed, giving an empty or plain value where a strict
 * reader would fail. Both decoders hand the framework a zero-padded copy and not the caller's
 * bytes. parseXml turns down risky documents before the framework's parser sees them, then drops
 * all text so that only tags and attributes remain. The two number readers take the longest
 * numeric start of a string and ignore what follows.
 */
#include "LenientParsing.h"

#include "XmlNestingProbe.h"

#include <charconv>
#include <limits>
#include <string>

namespace lenient
{
namespace
{
bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Accepts only the shortest encoding of each code point, and neither surrogates nor values above
// U+10FFFF.
bool isValidUtf8(const unsigned char* data, size_t size)
{
    size_t i = 0;
    while (i < size)
    {
        const unsigned char lead = data[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        size_t extra = 0;
        std::uint32_t codePoint = 0;
        // Leads C0 and C1 could only begin overlong forms and leads above F4 only values out of
        // range, so none of them has a branch.
        if (lead >= 0xC2 && lead <= 0xDF)      { extra = 1; codePoint = lead & 0x1Fu; }
        else if (lead >= 0xE0 && lead <= 0xEF) { extra = 2; codePoint = lead & 0x0Fu; }
        else if (lead >= 0xF0 && lead <= 0xF4) { extra = 3; codePoint = lead & 0x07u; }
        else
            return false;

        // The remaining size includes the lead byte, so it must exceed extra for the whole
        // sequence to fit.
        if (size - i <= extra)
            return false;

        for (size_t k = 1; k <= extra; ++k)
        {
            if (! isContinuation(data[i + k]))
                return false;
            // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
            codePoint = (codePoint << 6) | (data[i + k] & 0x3Fu);
        }

        const bool overlong = (extra == 2 && codePoint < 0x800) || (extra == 3 && codePoint < 0x10000);
        if (overlong || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;

        i += extra + 1;
    }
    return true;
}

// The framework's decoders look a few bytes ahead of a broken sequence; zeros after the data
// stop them inside our own copy.
juce::MemoryBlock paddedCopy(const void* data, size_t size)
{
    constexpr size_t padding = 8;
    juce::MemoryBlock copy(size + padding, true);
    if (size > 0)
        copy.copyFrom(data, 0, size);
    return copy;
}

// Deleting text reaches only an element's direct children, hence the recursion. Its depth is
// bounded because parseXml checks the nesting first.
void removeTextElements(juce::XmlElement& element)
{
    element.deleteAllTextElements();
    for (auto* child : element.getChildIterator())
        removeTextElements(*child);
}

// ASCII digits only, since accepted characters are narrowed to char later.
bool isDigit(juce::juce_wchar c) { return c >= '0' && c <= '9'; }
} // namespace

std::optional<juce::String> decodeUtf8(const char* data, size_t size)
{
    // Tested before the null check, so a null pointer with size 0 is an empty string and not a
    // failure.
    if (size == 0)
        return juce::String();
    if (data == nullptr || size > static_cast<size_t>(std::numeric_limits<int>::max())
        || ! isValidUtf8(reinterpret_cast<const unsigned char*>(data), size))
        return std::nullopt;

    const auto copy = paddedCopy(data, size);
    return juce::String::fromUTF8(static_cast<const char*>(copy.getData()), static_cast<int>(size));
}

// Doesn't validate as decodeUtf8 does. Data too large for an int size gives an empty string, which
// the caller can't tell from an empty file.
juce::String decodeFileText(const juce::MemoryBlock& bytes)
{
    if (bytes.getSize() > static_cast<size_t>(std::numeric_limits<int>::max()))
        return {};

    const auto copy = paddedCopy(bytes.getData(), bytes.getSize());
    return juce::String::createStringFromData(copy.getData(), static_cast<int>(bytes.getSize()));
}

std::unique_ptr<juce::XmlElement> parseXml(const juce::String& text)
{
    // A plain search of the raw text, so these words also cause refusal inside a comment or an
    // attribute. The caller gets null for a refusal just as for a failed parse.
    if (text.containsIgnoreCase("<!DOCTYPE") || text.containsIgnoreCase("<!ENTITY")
        || ! parserStaysWithin(text, maxNesting))
        return nullptr;

    auto xml = juce::parseXML(text);
    if (xml != nullptr)
        removeTextElements(*xml);
    return xml;
}

double leadingNumber(const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();

    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    // Matches a prefix in any case, so "Infinity" passes as "inf". It stops at the first mismatch
    // and so can't read past the end of the string.
    const auto word = [&p](const char* lower) {
        for (int i = 0; lower[i] != 0; ++i)
            if (juce::CharacterFunctions::toLowerCase(p[i]) != static_cast<juce::juce_wchar>(lower[i]))
                return false;
        return true;
    };
    if (word("nan"))
        return std::numeric_limits<double>::quiet_NaN();
    if (word("inf"))
        return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();

    // Digits as written, and the decimal position of the first significant digit (its power of
    // ten before the exponent), which tells an overflow from an underflow.
    std::string number;
    bool anyDigit = false;
    bool seenPoint = false;
    long long integerDigits = 0;   // significant digits before the point
    long long fractionZeros = 0;   // zeros after the point before the first significant digit
    bool significant = false;

    for (;; ++p)
    {
        const auto c = *p;
        if (isDigit(c))
        {
            anyDigit = true;
            if (c != '0')
                significant = true;
            if (! seenPoint && significant)
                ++integerDigits;
            else if (seenPoint && ! significant)
                ++fractionZeros;
            number += static_cast<char>(c);
        }
        else if (c == '.' && ! seenPoint)
        {
            seenPoint = true;
            number += '.';
        }
        else
            break;
    }

    if (! anyDigit)
        return 0.0;
    // Returns before the exponent is read: zero stays zero whatever follows, and keeps its sign.
    if (! significant)
        return negative ? -0.0 : 0.0;

    long long exponent = 0;
    if (*p == 'e' || *p == 'E')
    {
        // A separate pointer, so an "e" without digits after it is ignored: "5e+" reads as 5.
        auto q = p + 1;
        bool negativeExponent = false;
        if (*q == '-' || *q == '+')
        {
            negativeExponent = *q == '-';
            ++q;
        }
        if (isDigit(*q))
        {
            std::string digits;
            for (; isDigit(*q); ++q)
            {
                // The cap prevents integer overflow on endless digits and is still far beyond the
                // range of a double.
                exponent = std::min(exponent * 10 + (*q - '0'), 1000000000LL);
                digits += static_cast<char>(*q);
            }
            if (negativeExponent)
                exponent = -exponent;
            number += 'e';
            number += std::to_string(exponent);
        }
    }

    double value = 0.0;
    // from_chars ignores the locale, so the point is always the decimal sign.
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec == std::errc::result_out_of_range)
    {
        // A range error doesn't say which end was passed, so the power of ten of the first
        // significant digit decides. "1e400" gives 0 + 400 and infinity, "1e-400" gives -400 and
        // zero; in "0.004" the two zeros give -3.
        const long long magnitude = (integerDigits > 0 ? integerDigits - 1 : -(fractionZeros + 1)) + exponent;
        value = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    else if (result.ec != std::errc())
        value = 0.0;

    return negative ? -value : value;
}

// Only a minus sign is recognised, so "-12abc" gives -12 while "+5" gives 0.
std::int64_t leadingInteger(const juce::String& text)
{
    auto p = text.getCharPointer().findEndOfWhitespace();

    const bool negative = *p == '-';
    if (negative)
        ++p;

    constexpr auto limit = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (; isDigit(*p); ++p)
    {
        const auto digit = static_cast<std::int64_t>(*p - '0');
        // Tests before multiplying, so the product can't overflow; once at the limit, the value
        // stays there. Negating the limit is also representable.
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
    return negative ? -value : value;
}
} // namespace lenient
