// Reading and writing WAV files for the host. Message thread or any other.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

// Reads a whole WAV file; false with a reason when it cannot be read.
bool ReadWav (const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate, juce::String& error);

// Writes audio as a WAV file of 16, 24 or 32 (float) bits, replacing the file.
bool WriteWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample,
               juce::String& error);
