/*
 * Tests the offline render tool at three levels: parsing its command line, rendering a WAV file
 * through renderFile, and running the built program. The rendering tests synthesise a voice of
 * known pitch, write it to a scratch folder, render it, then measure the output audio and read the
 * per-hop CSV table. Pitches are in cents with A at 440 Hz as 6900, so 100 cents are a semitone
 * and multiples of 100 are notes. The RenderFiles fixture creates the folder before each of its
 * tests and deletes it afterwards.
 */
#include "PitchEstimate.h"
#include "RenderOptions.h"
#include "Renderer.h"
#include "ScaleMask.h"
#include "VoiceSignal.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
// A scratch folder per test, removed afterwards.
class RenderFiles : public ::testing::Test
{
protected:
    // Used for its unique path alone: SetUp makes a directory there. It must be declared before
    // folder, which is initialised from it.
    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();

    // A fatal failure here makes the framework skip the test body, so no test runs without its
    // folder.
    void SetUp() override { ASSERT_TRUE(folder.createDirectory().wasOk()); }
    void TearDown() override { folder.deleteRecursively(); }

    std::string path(const char* name) const { return folder.getChildFile(name).getFullPathName().toStdString(); }

    // A sung vowel, 35 cents under A3, written as WAV with the given layout.
    std::string writeVoice(const char* name, double rate, int channels, int bits, double seconds = 0.6) const
    {
        testsignals::VoiceSettings settings;
        settings.sampleRate = rate;
        settings.seconds = seconds;
        // 5700 cents is A3, so the voice sits at 5665 and the nearest semitone is 35 cents up. The
        // rendering test below derives its expected numbers from this.
        settings.f0 = testsignals::steadyPitch(testsignals::hzFromCents(5700 - 35));
        const auto samples = testsignals::voice(settings);

        juce::AudioBuffer<float> buffer(channels, (int) samples.size());
        // Every channel gets the same samples. The stereo cases rely on that when they demand
        // identical output channels.
        for (int c = 0; c < channels; ++c)
            buffer.copyFrom(c, 0, samples.data(), (int) samples.size());
        return writeWav(name, buffer, rate, bits);
    }

    std::string writeWav(const char* name, const juce::AudioBuffer<float>& buffer, double rate, int bits) const
    {
        const juce::File file = folder.getChildFile(name);
        juce::WavAudioFormat wav;
        auto stream = std::make_unique<juce::FileOutputStream>(file);
        // On success the writer takes over the stream; on failure it stays with the caller. That
        // is why the pointer is released only after the null check, since releasing earlier would
        // leak it and never releasing would delete it twice.
        std::unique_ptr<juce::AudioFormatWriter> writer(
            wav.createWriterFor(stream.get(), rate, (unsigned int) buffer.getNumChannels(), bits, {}, 0));
        // ASSERT macros need a function returning void, so the failure is recorded here and an
        // empty path returned.
        EXPECT_NE(writer, nullptr);
        if (writer == nullptr)
            return {};
        stream.release();
        // The writer is destroyed as this function returns, which completes the file before the
        // caller opens it.
        EXPECT_TRUE(writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples()));
        return file.getFullPathName().toStdString();
    }
};

std::unique_ptr<juce::AudioFormatReader> openWav(const std::string& path)
{
    juce::WavAudioFormat wav;
    // The reader owns the stream, and the true flag has it deleted if the format cannot be opened,
    // so releasing it leaks nothing.
    return std::unique_ptr<juce::AudioFormatReader>(
        wav.createReaderFor(juce::File(path).createInputStream().release(), true));
}

RenderOptions optionsFor(std::vector<std::string> args)
{
    RenderOptions options;
    std::string error;
    // A parse failure is reported but does not stop the test, which goes on with whatever options
    // holds.
    EXPECT_TRUE(parseRenderOptions(args, options, error)) << error;
    return options;
}

juce::StringArray csvLines(const std::string& path)
{
    juce::StringArray lines;
    lines.addLines(juce::File(path).loadFileAsString());
    // Without the blank line after the last line break, the size is the header plus the rows.
    lines.removeEmptyStrings();
    return lines;
}
} // namespace

