// Measures hum: the summed power of every multiple of the mains frequency
// below a top frequency, found by a windowed single-frequency transform at
// each harmonic, and the same for any list of tones. Pure computation; any
// thread.
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Mean over channels of the summed power of the components at the given
// frequencies, in dB re a full-scale sine (a full-scale sine at one of them
// reads 0 dB). skipSeconds at the start are left out, so filters can settle.
double ToneLevelDb (const juce::AudioBuffer<float>& audio, double sampleRate, const juce::Array<double>& frequencies,
                    double skipSeconds);

// The multiples of mainsHz up to topHz (and below Nyquist).
juce::Array<double> MainsHarmonics (double sampleRate, double mainsHz, double topHz);

// ToneLevelDb over MainsHarmonics (sampleRate, mainsHz, topHz).
double HumLevelDb (const juce::AudioBuffer<float>& audio, double sampleRate, double mainsHz, double topHz,
                   double skipSeconds);
