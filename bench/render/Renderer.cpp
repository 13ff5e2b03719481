/*
 * Renders one WAV file through the pitch engine into another with the same rate, channel count and
 * bit depth. The input is checked before the output file is touched; then blocks are read,
 * stripped of non-finite samples, processed in place and written. Within a block the engine is fed
 * in chunks that stop at its analysis hops, so that the optional table can record its state after
 * each completed hop. Failures come back as a result with a message.
 */
#include "Renderer.h"

#include "PitchEngine.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace
{
constexpr double lowestRate = 8000.0;
constexpr double highestRate = 192000.0;
constexpr int blockSize = 4096;

juce::File fileFromPath(const std::string& path)
{
    // getChildFile resolves a relative path against the working directory and takes an absolute
    // path as it is.
    return juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(path));
}

RenderResult failure(const std::string& message)
{
    return { false, message };
}

// Writes one line per analysis hop with the engine's outputs as the hop left them.
class HopTable
{
public:
    bool open(const juce::File& file)
    {
        // FileOutputStream appends to an existing file, so an old table has to be deleted first.
        file.deleteFile();
        stream = std::make_unique<juce::FileOutputStream>(file);
        if (! stream->openedOk())
            return false;
        return write("time_s,voiced,detected_cents,target_cents,correction_cents,applied_transpose_cents,delay_samples\n");
    }

    bool isOpen() const { return stream != nullptr; }

    bool addRow(const PitchEngine& engine, double seconds)
    {
        char line[256];
        std::snprintf(line, sizeof line, "%.6f,%d,%.3f,%.3f,%.3f,%.3f,%.4f\n", seconds, engine.isVoiced() ? 1 : 0,
                      engine.getDetectedPitch(), engine.getTargetPitch(), engine.getCorrection(),
                      engine.getAppliedTranspose(), engine.getDelay());
        return write(line);
    }

    // Succeeds when no table was asked for. The flush comes before the status check, because
    // buffered rows may fail only when they reach the disk.
    bool finish() { return stream == nullptr || (stream->flush(), stream->getStatus().wasOk()); }

private:
    // Plain UTF-8 without a byte order mark; the null line ending leaves each \n as it is.
    bool write(const char* text) { return stream->writeText(text, false, false, nullptr); }

    std::unique_ptr<juce::FileOutputStream> stream;
};

// The engine's input must be finite; a damaged float file may hold NaN or infinity.
void replaceNonFinite(juce::AudioBuffer<float>& buffer, int numSamples)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        float* samples = buffer.getWritePointer(c);
        for (int i = 0; i < numSamples; ++i)
            if (! std::isfinite(samples[i]))
                samples[i] = 0.0f;
    }
}
} // namespace

