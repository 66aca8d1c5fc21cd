#include "tools/host/TestSignal.h"

#include <cmath>

namespace
{
double amplitudeOf (double db)
{
    return std::pow (10.0, db / 20.0);
}

// A fixed chord; each tone is moved to the middle between two mains
// harmonics, as far from both as it can be.
const double chordHz[] = { 220.0, 330.0, 440.0, 660.0, 880.0, 1320.0, 1760.0, 2640.0 };
}

juce::Array<double> ProgramToneFrequencies (double sampleRate, double mainsHz)
{
    juce::Array<double> tones;
    for (double f : chordHz)
    {
        const double placed = (std::floor (f / mainsHz) + 0.5) * mainsHz;
        if (placed < 0.45 * sampleRate)
            tones.add (placed);
    }
    return tones;
}

juce::AudioBuffer<float> MakeTestSignal (const TestSignalSpec& spec)
{
    const int length = std::max (0, (int) std::lround (spec.seconds * spec.sampleRate));
    const int channels = std::max (1, spec.numChannels);
    juce::AudioBuffer<float> audio (channels, length);
    audio.clear();

    const double twoPi = juce::MathConstants<double>::twoPi;
    const auto tones = ProgramToneFrequencies (spec.sampleRate, spec.mainsHz);
    const double toneAmp = amplitudeOf (spec.programDb);
    const double humAmp = amplitudeOf (spec.humDb);
    const double buzzAmp = amplitudeOf (spec.buzzDb);
    const double nyquist = 0.5 * spec.sampleRate;
    juce::Random random (6030);

    for (int ch = 0; ch < channels; ++ch)
    {
        auto* out = audio.getWritePointer (ch);

        // The programme differs between channels in phase; hum and buzz are
        // common to all channels, as mains interference is.
        for (double f : tones)
        {
            const double phase = twoPi * random.nextDouble();
            const double w = twoPi * f / spec.sampleRate;
            for (int n = 0; n < length; ++n)
                out[n] += (float) (toneAmp * std::sin (w * n + phase));
        }

        for (int h = 1; h <= spec.humHarmonics && h * spec.mainsHz < nyquist; ++h)
        {
            const double w = twoPi * h * spec.mainsHz / spec.sampleRate;
            const double a = humAmp / h;
            for (int n = 0; n < length; ++n)
                out[n] += (float) (a * std::sin (w * n + 0.3 * h));
        }

        // Cosines in phase: a narrow pulse twice per mains cycle, as from a
        // rectifier, falling off slowly with frequency.
        for (int h = 1; h * spec.mainsHz <= spec.buzzTopHz && h * spec.mainsHz < nyquist; ++h)
        {
            const double w = twoPi * h * spec.mainsHz / spec.sampleRate;
            const double a = buzzAmp / std::sqrt ((double) h);
            for (int n = 0; n < length; ++n)
                out[n] += (float) (a * std::cos (w * n));
        }
    }
    return audio;
}