TEST(RenderOptionsParsing, SettingsReachTheEngineInItsUnits)
{
    const auto options = optionsFor({ "in.wav", "out.wav", "--key", "A", "--scale", "minor", "--speed", "35",
                                      "--humanize", "50", "--amount", "80", "--leeway", "25", "--voice", "low",
                                      "--transpose", "-3", "--formant", "1.5", "--csv", "hops.csv" });
    EXPECT_EQ(options.inputPath, "in.wav");
    EXPECT_EQ(options.outputPath, "out.wav");
    EXPECT_EQ(options.csvPath, "hops.csv");
    // Percentages arrive as fractions (50 becomes 0.5), semitones of transposition as cents (-3
    // becomes -300), while speed and formant keep their numbers. The voice name "low" turns into
    // limits of 55 and 600 Hz.
    const auto& c = options.config;
    EXPECT_EQ(c.noteMask, scaleMask(9, 2));
    EXPECT_EQ(c.speedMs, 35.0);
    EXPECT_EQ(c.humanize, 0.5);
    EXPECT_EQ(c.amount, 0.8);
    EXPECT_EQ(c.leeway, 0.25);
    EXPECT_EQ(c.minFrequencyHz, 55.0);
    EXPECT_EQ(c.maxFrequencyHz, 600.0);
    EXPECT_EQ(c.transposeCents, -300.0);
    EXPECT_EQ(c.formantSemitones, 1.5);

    // Defaults are the engine's; explicit notes win over key and scale.
    const EngineConfig defaults;
    const auto plain = optionsFor({ "a.wav", "b.wav" });
    EXPECT_EQ(plain.config.noteMask, defaults.noteMask);
    EXPECT_EQ(plain.config.speedMs, defaults.speedMs);
    EXPECT_TRUE(plain.csvPath.empty());
    // Bit 0 is C and each semitone up is one bit higher: C, E, G and Bb are bits 0, 4, 7 and 10,
    // so 1 + 16 + 128 + 1024 = 0x491.
    EXPECT_EQ(optionsFor({ "a.wav", "b.wav", "--scale", "major", "--notes", "C,E,G,Bb" }).config.noteMask, 0x491);
    EXPECT_EQ(optionsFor({ "a.wav", "b.wav", "--mask", "0x0AB5" }).config.noteMask, 0x0AB5);
    const auto range = optionsFor({ "a.wav", "b.wav", "--range", "90:700" }).config;
    EXPECT_EQ(range.minFrequencyHz, 90.0);
    EXPECT_EQ(range.maxFrequencyHz, 700.0);
}

TEST(RenderOptionsParsing, BadCommandLinesAreRefusedWithTheirReason)
{
    struct Case
    {
        std::vector<std::string> args;
        const char* inMessage;
    };
    // Numbers must be clean here, so "12ms" is refused. A mask without notes and a range whose
    // lower limit exceeds the upper are errors too.
    const Case cases[] = {
        { { "in.wav" }, "input and an output" },
        { { "a.wav", "b.wav", "c.wav" }, "c.wav" },
        { { "a.wav", "b.wav", "--speed" }, "missing value" },
        { { "a.wav", "b.wav", "--speed", "500" }, "--speed" },
        { { "a.wav", "b.wav", "--speed", "12ms" }, "--speed" },
        { { "a.wav", "b.wav", "--amount", "-1" }, "--amount" },
        { { "a.wav", "b.wav", "--transpose", "nan" }, "--transpose" },
        { { "a.wav", "b.wav", "--key", "H" }, "--key" },
        { { "a.wav", "b.wav", "--notes", "C,X" }, "--notes" },
        { { "a.wav", "b.wav", "--mask", "0" }, "--mask" },
        { { "a.wav", "b.wav", "--range", "900:75" }, "--range" },
        { { "a.wav", "b.wav", "--voice", "tenor" }, "--voice" },
        { { "a.wav", "b.wav", "--loud", "1" }, "unknown option" },
    };
    for (const auto& c : cases)
    {
        RenderOptions options;
        std::string error;
        // The last argument is printed to tell the cases apart.
        EXPECT_FALSE(parseRenderOptions(c.args, options, error)) << c.args.back();
        EXPECT_NE(error.find(c.inMessage), std::string::npos) << error;
    }
}