RenderResult renderFile(const RenderOptions& options)
{
    const juce::File inputFile = fileFromPath(options.inputPath);
    if (! inputFile.existsAsFile())
        return failure("cannot read " + options.inputPath + ": no such file");

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader;
    if (auto stream = inputFile.createInputStream())
        reader.reset(wav.createReaderFor(stream.release(), true));
    if (reader == nullptr)
        return failure("cannot read " + options.inputPath + ": not a WAV file in a format this tool reads");

    const double sampleRate = reader->sampleRate;
    const int channels = (int) reader->numChannels;
    const int bits = (int) reader->bitsPerSample;
    const juce::int64 length = reader->lengthInSamples;

    if (channels < 1 || channels > 2)
        return failure(options.inputPath + ": " + std::to_string(channels) + " channels; only mono and stereo are supported");
    // Written as a negated "within" test so that a NaN rate is rejected too.
    if (! (sampleRate >= lowestRate && sampleRate <= highestRate))
        return failure(options.inputPath + ": sample rate " + std::to_string(std::lround(sampleRate))
                       + " Hz is outside the supported 8000 to 192000 Hz");
    // The output reuses the input's bit depth, so the depth must be one the WAV writer offers.
    if (! wav.getPossibleBitDepths().contains(bits))
        return failure(options.inputPath + ": " + std::to_string(bits) + "-bit samples are not supported");
    if (length < 0)
        return failure(options.inputPath + ": damaged WAV header");

    const juce::File outputFile = fileFromPath(options.outputPath);
    // Has to come before deleteFile, which would otherwise erase the input.
    if (outputFile == inputFile)
        return failure("the output file must differ from the input file");
    outputFile.deleteFile();
    auto outputStream = std::make_unique<juce::FileOutputStream>(outputFile);
    if (! outputStream->openedOk())
        return failure("cannot write " + options.outputPath + ": " + outputStream->getStatus().getErrorMessage().toStdString());
    // The writer takes ownership only on success, so outputStream keeps hold of the file until the
    // null check has passed.
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(outputStream.get(), sampleRate, (unsigned int) channels, bits, {}, 0));
    if (writer == nullptr)
        return failure("cannot write " + options.outputPath + " in the input's format");
    outputStream.release();   // the writer owns it now

    // A render that fails part way leaves no half-written output behind.
    const auto failAndRemoveOutput = [&](const std::string& message) {
        // Closing the writer first lets it finish with the file; some platforms refuse to delete a
        // file that is still open.
        writer.reset();
        outputFile.deleteFile();
        return failure(message);
    };

    HopTable table;
    if (! options.csvPath.empty() && ! table.open(fileFromPath(options.csvPath)))
        return failAndRemoveOutput("cannot write " + options.csvPath);

    PitchEngine engine;
    engine.config = options.config;
    engine.prepare(sampleRate, channels);

    juce::AudioBuffer<float> buffer(channels, blockSize);
    juce::int64 position = 0;
    while (position < length)
    {
        // The last block is shorter: 10000 samples are read as 4096, 4096 and 1808. With a length
        // of 0 the loop is skipped and the output holds no samples.
        const int count = (int) std::min<juce::int64>(blockSize, length - position);
        if (! reader->read(&buffer, 0, count, position, true, channels > 1))
            return failAndRemoveOutput("read error in " + options.inputPath);
        replaceNonFinite(buffer, count);

        // Chunks that end on the analysis hops give the same audio as one call, and let the table
        // see every hop's outputs.
        for (int done = 0; done < count;)
        {
            // Hops may straddle blocks. With a hop of 300, a 4096-sample block holds 13 hops and
            // 196 samples over, so the next block starts with a chunk of 300 - 196 = 104.
            const int untilHop = engine.getHopSize() - engine.frameState().hopCounter;
            const int chunk = std::min(untilHop, count - done);
            // For mono both entries point to channel 0, and the engine is told to use one channel.
            float* pointers[2] = { buffer.getWritePointer(0, done), buffer.getWritePointer(channels - 1, done) };
            engine.config = options.config;
            engine.process(pointers, channels, chunk);
            done += chunk;
            // A counter back at 0 means the chunk completed a hop; a partial hop at the end of the
            // file gets no row. The time is that of the hop's last sample, so a first hop of 300
            // samples is stamped 299 / sampleRate.
            if (table.isOpen() && engine.frameState().hopCounter == 0
                && ! table.addRow(engine, (double) (position + done - 1) / sampleRate))
                return failAndRemoveOutput("write error in " + options.csvPath);
        }

        if (! writer->writeFromAudioSampleBuffer(buffer, 0, count))
            return failAndRemoveOutput("write error in " + options.outputPath);
        position += count;
    }

    writer.reset();   // completes the header
    // The audio is complete by now, so a failed table is reported without removing the output.
    if (! table.finish())
        return failure("write error in " + options.csvPath);

    return { true, "rendered " + std::to_string(length) + " samples, " + std::to_string(channels) + " channel(s) at "
                       + std::to_string((int) sampleRate) + " Hz, " + std::to_string(bits) + "-bit" };
}
