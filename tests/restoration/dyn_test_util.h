// Drivers and signals of the dynamics effect and gate tests: runs an effect
// through DoProcess in host blocks (in place or not) with cell posts at given
// samples, and measures gains of steady signals.
#pragma once

#include "restoration/DynCFx.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace dyntest
{
constexpr double kPi = 3.14159265358979323846;

typedef std::vector<float> Channel;
typedef std::vector<Channel> Signal;   // planar

// A posted value, taken at the host block that starts at the sample.
struct Post
{
    int64_t at;
    FxParam* cell;
    float value;
};

inline Channel Sine (double amp, double freq, double fs, int64_t length, double phase = 0.0)
{
    Channel x ((size_t) length);
    for (int64_t i = 0; i < length; ++i)
        x[(size_t) i] = (float) (amp * std::sin (2.0 * kPi * std::fmod (freq * (double) i / fs, 1.0) + phase));
    return x;
}

inline Channel Noise (double amp, int64_t length, unsigned seed)
{
    std::mt19937 gen (seed);
    std::uniform_real_distribution<double> dist (-amp, amp);
    Channel x ((size_t) length);
    for (float& v : x)
        v = (float) dist (gen);
    return x;
}

inline Channel Concat (std::vector<Channel> parts)
{
    Channel all;
    for (const Channel& p : parts)
        all.insert (all.end(), p.begin(), p.end());
    return all;
}

// Runs the effect over in, host block by host block (block sizes repeat
// from the list), posting each value at the start of the block that begins
// at its sample (a post splits a block there). Outputs are pre-filled with
// `fill`; in place, the first n outputs start as copies of the inputs.
inline Signal RunFx (DynCFx& fx, const Signal& in, const std::vector<int>& blocks, bool inPlace = false,
                   const std::vector<Post>& posts = {}, float fill = -7.0f)
{
    const int n = fx.GetNumIn();
    const int outs = fx.GetNumOut();
    const int64_t length = (int64_t) in[0].size();
    Signal out ((size_t) outs, Channel ((size_t) length, fill));
    if (inPlace)
        for (int c = 0; c < n; ++c)
            out[(size_t) c] = in[(size_t) c];

    size_t nextPost = 0;
    size_t nextBlock = 0;
    for (int64_t pos = 0; pos < length;)
    {
        while (nextPost < posts.size() && posts[nextPost].at <= pos)
        {
            FxParamPost (posts[nextPost].cell, posts[nextPost].value);
            ++nextPost;
        }
        int64_t count = std::min ((int64_t) blocks[nextBlock % blocks.size()], length - pos);
        ++nextBlock;
        if (nextPost < posts.size() && posts[nextPost].at < pos + count)
            count = posts[nextPost].at - pos;
        const float* x[FX_MAX_CHANNELS] = {};
        float* y[FX_MAX_CHANNELS] = {};
        for (int c = 0; c < n; ++c)
            x[c] = inPlace ? out[(size_t) c].data() + pos : in[(size_t) c].data() + pos;
        for (int c = 0; c < outs; ++c)
            y[c] = out[(size_t) c].data() + pos;
        fx.DoProcess (x, y, count);
        pos += count;
    }
    return out;
}

inline Signal RunFx (DynCFx& fx, const Signal& in, int block, bool inPlace = false, const std::vector<Post>& posts = {},
                   float fill = -7.0f)
{
    return RunFx (fx, in, std::vector<int> { block }, inPlace, posts, fill);
}

inline double Rms (const Channel& x, int64_t begin, int64_t end)
{
    double sum = 0.0;
    for (int64_t i = begin; i < end; ++i)
        sum += (double) x[(size_t) i] * (double) x[(size_t) i];
    return std::sqrt (sum / (double) std::max ((int64_t) 1, end - begin));
}

inline double Db (double ratio)
{
    return 20.0 * std::log10 (ratio > 1e-30 ? ratio : 1e-30);
}

// Gain in dB from x to y over [begin, end).
inline double GainDb (const Channel& x, const Channel& y, int64_t begin, int64_t end)
{
    return Db (Rms (y, begin, end) / Rms (x, begin, end));
}

inline double MaxAbsDiff (const Channel& a, const Channel& b, int64_t begin, int64_t end)
{
    double largest = 0.0;
    for (int64_t i = begin; i < end; ++i)
        largest = std::max (largest, std::fabs ((double) a[(size_t) i] - (double) b[(size_t) i]));
    return largest;
}

// The first sample from `from` on whose magnitude exceeds the limit; -1 if none.
inline int64_t FirstAbove (const Channel& x, int64_t from, double limit)
{
    for (int64_t i = from; i < (int64_t) x.size(); ++i)
        if (std::fabs ((double) x[(size_t) i]) > limit)
            return i;
    return -1;
}
} // namespace dyntest
