// Generated test material for rendering through the plug-in: a programme of
// steady tones placed away from every mains harmonic, plus mains hum (the
// mains frequency and a few harmonics) and buzz (a long series of harmonics).
// Pure computation; any thread.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

struct TestSignalSpec
{
    double sampleRate = 48000.0;
    double seconds = 10.0;
    int numChannels = 2;
    double mainsHz = 50.0;
    double programDb = -20.0;   // level of each programme tone, dB re full-scale sine
    double humDb = -30.0;       // level of the hum's fundamental
    int humHarmonics = 5;       // hum components: the fundamental and its multiples up to this one
    double buzzDb = -42.0;      // level of each of the lowest buzz components
    double buzzTopHz = 4000.0;  // highest buzz component
};

// The mix of programme, hum and buzz, numChannels x seconds * sampleRate.
juce::AudioBuffer<float> MakeTestSignal (const TestSignalSpec& spec);

// The programme tones' frequencies for a sample rate and mains frequency.
juce::Array<double> ProgramToneFrequencies (double sampleRate, double mainsHz);
