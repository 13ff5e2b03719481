/*
 * Turns the offline renderer's command line into engine settings. The parser walks the arguments
 * once, pairing each option with the argument after it and collecting the others as file names.
 * Small helpers check numbers, names, masks and ranges and signal failure by their return value,
 * which the parser turns into a message. Key, scale and an explicit mask are held in locals during
 * the walk and merged into one 12-bit note mask at the end, so a key may come before or after its
 * scale.
 */
#include "RenderOptions.h"

#include "ScaleMask.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <sstream>

namespace
{
// Succeeds only when strtod consumes the whole text, so "20ms" fails at the m. value is
// overwritten even on failure.
bool parseNumber(const std::string& text, double& value)
{
    // For an empty string strtod stops where it began, which the end check below would take for a
    // complete match with value 0.
    if (text.empty())
        return false;
    // strtod sets errno on overflow, as for 1e999, but does not clear it on success, so a stale
    // error would reject a good number.
    errno = 0;
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    // strtod also reads "inf" and "nan". A NaN must stop here, because it would pass range tests
    // written as v < low || v > high.
    return errno == 0 && end == text.c_str() + text.size() && std::isfinite(value);
}

std::string lowerCase(std::string text)
{
    // The cast matters where char is signed: tolower is undefined for negative values other than
    // EOF.
    for (auto& c : text)
        c = (char) std::tolower((unsigned char) c);
    return text;
}

// The index is handed to scaleMask as its second argument; -1 marks an unknown name.
int scaleFromName(const std::string& name)
{
    const auto lower = lowerCase(name);
    if (lower == "chromatic")
        return 0;
    if (lower == "major")
        return 1;
    if (lower == "minor")
        return 2;
    return -1;
}

// "C,E,G" to a note mask; -1 when a name is not a note or the list is empty.
int maskFromNoteList(const std::string& list)
{
    int mask = 0;
    std::stringstream stream(list);
    std::string name;
    while (std::getline(stream, name, ','))
    {
        // An empty name between two commas, as in "C,,E", fails here; a single trailing comma
        // yields no further name and is accepted.
        const int pitchClass = pitchClassFromName(name);
        if (pitchClass < 0)
            return -1;
        // "C,E,G" sets bits 0, 4 and 7: 1 + 16 + 128 = 145. Repeats and equal pitches such as C#
        // and Db fall on the same bit.
        mask |= 1 << pitchClass;
    }
    return mask == 0 ? -1 : mask;
}

bool parseMask(const std::string& text, int& mask)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    // Base 0 lets the prefix choose the notation: 2741 and 0xAB5 are the same mask, while a
    // leading 0 means octal.
    const long value = std::strtol(text.c_str(), &end, 0);
    // Zero would allow no note at all, and bits above 11 name no pitch class. mask stays unchanged
    // on failure.
    if (errno != 0 || end != text.c_str() + text.size() || value < 1 || value > 0x0FFF)
        return false;
    mask = (int) value;
    return true;
}

bool parseRange(const std::string& text, double& low, double& high)
{
    const auto colon = text.find(':');
    // The limits are compared only once both halves have parsed. "80:200:300" fails because
    // "200:300" is not a number. A rejected range may already have changed low or high.
    return colon != std::string::npos && parseNumber(text.substr(0, colon), low)
        && parseNumber(text.substr(colon + 1), high) && low >= 40.0 && high > low && high <= 1600.0;
}
} // namespace

int pitchClassFromName(const std::string& name)
{
    static constexpr int naturals[7] = { 9, 11, 0, 2, 4, 5, 7 };   // A..G
    if (name.empty())
        return -1;
    const char letter = (char) std::toupper((unsigned char) name[0]);
    if (letter < 'A' || letter > 'G')
        return -1;
    int pitchClass = naturals[letter - 'A'];
    for (size_t i = 1; i < name.size(); ++i)
    {
        // Accidentals add up, so "Bbb" gives 9. Only the letter ignores case: "bb" is B flat, "BB"
        // is rejected.
        if (name[i] == '#')
            pitchClass += 1;
        else if (name[i] == 'b')
            pitchClass -= 1;
        else
            return -1;
    }
    // The remainder of a negative number is negative in C++, hence the added 12: Cb is 0 - 1 = -1
    // and becomes 11, while B# is 12 and becomes 0.
    return ((pitchClass % 12) + 12) % 12;
}

