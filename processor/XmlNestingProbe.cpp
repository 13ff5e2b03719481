#include "XmlNestingProbe.h"

namespace lenient
{
namespace
{
using Pointer = juce::String::CharPointerType;

// The parser's characters of tag and attribute names: letters, digits, '_', '-', ':' and '.'.
bool isIdentifierChar(juce::juce_wchar c)
{
    static constexpr juce::uint32 legalChars[] = { 0, 0x7ff6000, 0x87fffffe, 0x7fffffe, 0 };
    const auto code = static_cast<juce::uint32>(c);
    if (code < 160)
        return (legalChars[code >> 5] & (1u << (code & 31))) != 0;
    return juce::CharacterFunctions::isLetterOrDigit(c) || c == '_' || c == '-' || c == ':' || c == '.';
}

Pointer endOfIdentifier(Pointer p)
{
    while (isIdentifierChar(*p))
        ++p;
    return p;
}

// Each step below reads as the parser's function of the same purpose does, error recovery
// included, so that the probe and the parser agree on every character; only the recursion of
// elements is kept as a depth count instead of the call stack.
class Probe
{
public:
    Probe(const juce::String& text, int maxNesting) : limit(maxNesting) { readFrom(text); }

    // The document: an optional header, then one element.
    bool staysWithin()
    {
        if (input.isEmpty())
            return true;

        skipWhiteSpace();
        if (juce::CharacterFunctions::compareUpTo(input, juce::CharPointer_ASCII("<?xml"), 5) == 0)
        {
            const auto headerEnd = juce::CharacterFunctions::find(input, juce::CharPointer_ASCII("?>"));
            if (headerEnd.isEmpty())
                return true;   // a broken header: the parser stops before any element
            input = headerEnd + 2;
            skipWhiteSpace();
        }

        element(0);
        return ! failed;
    }

private:
    enum class Tag { none, closed, withChildren };
    enum class Step { loopEnds, loopGoesOn, childOpened };

    void readFrom(const juce::String& text)
    {
        input = text.getCharPointer();
        end = input.findTerminatingNull().getAddress();
        outOfData = false;
    }

    void fail()
    {
        failed = true;
        outOfData = true;
        input = Pointer(end);
    }

    juce::juce_wchar readNextChar()
    {
        const auto c = input.getAndAdvance();
        if (c == 0)
        {
            outOfData = true;
            --input;
        }
        return c;
    }

    // White space, comments and processing instructions.
    void skipWhiteSpace()
    {
        for (;;)
        {
            input.incrementToEndOfWhitespace();
            if (input.isEmpty())
            {
                outOfData = true;
                return;
            }
            if (*input != '<')
                return;

            if (input[1] == '!' && input[2] == '-' && input[3] == '-')
            {
                input += 4;
                const int closeComment = input.indexOf(juce::CharPointer_ASCII("-->"));
                if (closeComment < 0)
                {
                    outOfData = true;
                    return;
                }
                input += closeComment + 3;
                continue;
            }
            if (input[1] == '?')
            {
                input += 2;
                const int closeBracket = input.indexOf(juce::CharPointer_ASCII("?>"));
                if (closeBracket < 0)
                {
                    outOfData = true;
                    return;
                }
                input += closeBracket + 2;
                continue;
            }
            return;
        }
    }

    // An entity reference at the '&'; gives what it stands for, as far as its markup matters.
    juce::String readEntity()
    {
        ++input;
        struct Named
        {
            const char* reference;
            int length;
            char character;
        };
        static constexpr Named named[] = { { "amp;", 4, '&' }, { "quot;", 5, '"' }, { "apos;", 5, '\'' },
                                           { "lt;", 3, '<' }, { "gt;", 3, '>' } };
        for (const auto& n : named)
        {
            if (input.compareIgnoreCaseUpTo(juce::CharPointer_ASCII(n.reference), n.length) == 0)
            {
                input += n.length;
                return juce::String::charToString(n.character);
            }
        }

        if (*input == '#')
            return readCharacterReference();

        const int closingSemiColon = input.indexOf((juce::juce_wchar) ';');
        if (closingSemiColon < 0)
        {
            outOfData = true;
            return "&";
        }
        // Without a DOCTYPE no entity is declared: the parser reads an unknown one as its name.
        const juce::String name(input, (size_t) closingSemiColon);
        input += closingSemiColon + 1;
        return name;
    }

    // "&#" and digits; always one character, never markup.
    juce::String readCharacterReference()
    {
        ++input;
        if (*input == 'x' || *input == 'X')
        {
            ++input;
            int numChars = 0;
            while (input[0] != ';')
            {
                if (juce::CharacterFunctions::getHexDigitValue(input[0]) < 0 || ++numChars > 8)
                    break;
                ++input;
            }
            // The parser steps over whatever ended the digits, even the end of the text.
            ++input;
            if (input.getAddress() > end)
                fail();
        }
        else if (input[0] >= '0' && input[0] <= '9')
        {
            for (int numChars = 0;;)
            {
                const auto c = input[0];
                if (c == 0)
                    return {};
                if (c == ';' || ++numChars > 12)
                    break;
                ++input;
            }
            ++input;
        }
        else
        {
            return "&";
        }
        return " ";
    }

    // An attribute value, at its opening quote.
    void skipQuotedString()
    {
        const auto quote = readNextChar();
        while (! outOfData && ! failed)
        {
            const auto c = readNextChar();
            if (c == quote)
                return;
            --input;
            if (c == '&')
            {
                readEntity();
                continue;
            }
            for (;;)
            {
                const auto character = *input;
                if (character == quote)
                {
                    ++input;
                    return;
                }
                if (character == '&')
                    break;
                if (character == 0)
                {
                    outOfData = true;
                    break;
                }
                ++input;
            }
        }
    }

