/*
 * Moves whole WAV files between disk and a float buffer through JUCE's WAV reader and writer. Both
 * functions return false with a reason in error on failure, and leave error alone on success.
 * Reading sizes the caller's buffer and fills it in one call. Writing goes to a temporary file
 * that replaces the target only once the writer has flushed and closed.
 */
#include "tools/host/WavFiles.h"

#include <juce_audio_formats/juce_audio_formats.h>

bool ReadWav (const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate, juce::String& error)
{
    auto stream = file.createInputStream();
    if (stream == nullptr)
    {
        error = "cannot open " + file.getFullPathName();
        return false;
    }

    juce::WavAudioFormat wav;
    // The reader owns the released stream; the true makes createReaderFor delete it when the
    // header is not WAV.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
    if (reader == nullptr)
    {
        error = "not a WAV file: " + file.getFullPathName();
        return false;
    }
    // AudioBuffer counts samples in int, so a longer file would be cut short by the casts below.
    if (reader->lengthInSamples > std::numeric_limits<int>::max() || reader->numChannels < 1)
    {
        error = "cannot hold " + file.getFullPathName() + " in memory";
        return false;
    }

    audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    if (! reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true))
    {
        error = "cannot read the samples of " + file.getFullPathName();
        return false;
    }
    sampleRate = reader->sampleRate;
    return true;
}

bool WriteWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample,
               juce::String& error)
{
    // Written beside the target and renamed over it, so a failed write
    // leaves any earlier file as it was.
    juce::TemporaryFile temp (file);
    {
        // The enclosing block closes the file before the rename, since Windows can refuse to
        // replace an open one.
        auto stream = temp.getFile().createOutputStream();
        if (stream == nullptr)
        {
            error = "cannot write " + file.getFullPathName();
            return false;
        }

        juce::WavAudioFormat wav;
        // The writer takes the stream only on success, so stream keeps ownership until the null
        // check has passed.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (stream.get(), sampleRate, (unsigned int) audio.getNumChannels(), bitsPerSample, {}, 0));
        if (writer == nullptr)
        {
            error = "cannot write a " + juce::String (bitsPerSample) + "-bit WAV file at "
                    + juce::String (sampleRate) + " Hz";
            return false;
        }
        stream.release();   // the writer owns it now

        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()) || ! writer->flush())
        {
            error = "cannot write " + file.getFullPathName();
            return false;
        }
    }

    if (! temp.overwriteTargetFileWithTemporary())
    {
        error = "cannot replace " + file.getFullPathName();
        return false;
    }
    return true;
}
