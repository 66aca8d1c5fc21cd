// Signals, measurements and a container harness shared by the restoration
// tests: sums of sines computed per sample in double precision, tone
// amplitudes by correlation, the largest sample-to-sample step, and a VmRestC
// driven only through its records, with record writes at given samples.
#pragma once

#include "dsp/FxUIParam.h"
#include "dsp/VmfxContext.h"
#include "restoration/VmRestC.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace resttest
{
constexpr double kPi = 3.14159265358979323846;

// Engine records by index.
enum Record
{
    RecEnable = 0,
    RecGain = 1,
    RecMonGain = 2,
    RecTarvexEnable = 3,
    RecTarvexMon = 4,
    RecHumEnable = 5,
    RecHumFreq = 6,
    RecHumHarm = 7,
    RecHumWidth = 8,
    RecBuzzEnable = 9,
    RecBuzzFreq = 10,
    RecBuzzWidth = 11,
    RecLoEnable = 12,
    RecLoFreq = 13,
    RecHiEnable = 14,
    RecHiFreq = 15,
    RecTarvexGain = 16,
    RecTarvexMonGain = 17,
    RecKelponEnable = 18,
    RecKelponMon = 19,
    RecClickEnable = 20,
    RecClickThresh = 21,
    RecClickTime = 22,
    RecCrackEnable = 23,
    RecCrackThresh = 24,
    RecOnsetBypass = 25,
    RecOnsetThresh = 26,
    RecKelponGain = 27,
    RecKelponMonGain = 28,
    RecSumbraEnable = 29,
    RecSumbraMon = 30,
    RecNoiseThresh = 31,
    RecNoiseAmount = 32,
    RecNoiseAttack = 33,
    RecNoiseRelease = 34,
    RecNoiseKnee = 35,
    RecNoiseLearn = 36,
    RecNoiseLearnTime = 37,
    RecNoiseAutoAttack = 38,
    RecSumbraGain = 39,
    RecSumbraMonGain = 40,
    RecFloorL1 = 41,    // to 71: bands 1 .. 31 of the left channel
    RecFloorR1 = 72,    // to 102
    RecThrScale1 = 103, // to 113: scale points 1 .. 11
    RecAmtScale1 = 114,
    RecAttScale1 = 125,
    RecRelScale1 = 136,
    RecValdetEnable = 147,
    RecValdetMon = 148,
    RecGateThresh = 149,
    RecGateRatio = 150,
    RecGateAtt = 151,
    RecGateRel = 152,
    RecGateLook = 153,
    RecGateKnee = 154,
    RecValdetGain = 155,
    RecValdetMonGain = 156
};

struct Tone
{
    double freq;    // Hz
    double amp;     // peak
    double phase;   // radians
};

typedef std::vector<float> Channel;
typedef std::vector<Channel> Signal;   // planar: one vector per channel

// The sum of the tones, sample i computed from i (no phase accumulation).
inline Channel MakeTones (const std::vector<Tone>& tones, double fs, int64_t length)
{
    Channel x ((size_t) length);
    for (int64_t i = 0; i < length; ++i)
    {
        double v = 0.0;
        for (const Tone& t : tones)
        {
            // The cycle count is reduced first so that long signals keep
            // their phase to double precision.
            const double cycles = std::fmod (t.freq * (double) i / fs, 1.0);
            v += t.amp * std::sin (2.0 * kPi * cycles + t.phase);
        }
        x[(size_t) i] = (float) v;
    }
    return x;
}

// Uniform white noise in [-amp, amp], reproducible by seed.
inline Channel Noise (int64_t length, unsigned seed, float amp)
{
    std::mt19937 gen (seed);
    std::uniform_real_distribution<float> dist (-amp, amp);
    Channel x ((size_t) length);
    for (float& v : x)
        v = dist (gen);
    return x;
}

// Harmonics 1..count of f0, each of amplitude amp, phases spread by harmonic.
inline std::vector<Tone> HumTones (double f0, int count, double amp, double phaseSeed = 0.3)
{
    std::vector<Tone> tones;
    for (int k = 1; k <= count; ++k)
        tones.push_back ({ f0 * k, amp, phaseSeed * k });
    return tones;
}

// Peak amplitude of the component at freq in x[begin, begin + length), by
// correlation with a sine and a cosine. Exact for tones that fit a whole
// number of cycles into the window.
inline double ToneAmplitude (const float* x, int64_t begin, int64_t length, double freq, double fs)
{
    double s = 0.0;
    double c = 0.0;
    for (int64_t i = 0; i < length; ++i)
    {
        const double cycles = std::fmod (freq * (double) (begin + i) / fs, 1.0);
        const double w = 2.0 * kPi * cycles;
        const double v = x[begin + i];
        s += v * std::sin (w);
        c += v * std::cos (w);
    }
    return 2.0 / (double) length * std::sqrt (s * s + c * c);
}

inline double Db (double ratio)
{
    return 20.0 * std::log10 (std::max (ratio, 1e-300));
}

// Largest |x[i] - x[i - 1]| over [begin, end).
inline double MaxStep (const Channel& x, int64_t begin, int64_t end)
{
    double m = 0.0;
    for (int64_t i = std::max<int64_t> (begin, 1); i < end; ++i)
        m = std::max (m, (double) std::fabs (x[(size_t) i] - x[(size_t) i - 1]));
    return m;
}

// The largest sample-to-sample step a sum of the tones can make.
inline double StepBound (const std::vector<Tone>& tones, double fs)
{
    double bound = 0.0;
    for (const Tone& t : tones)
        bound += 2.0 * std::sin (kPi * t.freq / fs) * t.amp;
    return bound;
}

inline double MaxAbs (const Channel& x, int64_t begin, int64_t end)
{
    double m = 0.0;
    for (int64_t i = begin; i < end; ++i)
        m = std::max (m, (double) std::fabs (x[(size_t) i]));
    return m;
}

// Non-finite input: what is written where, for the guard tests.
struct BadSamples
{
    const char* name;
    float value;   // NaN or an infinity, or a huge finite value
    int count;     // consecutive samples from the position
};

inline const std::vector<BadSamples>& BadSampleCases()
{
    static const std::vector<BadSamples> cases = {
        { "NaN", std::numeric_limits<float>::quiet_NaN(), 1 },
        { "PlusInf", std::numeric_limits<float>::infinity(), 1 },
        { "MinusInf", -std::numeric_limits<float>::infinity(), 1 },
        { "HundredNaNs", std::numeric_limits<float>::quiet_NaN(), 100 },
    };
    return cases;
}

// Writes the bad samples into every channel from position on.
inline void InsertBadSamples (Signal& x, const BadSamples& bad, int64_t position)
{
    for (Channel& channel : x)
        for (int i = 0; i < bad.count; ++i)
            channel[(size_t) (position + i)] = bad.value;
}

inline bool AllFinite (const Channel& x)
{
    for (float v : x)
        if (! std::isfinite (v))
            return false;
    return true;
}

// 50 Hz hum (five harmonics, 0.05 each) under a 1 kHz programme tone (0.3).
inline std::vector<Tone> HumAndProgramme()
{
    std::vector<Tone> tones = HumTones (50.0, 5, 0.05);
    tones.push_back ({ 1000.0, 0.3, 0.1 });
    return tones;
}

// Summed amplitude of the five hum harmonics of HumAndProgramme in
// x[begin, begin + length).
inline double HumAmplitude (const Channel& x, int64_t begin, int64_t length, double fs)
{
    double sum = 0.0;
    for (int k = 1; k <= 5; ++k)
        sum += ToneAmplitude (x.data(), begin, length, 50.0 * k, fs);
    return sum;
}

// A record write before the sample at position.
struct RecordWrite
{
    int64_t position;
    int record;
    float value;
};

// One container with a chain for (rate, channels), driven like the plug-in
// shell drives it: record writes and Process on channel pointer arrays.
class Engine
{
public:
    Engine (float fs, int channels) : rate (fs), numChannels (channels)
    {
        VmfxContext* context = container.InitContext();
        context->sampRate = fs;
        context->numIn = channels;
        context->numOut = channels;
        created = container.CreateEffect (context);
        if (! created)
            delete context;
    }

    void Set (int record, float value) { container.GetParam (record)->SetValue (value); }

    // Processes in (in place on a copy) in host blocks of at most block
    // samples, cut at every write's position so that a write lands exactly
    // there whatever the block size.
    Signal Run (const Signal& in, int block, std::vector<RecordWrite> writes = {})
    {
        Signal out = in;
        const int64_t length = (int64_t) in[0].size();
        std::sort (writes.begin(), writes.end(),
                   [] (const RecordWrite& a, const RecordWrite& b) { return a.position < b.position; });
        size_t next = 0;
        int64_t pos = 0;
        while (pos < length)
        {
            while (next < writes.size() && writes[next].position <= pos)
            {
                Set (writes[next].record, writes[next].value);
                ++next;
            }
            int64_t n = std::min<int64_t> (block, length - pos);
            if (next < writes.size())
                n = std::min<int64_t> (n, writes[next].position - pos);
            float* ptrs[2] = {};
            for (int c = 0; c < numChannels; ++c)
                ptrs[c] = out[(size_t) c].data() + pos;
            container.Process (ptrs, ptrs, (uint64_t) n);
            pos += n;
        }
        return out;
    }

    // The same signal on every channel.
    Signal Spread (const Channel& x) const { return Signal ((size_t) numChannels, x); }

    VmRestC container;
    float rate;
    int numChannels;
    bool created = false;
};
} // namespace resttest
