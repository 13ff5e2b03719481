/*
 * Pins down how the lenient readers treat damaged or hostile text: UTF-8 bytes, XML documents, and
 * numbers at the start of a string. Most tests walk a table of inputs and expected results, with
 * the row's label or text in the failure message. A refusal comes back as an empty optional from
 * the decoder and as a null pointer from the XML reader, while the number readers give 0 when no
 * number starts the text. One XML test builds pseudo-random documents around lenient::maxNesting,
 * to check the limit against real depth.
 */
#include "LenientParsing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <random>
#include <string>

TEST(LenientUtf8, DecodesOnlyWellFormedUtf8)
{
    struct Case
    {
        const char* what;
        // Built from a literal, so a row's bytes end at the first zero; the zero case after the
        // loop passes its length explicitly.
        std::string bytes;
        bool valid;
    };
    // The overlong rows spell the slash, 0x2F, in two and three bytes where one is enough. ED A0
    // 80 would decode to U+D800, a surrogate, and F4 90 80 80 to U+110000, one past the last code
    // point.
    const Case cases[] = {
        { "ASCII", "abc", true },
        { "two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xB5", true },
        { "empty", "", true },
        { "lone continuation", "a\x80", false },
        { "truncated at the end", "a\xE2\x82", false },
        { "overlong slash", "\xC0\xAF", false },
        { "overlong three bytes", "\xE0\x80\xAF", false },
        { "surrogate", "\xED\xA0\x80", false },
        { "beyond U+10FFFF", "\xF4\x90\x80\x80", false },
        { "five-byte lead", "\xF8\x88\x80\x80\x80", false },
        { "0xFF", "\xFF", false },
    };
    for (const auto& c : cases)
    {
        const auto text = lenient::decodeUtf8(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(text.has_value(), c.valid) << c.what;
        if (text)
        {
            // Converting back must give the same bytes, so a decoder that replaced or dropped
            // characters would fail here even though it returned a value.
            EXPECT_EQ(text->toStdString(), c.bytes) << c.what;
        }
    }

    // The length 5 keeps the bytes behind the zero in the string; without it the constructor would
    // stop at "ab" and the decoder would never meet the zero.
    const std::string withZero("ab\0cd", 5);
    EXPECT_EQ(*lenient::decodeUtf8(withZero.data(), withZero.size()), "ab"); // ends at the zero
}

TEST(LenientXml, RefusesDeclarationsAndDeepNestingBeforeParsing)
{
    // Every tag is closed in order, so the depth equals levels and is the only ground for refusing
    // such a row.
    const auto deep = [](int levels) {
        return juce::String::repeatedString("<a>", levels) + juce::String::repeatedString("</a>", levels);
    };
    struct Case
    {
        const char* what;
        juce::String text;
        bool parsed;
    };
    // The repeats are siblings under one root, so the depth does not grow with times.
    const auto within = [](const juce::String& repeated, int times) {
        return "<r>" + juce::String::repeatedString(repeated, times) + "</r>";
    };
    // The tags are never closed; what the opening does to the parser's reading decides whether
    // they count as nesting.
    const auto deepAfter = [](const juce::String& opening) {
        return opening + juce::String::repeatedString("<a>", 100000);
    };
    // Many accepted rows put closing angles or whole tags inside values, comments, CDATA or
    // instructions, where they are content and open no level. Counting angle brackets alone would
    // refuse them.
    const Case cases[] = {
        { "plain element", "<r a=\"1\"/>", true },
        { "header and children", "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <r><c/><c/><c/></r>", true },
        { "shallow nesting", deep(20), true },
        { "nesting at the limit", deep(lenient::maxNesting), true },
        { "many empty children", within("<PARAM id=\"x\" value=\"1\"/>", 500), true },
        { "many children with closing tags", within("<c></c>", 500), true },
        { "many children holding text", within("<c>text</c>\r\n", 500), true },
        { "many comments", within("<!-- a > b -->", 500), true },
        { "many processing instructions", within("<?pi x > y?>", 500), true },
        { "many closing angles in a value", "<r a=\"" + juce::String::repeatedString(">", 500) + "\"/>", true },
        { "many closing angles in CDATA", within("<![CDATA[>]]>", 500), true },
        { "tags inside a value", "<r a=\"" + juce::String::repeatedString("<a>", 500) + "\"/>", true },
        { "tags inside a comment", within("<!--" + juce::String::repeatedString("<a>", 500) + "-->", 1), true },
        { "tags inside CDATA", within("<![CDATA[" + juce::String::repeatedString("<a>", 500) + "]]>", 1), true },
        { "deeper than the limit", deep(lenient::maxNesting + 1), false },
        { "character data after a processing instruction", "<r><?pi?>text</r>", false }, // never ends
        { "recursive entity", "<!DOCTYPE r [<!ENTITY aa \"x&aa;\">]><r name=\"&aa;\"/>", false },
        { "external entity", "<!DOCTYPE r SYSTEM \"/etc/passwd\"><r>&x;</r>", false },
        { "lower-case doctype", "<!doctype r><r/>", false },
        { "entity alone", "<r><!ENTITY a \"b\"></r>", false },
        { "deep nesting", deep(100000), false },
        { "deep nesting without closing", deepAfter(""), false },
        // The parser reads these openings as it does, and nests the tags after them.
        { "deep nesting after a stray quote", deepAfter("<r \""), false },
        { "deep nesting after an unquoted value", deepAfter("<r a=\""), false },
        { "deep nesting after a value without its equals sign", deepAfter("<r a \"x\">"), false },
        { "deep nesting after a broken character reference", deepAfter("<r>&#x<!--"), false },
        { "deep nesting in an unknown entity", "<r>&" + juce::String::repeatedString("<a>", 1000) + ";</r>", false },
        // The parser would read one character past the end.
        { "character reference cut off in text", "<r>&#x", false },
        { "character reference cut off in a value", "<r a=\"&#x", false },
        { "not XML", "hello", false },
        { "illegal character", "<r a=\"1\" !/>", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(lenient::parseXml(c.text) != nullptr, c.parsed) << c.what;

    // JUCE normally keeps text as child elements, which would give the root two children and the
    // inner element one. The counts 1 and 0 show that text is left out of the tree.
    const auto withText = lenient::parseXml("<r>text<c>more</c></r>");
    ASSERT_NE(withText, nullptr);
    EXPECT_EQ(withText->getNumChildElements(), 1);
    EXPECT_EQ(withText->getChildElement(0)->getNumChildElements(), 0);
}

// Documents of every kind of content, nested to a chosen depth, are parsed up to the limit and
// refused beyond it, whatever their content.
TEST(LenientXml, MeasuresTheRealDepthOfWellFormedDocuments)
{
    // (Character data right after a processing instruction would hang the parser; the instruction
    // is followed by an element here.)
    const juce::String fillings[] = { "", "text &amp; &#x41; &#65;", "<!-- > </a> -->", "<?pi > ?><e/>",
                                      "<![CDATA[ </a> > ]]>", "<e a=\"&lt;/a&gt; >\" b='\"'/>", "<e></e>" };
    const juce::String withChildren = fillings[std::size(fillings) - 1];   // a level of its own
    // A fixed seed, with the remainder taken directly instead of through a distribution, gives the
    // same documents on each run.
    std::mt19937 random(14);
    const auto filling = [&] { return fillings[random() % std::size(fillings)]; };
    for (int round = 0; round < 200; ++round)
    {
        // The remainder is 0 to 6, so the depth runs from three below the limit to three above it
        // and both outcomes are exercised.
        const int depth = lenient::maxNesting - 3 + (int) (random() % 7);
        juce::String text = "<?xml version=\"1.0\"?>\r\n<a x=\">\">";   // the root
        juce::String innermost;
        // Starts at 1 because the root is already open; after the loop exactly depth elements are
        // open.
        for (int level = 1; level < depth; ++level)
            text << filling() << "<a x=\">\">";
        innermost << filling() << filling();
        text << innermost;
        // No filling follows the last closing tag, since it would stand outside the root. A
        // filling after an earlier one lies beside the element just closed and goes no deeper than
        // it.
        for (int level = 0; level < depth; ++level)
            text << "</a>" << (level + 1 < depth ? filling() : "");

        // Only a filling in the innermost element can add a level, and only the one with a
        // separate closing tag counts. At depth maxNesting, an innermost <e></e> makes the
        // document one level too deep, while <e/> leaves it acceptable.
        const int levels = depth + (innermost.contains(withChildren) ? 1 : 0);
        EXPECT_EQ(lenient::parseXml(text) != nullptr, levels <= lenient::maxNesting) << text;
    }
}

TEST(LenientNumbers, ReadDecimalNumbersFromTheStartOfTheText)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        const char* text;
        double value;
    };
    // An exponent without digits is ignored, so "2e+" reads as 2. Huge exponents saturate to
    // infinity or zero, but a zero mantissa stays 0 whatever follows. In the last row the small
    // fraction does not offset 1e400 enough to bring the value back into range.
    const Case cases[] = {
        { "40.0", 40.0 }, { "  -12", -12.0 }, { "+3.5", 3.5 }, { ".5", 0.5 }, { "5.", 5.0 },
        { "12abc", 12.0 }, { "1e3", 1000.0 }, { "1E-2x", 0.01 }, { "2e", 2.0 }, { "2e+", 2.0 },
        { "0.1000000014901161", 0.1000000014901161 }, { "word", 0.0 }, { "", 0.0 }, { "-", 0.0 },
        { "1.2.3", 1.2 }, { "inf", inf }, { "-INF", -inf }, { "Infinity", inf }, { "1e999", inf },
        { "-1e99999999999999999999", -inf }, { "1e-99999999999999", 0.0 }, { "0e99999", 0.0 },
        { "123456789012345678901234567890", 1.2345678901234568e29 },
        { "0.000000000000000000000000000000000000000000000000000000000000001e400", inf },
    };
    // The comparison is exact, so the long decimals must give the very same double as the
    // compiler's literal.
    for (const auto& c : cases)
        EXPECT_EQ(lenient::leadingNumber(c.text), c.value) << c.text;

    // NaN is unequal to itself and cannot be a row of the table above.
    EXPECT_TRUE(std::isnan(lenient::leadingNumber("nan")));
    EXPECT_TRUE(std::isnan(lenient::leadingNumber(" -NaN(1)")));
}

TEST(LenientNumbers, ReadIntegersWithoutOverflow)
{
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    struct Case
    {
        const char* text;
        std::int64_t value;
    };
    // Reading stops at the decimal point, so 25.9 gives 25 without rounding. A leading plus gives
    // 0 here, although leadingNumber accepts it. Overflow clamps symmetrically: the negative end
    // is -largest, one above the type's minimum.
    const Case cases[] = {
        { "4095", 4095 }, { " -3", -3 }, { "25.9", 25 }, { "x1", 0 }, { "", 0 }, { "+5", 0 },
        { "-2147483648", -2147483648LL }, { "99999999999999999999999", largest },
        { "-99999999999999999999999", -largest },
    };
    for (const auto& c : cases)
        EXPECT_EQ(lenient::leadingInteger(c.text), c.value) << c.text;
}
