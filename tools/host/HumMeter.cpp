/*
 * Reduces a list of frequencies in an audio buffer to one decibel figure. HumLevelDb builds the
 * list from the mains frequency and hands it to ToneLevelDb, which makes one Hann window and its
 * sum, then runs a single-frequency transform per channel and tone. Nothing is kept between calls.
 */
#include "tools/host/HumMeter.h"

#include <cmath>
#include <vector>

namespace
{
// Power of the component at frequency f in x[0..n), a full-scale sine
// reading 0.5: a Hann-windowed Goertzel transform at exactly f.
double componentPower (const float* x, int n, double f, double sampleRate, const std::vector<double>& window,
                       double windowSum)
{
    const double w = juce::MathConstants<double>::twoPi * f / sampleRate;
    const double coeff = 2.0 * std::cos (w);
    double s1 = 0.0, s2 = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double s = window[(size_t) i] * x[i] + coeff * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // After the last sample, the two recurrence states give the real and imaginary parts, up to a
    // phase that the magnitude ignores.
    const double re = s1 - s2 * std::cos (w);
    const double im = s2 * std::sin (w);
    // A sine of amplitude 1 gives a magnitude near windowSum / 2, so this scaling reads 1 and the
    // power 0.5.
    const double amplitude = 2.0 * std::sqrt (re * re + im * im) / windowSum;
    return 0.5 * amplitude * amplitude;
}
}

juce::Array<double> MainsHarmonics (double sampleRate, double mainsHz, double topHz)
{
    juce::Array<double> harmonics;
    if (mainsHz <= 0.0)
        return harmonics;
    for (int h = 1; h * mainsHz <= topHz && h * mainsHz < 0.5 * sampleRate; ++h)
        harmonics.add (h * mainsHz);
    return harmonics;
}

double ToneLevelDb (const juce::AudioBuffer<float>& audio, double sampleRate, const juce::Array<double>& frequencies,
                    double skipSeconds)
{
    const int skip = juce::jlimit (0, audio.getNumSamples(), (int) std::lround (skipSeconds * sampleRate));
    const int n = audio.getNumSamples() - skip;
    // The window divides by n - 1, so a single sample cannot be measured; a skip past the end
    // leaves n at 0 and also lands here.
    if (n < 2 || audio.getNumChannels() == 0 || frequencies.isEmpty())
        return -HUGE_VAL;

    std::vector<double> window ((size_t) n);
    double windowSum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        window[(size_t) i] = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / (n - 1));
        windowSum += window[(size_t) i];
    }

    double power = 0.0;
    for (int ch = 0; ch < audio.getNumChannels(); ++ch)
        for (double f : frequencies)
            power += componentPower (audio.getReadPointer (ch) + skip, n, f, sampleRate, window, windowSum);
    power /= audio.getNumChannels();

    // Amplitude 0.1 in every channel gives power 0.005, a ratio of 0.01, hence -20 dB.
    return power > 0.0 ? 10.0 * std::log10 (power / 0.5) : -HUGE_VAL;
}

double HumLevelDb (const juce::AudioBuffer<float>& audio, double sampleRate, double mainsHz, double topHz,
                   double skipSeconds)
{
    return ToneLevelDb (audio, sampleRate, MainsHarmonics (sampleRate, mainsHz, topHz), skipSeconds);
}