    // An element's start: its name and attributes, up to the end of its tag.
    Tag openTag()
    {
        skipWhiteSpace();
        if (outOfData || *input != '<')
            return Tag::none;

        ++input;
        auto endOfName = endOfIdentifier(input);
        if (endOfName == input)
        {
            skipWhiteSpace();
            endOfName = endOfIdentifier(input);
            if (endOfName == input)
                return Tag::none;
        }
        input = endOfName;

        for (;;)
        {
            skipWhiteSpace();
            const auto c = *input;
            if (c == '/' && input[1] == '>')
            {
                input += 2;
                return Tag::closed;
            }
            if (c == '>')
            {
                ++input;
                return Tag::withChildren;
            }
            if (! isIdentifierChar(c))
                return Tag::closed;

            input = endOfIdentifier(input);
            skipWhiteSpace();
            if (readNextChar() != '=')
                return Tag::closed;
            skipWhiteSpace();
            if (*input != '"' && *input != '\'')
                return Tag::closed;
            skipQuotedString();
            if (failed)
                return Tag::closed;
        }
    }

    // One element with everything inside it; false where the parser finds no element.
    bool element(int parentDepth)
    {
        const auto tag = openTag();
        if (tag == Tag::none)
            return false;
        if (tag == Tag::withChildren)
            children(parentDepth + 1);
        return true;
    }

    // The children of an element whose tag just ended, and theirs, down to its closing tag.
    void children(int depth)
    {
        const int parentDepth = depth - 1;
        if (depth > limit)
            fail();
        while (depth > parentDepth && ! failed)
        {
            switch (childStep(depth))
            {
                case Step::loopEnds:    --depth; break;
                case Step::loopGoesOn:  break;
                case Step::childOpened: if (++depth > limit) fail(); break;
            }
        }
    }

    // One turn of the parser's loop over the children at this depth.
    Step childStep(int depth)
    {
        const auto beforeWhiteSpace = input;
        skipWhiteSpace();
        if (outOfData)
            return Step::loopEnds;

        if (*input == '<')
        {
            const auto c1 = input[1];
            if (c1 == '/')
            {
                const int closeTag = input.indexOf((juce::juce_wchar) '>');
                if (closeTag >= 0)
                    input += closeTag + 1;
                return Step::loopEnds;
            }
            if (c1 == '!' && juce::CharacterFunctions::compareUpTo(input + 2, juce::CharPointer_ASCII("[CDATA["), 7) == 0)
            {
                skipCdata();
                return Step::loopGoesOn;
            }
            switch (openTag())
            {
                case Tag::none:         return Step::loopEnds;
                case Tag::closed:       return Step::loopGoesOn;
                case Tag::withChildren: return Step::childOpened;
            }
        }

        // The parser reads the skipped white space again as character data. After a processing
        // instruction that it skipped above, that data ends at once at the instruction's '<': the
        // parser would turn round that spot for ever.
        input = beforeWhiteSpace;
        if (textEndsLoop(depth))
            return Step::loopEnds;
        if (input == beforeWhiteSpace)
            fail();
        return Step::loopGoesOn;
    }

    void skipCdata()
    {
        input += 9;
        for (;;)
        {
            const auto c = *input;
            if (c == 0)
            {
                outOfData = true;
                return;
            }
            if (c == ']' && input[1] == ']' && input[2] == '>')
            {
                input += 3;
                return;
            }
            ++input;
        }
    }

    // Character data up to the next tag; true when the text runs out, which ends the loop.
    bool textEndsLoop(int depth)
    {
        while (! failed)
        {
            const auto c = *input;
            if (c == '<')
            {
                if (! (input[1] == '!' && input[2] == '-' && input[3] == '-'))
                    return false;
                input += 4;
                const int closeComment = input.indexOf(juce::CharPointer_ASCII("-->"));
                if (closeComment < 0)
                {
                    outOfData = true;
                    return true;
                }
                input += closeComment + 3;
            }
            else if (c == 0)
            {
                outOfData = true;
                return true;
            }
            else if (c == '&')
            {
                const auto entity = readEntity();
                if (entity.startsWithChar('<') && entity[1] != 0)
                    elementsOf(entity, depth);
            }
            else
            {
                for (;; ++input)
                {
                    const auto next = *input;
                    if (next == '<' || next == '&')
                        break;
                    if (next == 0)
                    {
                        outOfData = true;
                        return true;
                    }
                }
            }
        }
        return true;
    }

    // An entity whose text starts with a tag: the parser reads elements from that text as
    // children at this depth, then goes on after the reference.
    void elementsOf(const juce::String& entity, int depth)
    {
        const auto outerInput = input;
        const auto* outerEnd = end;
        const bool outerOutOfData = outOfData;

        readFrom(entity);
        while (! failed && element(depth))
        {
        }

        end = outerEnd;
        input = failed ? Pointer(end) : outerInput;
        outOfData = failed || outerOutOfData;
    }

    Pointer input { "" };
    const char* end = nullptr;
    bool outOfData = false;
    bool failed = false;   // deeper than the limit, or past the end of the text
    const int limit;
};
} // namespace

bool parserStaysWithin(const juce::String& text, int maxNesting)
{
    return Probe(text, maxNesting).staysWithin();
}
} // namespace lenient