TEST_F(RenderFiles, OutputKeepsTheInputsLayoutAndTheTableHasOneRowPerHop)
{
    struct Case
    {
        const char* name;
        double rate;
        int channels, bits;
    };
    // The rates also exercise both sides of the hop length rule: at 22050 Hz, 0.7 ms rounds to 15
    // samples and the minimum of 16 applies, while 44100 Hz gives 31.
    const Case cases[] = {
        { "mono16.wav", 44100.0, 1, 16 },
        { "stereo24.wav", 48000.0, 2, 24 },
        { "monoFloat.wav", 96000.0, 1, 32 },
        { "stereo16.wav", 22050.0, 2, 16 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto input = writeVoice(c.name, c.rate, c.channels, c.bits);
        const auto output = path("out.wav"), csv = path("hops.csv");
        const auto result = renderFile(optionsFor({ input, output, "--transpose", "1", "--csv", csv }));
        ASSERT_TRUE(result.ok) << result.message;

        const auto in = openWav(input);
        const auto out = openWav(output);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->sampleRate, c.rate);
        EXPECT_EQ(out->numChannels, (unsigned int) c.channels);
        EXPECT_EQ(out->bitsPerSample, (unsigned int) c.bits);
        // The 32-bit case is written as floating point, so the output has to keep the sample type
        // as well as the width.
        EXPECT_EQ(out->usesFloatingPointData, c.bits == 32);
        ASSERT_EQ(out->lengthInSamples, in->lengthInSamples);

        const int length = (int) in->lengthInSamples;
        juce::AudioBuffer<float> before(c.channels, length), after(c.channels, length);
        ASSERT_TRUE(in->read(&before, 0, length, 0, true, true));
        ASSERT_TRUE(out->read(&after, 0, length, 0, true, true));
        // Sung at 5665 cents and transposed up a semitone, the voice is pulled to 5800.
        const int from = (int) (0.3 * c.rate);
        // Measures from 0.3 s to the end, leaving out the start, where the correction may still be
        // settling.
        const double hz = testsupport::estimateFrequency(after.getReadPointer(0, from), length - from, c.rate);
        EXPECT_NEAR(1200.0 * std::log2(hz / 440.0) + 6900.0, 5800.0, 5.0);
        if (c.channels == 2)
        {
            // Both channels went in equal, so any difference means they were not shifted alike.
            // Equality is exact, without tolerance.
            for (int i = 0; i < length; ++i)
                ASSERT_EQ(after.getSample(0, i), after.getSample(1, i)) << "sample " << i;
        }

        // The expected hop, worked out independently of the table. At 44100 Hz a 0.6 s file has
        // 26460 samples, which make 853 whole hops of 31 and so 854 lines with the header. The
        // remaining 17 samples get no row.
        const int hop = std::max(16, (int) std::lround(c.rate * 0.0007));
        const auto lines = csvLines(csv);
        ASSERT_EQ(lines.size(), 1 + length / hop);
        EXPECT_TRUE(lines[0].startsWith("time_s,voiced,detected_cents,target_cents,correction_cents"));
        juce::StringArray last;
        last.addTokens(lines[lines.size() - 1], ",", "");
        // Stops before the columns are read, as an index past the end would give an empty string
        // that counts as 0.
        ASSERT_EQ(last.size(), 7);
        // A row is stamped with the last sample of its hop, hence the minus one: 853 * 31 - 1 =
        // 26442, or about 0.5996 s at 44100 Hz.
        EXPECT_NEAR(last[0].getDoubleValue(), ((length / hop) * hop - 1) / c.rate, 1e-6);
        EXPECT_EQ(last[1], "1");
        EXPECT_NEAR(last[2].getDoubleValue(), 5665.0, 3.0);    // detected
        // Transposition has its own column, so the target stays at 5700 although the audio
        // measured above sounds at 5700 + 100.
        EXPECT_NEAR(last[3].getDoubleValue(), 5700.0, 1e-9);   // target, in terms of the sung pitch
        EXPECT_NEAR(last[4].getDoubleValue(), 35.0, 3.0);      // correction
        EXPECT_NEAR(last[5].getDoubleValue(), 100.0, 1e-9);    // transposition
        EXPECT_GE(last[6].getDoubleValue(), 9.0);              // delay
    }
}