const char* renderUsage()
{
    return "usage: pexa_render INPUT.wav OUTPUT.wav [options]\n"
           "Runs a mono or stereo WAV file through the pitch engine and writes the tuned WAV\n"
           "(same channels, rate and sample format).\n"
           "  --key NAME        key of --scale: C, C#, D, Eb, E, F, F#, G, Ab, A, Bb, B (default C)\n"
           "  --scale NAME      chromatic, major or minor (default chromatic)\n"
           "  --notes LIST      allowed notes instead of key and scale, e.g. C,E,G\n"
           "  --mask N          allowed notes as a 12-bit mask, bit n = pitch class n (C = 0)\n"
           "  --speed MS        retune time, 0..400 ms (default 20)\n"
           "  --humanize PCT    0..100 % (default 0)\n"
           "  --amount PCT      correction, 0..100 % (default 100)\n"
           "  --leeway PCT      0..100 % (default 0)\n"
           "  --voice NAME      high (110-1300 Hz), mid (75-900 Hz) or low (55-600 Hz) (default mid)\n"
           "  --range LOW:HIGH  voice range in Hz instead of --voice (40..1600)\n"
           "  --transpose ST    -12..12 semitones (default 0)\n"
           "  --formant ST      formant shift, -12..12 semitones (default 0)\n"
           "  --csv FILE        also write the engine's outputs at every analysis hop\n";
}

bool parseRenderOptions(const std::vector<std::string>& args, RenderOptions& options, std::string& error)
{
    // Starting from defaults keeps settings of an earlier call out. After a failure options may be
    // partly filled in.
    options = RenderOptions {};
    auto& config = options.config;
    std::vector<std::string> files;
    int key = 0, scale = 0, explicitMask = -1;

    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        if (arg.size() < 2 || arg.compare(0, 2, "--") != 0)
        {
            files.push_back(arg);
            continue;
        }
        if (i + 1 >= args.size())
        {
            error = "missing value after " + arg;
            return false;
        }
        // The next argument is taken whatever it looks like, so the -12 in "--transpose -12" is a
        // value and not a file name.
        const std::string& value = args[++i];
        // Returns false so that a branch can set the message and leave the parser in one
        // statement.
        const auto bad = [&](const char* expected) {
            error = "bad value '" + value + "' for " + arg + " (expected " + expected + ")";
            return false;
        };
        // A number within [low, high], or a message.
        const auto number = [&](double low, double high, double& out) {
            double v = 0.0;
            if (! parseNumber(value, v) || v < low || v > high)
                return false;
            // Written only after the range check, so a rejected number leaves the setting as it
            // was.
            out = v;
            return true;
        };

        double v = 0.0;
        if (arg == "--key")
        {
            key = pitchClassFromName(value);
            if (key < 0)
                return bad("a note name such as C, F# or Bb");
        }
        else if (arg == "--scale")
        {
            scale = scaleFromName(value);
            if (scale < 0)
                return bad("chromatic, major or minor");
        }
        else if (arg == "--notes")
        {
            explicitMask = maskFromNoteList(value);
            if (explicitMask < 0)
                return bad("note names separated by commas, such as C,E,G");
        }
        else if (arg == "--mask")
        {
            if (! parseMask(value, explicitMask))
                return bad("a mask from 1 to 4095");
        }
        else if (arg == "--speed")
        {
            if (! number(0.0, 400.0, config.speedMs))
                return bad("0 to 400 ms");
        }
        else if (arg == "--humanize" || arg == "--amount" || arg == "--leeway")
        {
            if (! number(0.0, 100.0, v))
                return bad("0 to 100 %");
            (arg == "--humanize" ? config.humanize : arg == "--amount" ? config.amount : config.leeway) = v / 100.0;
        }
        else if (arg == "--voice")
        {
            // --voice and --range write the same two fields, so the later one on the command line
            // wins.
            const auto lower = lowerCase(value);
            if (lower == "high")
                config.minFrequencyHz = 110.0, config.maxFrequencyHz = 1300.0;
            else if (lower == "mid")
                config.minFrequencyHz = 75.0, config.maxFrequencyHz = 900.0;
            else if (lower == "low")
                config.minFrequencyHz = 55.0, config.maxFrequencyHz = 600.0;
            else
                return bad("high, mid or low");
        }
        else if (arg == "--range")
        {
            if (! parseRange(value, config.minFrequencyHz, config.maxFrequencyHz))
                return bad("LOW:HIGH in Hz with 40 <= LOW < HIGH <= 1600");
        }
        else if (arg == "--transpose")
        {
            if (! number(-12.0, 12.0, v))
                return bad("-12 to 12 semitones");
            // The engine takes transposition in cents: 1.5 semitones becomes 150. The formant
            // shift below stays in semitones.
            config.transposeCents = v * 100.0;
        }
        else if (arg == "--formant")
        {
            if (! number(-12.0, 12.0, config.formantSemitones))
                return bad("-12 to 12 semitones");
        }
        else if (arg == "--csv")
        {
            options.csvPath = value;
        }
        else
        {
            error = "unknown option " + arg;
            return false;
        }
    }

    if (files.size() != 2)
    {
        error = files.size() < 2 ? "an input and an output file are needed" : "unexpected argument " + files[2];
        return false;
    }
    options.inputPath = files[0];
    options.outputPath = files[1];
    // Valid explicit masks are at least 1, so -1 can stand for "not given". --notes or --mask
    // overrides key and scale wherever they appear.
    config.noteMask = (std::uint16_t) (explicitMask >= 0 ? explicitMask : scaleMask(key, scale));
    return true;
}