TEST_F(RenderFiles, TableShowsAnOpenVowelAtItsPitchAndAConstantOffsetUnvoiced)
{
    // An a 40 cents under G4, whose second harmonic sits on its first formant, and a silence
    // with a DC offset.
    testsignals::VoiceSettings settings;
    settings.seconds = 0.5;
    // 6700 is G4, the target expected further down.
    settings.f0 = testsignals::steadyPitch(testsignals::hzFromCents(6660.0));
    const auto sung = testsignals::voice(settings);
    juce::AudioBuffer<float> vowel(1, (int) sung.size()), offset(1, 24000);
    vowel.copyFrom(0, 0, sung.data(), (int) sung.size());
    for (int i = 0; i < offset.getNumSamples(); ++i)
        offset.setSample(0, i, 0.1f);

    struct Case
    {
        std::string input;
        double rate;
        bool voiced;
    };
    const Case cases[] = {
        { writeWav("vowel.wav", vowel, 44100.0, 16), 44100.0, true },
        { writeWav("offset.wav", offset, 48000.0, 24), 48000.0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.input);
        const auto csv = path("hops.csv");
        const auto result = renderFile(optionsFor({ c.input, path("out.wav"), "--speed", "0", "--csv", csv }));
        ASSERT_TRUE(result.ok) << result.message;

        const auto lines = csvLines(csv);
        // Guards the loop below, which would pass without checking anything if the table held no
        // rows. Half a second gives about 700.
        ASSERT_GT(lines.size(), 100);
        for (int i = 1; i < lines.size(); ++i)
        {
            juce::StringArray row;
            row.addTokens(lines[i], ",", "");
            ASSERT_EQ(row.size(), 7);
            if (! c.voiced)
            {
                // A constant level has no pitch, so this holds from the very first row, without
                // the 0.1 s of grace the vowel gets.
                ASSERT_EQ(row[1], "0") << lines[i];
            }
            else if (row[0].getDoubleValue() > 0.1)
            {
                ASSERT_EQ(row[1], "1") << lines[i];
                ASSERT_NEAR(row[2].getDoubleValue(), 6660.0, 10.0) << lines[i];
                ASSERT_EQ(row[3].getDoubleValue(), 6700.0) << lines[i];
            }
        }
    }
}

TEST_F(RenderFiles, BadInputIsReportedAndWritesNothing)
{
    // Starts with the letters that open a real WAV file, so looking at those four alone would not
    // be enough to refuse it.
    juce::File(path("text.wav")).replaceWithText("RIFF? no, just words");
    juce::AudioBuffer<float> three(3, 1000), tooSlow(1, 1000);
    three.clear();
    tooSlow.clear();
    const auto threeChannels = writeWav("three.wav", three, 44100.0, 16);
    const auto lowRate = writeWav("slow.wav", tooSlow, 4000.0, 16);

    struct Case
    {
        std::string input;
        const char* inMessage;
    };
    // A folder exists on disk but is not a file, so it gets the same message as a missing path.
    const Case cases[] = {
        { path("missing.wav"), "no such file" },
        { path("text.wav"), "not a WAV" },
        { folder.getFullPathName().toStdString(), "no such file" },
        { threeChannels, "3 channels" },
        { lowRate, "sample rate 4000" },
    };
    for (const auto& c : cases)
    {
        const auto output = path("out.wav");
        const auto result = renderFile(optionsFor({ c.input, output }));
        EXPECT_FALSE(result.ok) << c.input;
        EXPECT_NE(result.message.find(c.inMessage), std::string::npos) << result.message;
        // All cases share one output path, so a file left by any of them would be noticed here.
        EXPECT_FALSE(juce::File(output).exists()) << c.input;
    }
}

// The program itself: exit status and messages as a script sees them.
TEST_F(RenderFiles, ProgramExitsWithStatusAndMessage)
{
    // 0.2 s at 44100 Hz is the 8820 samples expected in the message.
    const auto input = writeVoice("voice.wav", 44100.0, 1, 16, 0.2);
    struct Case
    {
        juce::StringArray args;
        int exitCode;
        const char* inOutput;
    };
    // Status 0 means rendered, 1 that the input could not be rendered, and 2 that the command line
    // was wrong, here for lack of an output path.
    const Case cases[] = {
        { { input, path("out.wav") }, 0, "rendered 8820 samples" },
        { { path("missing.wav"), path("out2.wav") }, 1, "no such file" },
        { { input }, 2, "usage:" },
    };
    for (const auto& c : cases)
    {
        juce::StringArray command(PEXA_RENDER_PATH);
        // Passed as separate arguments, so a path with spaces needs no quoting.
        command.addArray(c.args);
        juce::ChildProcess process;
        // Captures both streams, so a message is found whichever one the program prints it to.
        ASSERT_TRUE(process.start(command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
        // Reads until the program closes its output and only then waits. The other way round, a
        // program blocked on a full pipe would never finish.
        const auto text = process.readAllProcessOutput();
        ASSERT_TRUE(process.waitForProcessToFinish(60000));
        EXPECT_EQ((int) process.getExitCode(), c.exitCode) << text;
        EXPECT_TRUE(text.contains(c.inOutput)) << text;
    }
    EXPECT_TRUE(juce::File(path("out.wav")).existsAsFile());
}
