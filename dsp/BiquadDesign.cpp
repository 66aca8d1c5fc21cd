#include "dsp/BiquadDesign.h"

#include "dsp/DoublePair.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr double kLn2 = 0.69314718055995;
constexpr float kButterworthQ = 0.70710677f;

const LinearTablePoint shelfFreqPoints[] = {
    { 0.70710677f, 0.53f },
    { 1.0f, 0.66f },
    { 1.2f, 0.74f },
    { 1.41421354f, 0.80f },
};

BiquadCoefs pureGain (double g)
{
    return { g, 0.0, 0.0, 0.0, 0.0 };
}

// The design frequency: 0 below 0, at most half the rate.
float clampedFreq (const BiquadParams& p)
{
    if (p.freq < 0.0f)
        return 0.0f;
    return std::min (p.sampleRate * 0.5f, p.freq);
}

double angularFreq (float freq, float sampleRate)
{
    return SafeDiv (2.0 * kBiquadPi * (double) freq, (double) sampleRate);
}

double linearGain (float gainDb)
{
    return std::pow (10.0, (double) (gainDb / 20.0f));
}

bool atHalfRate (float fc, float sampleRate)
{
    return fc >= sampleRate * 0.5f;
}

// Types 0, 1 and 2: a conjugate pole pair placed by the one-pole coefficient.
BiquadCoefs twoPoleDesign (int type, const BiquadParams& p)
{
    const double g = p.outGain;
    const float fc = clampedFreq (p);
    if (type == BIQUAD_HIGHPASS)
    {
        if (p.freq < 0.0f || fc == 0.0f)
            return pureGain (g);
    }
    else if (fc == p.sampleRate * 0.5f)
    {
        return pureGain (g);
    }

    const float f = (float) (fc / 1.4142135623731);
    const double c = std::cos (angularFreq (f, p.sampleRate));
    const double r = OnePoleCoef (p.sampleRate, f);

    BiquadCoefs out;
    out.a1 = -2.0 * r * c;
    out.a2 = r * r;
    if (type == BIQUAD_HIGHPASS)
    {
        const double k = (1.0 + 2.0 * r * c + r * r) * g;
        out.b0 = out.b2 = k / 4.0;
        out.b1 = -k / 2.0;
    }
    else
    {
        const double k = (1.0 - 2.0 * r * c + r * r) * g;
        if (type == BIQUAD_LOWPASS_ONE_ZERO)
        {
            out.b0 = out.b1 = k / 2.0;
            out.b2 = 0.0;
        }
        else
        {
            out.b0 = out.b2 = k / 4.0;
            out.b1 = k / 2.0;
        }
    }
    return out;
}

// Peak built on the all-pass A(z): H = ((1 + A) + gain (1 - A)) / 2.
BiquadCoefs peakDesign (const BiquadParams& p)
{
    const float fc = clampedFreq (p);
    // At half the rate the band has no room (bandwidth 0, pole pair on the
    // unit circle): the section is flat, so it becomes the identity.
    if (atHalfRate (fc, p.sampleRate))
        return kBiquadIdentity;

    const double w = angularFreq (fc, p.sampleRate);
    const double g = p.outGain;
    const double gain = linearGain (p.gainDb);
    const double logW = w > 0.0 ? std::log (w) : -1e10;
    const double bwMax = 2.0 * (std::log (kBiquadPi) - logW) / kLn2;
    const double bw = std::min ((double) p.shape, (double) (float) bwMax);
    const double sinW = std::sin (w);
    const double alpha = sinW * std::sinh (SafeDiv (bw * w * kLn2, 2.0 * sinW));
    const double u = SafeDiv (alpha, std::sqrt (gain));
    const double pole = (1.0 - u) / (1.0 + u);
    const double cosW = std::cos (w);
    if (cosW >= 1.0 || pole <= -1.0 || !std::isfinite (pole))
        return kBiquadIdentity;

    BiquadCoefs out;
    out.b0 = ((1.0 - pole) * gain + (1.0 + pole)) * g / 2.0;
    out.b1 = -(1.0 + pole) * cosW * g;
    out.b2 = ((1.0 + pole) - (1.0 - pole) * gain) * g / 2.0;
    out.a1 = -(1.0 + pole) * cosW;
    out.a2 = pole;
    return out;
}

// Notch (1 + A(z)) / 2 with its -3 dB points at centre / R and centre * R.
BiquadCoefs notchDesign (const BiquadParams& p)
{
    float width = p.shape;
    if (width < 0.0008333333333333334)
        width = 0.00083333335f;

    const float fc = clampedFreq (p);
    // A centre at half the rate would put the poles on the unit circle.
    if (atHalfRate (fc, p.sampleRate))
        return kBiquadIdentity;

    const double w = angularFreq (fc, p.sampleRate);
    double r = std::pow (2.0, (double) (width / 2.0f));
    const double rMax = SafeDiv (kBiquadPi, w);
    if (r > rMax)
        r = rMax;

    const double lo = SafeDiv (w, r);
    const double hi = r * w;
    const double m = SafeTan ((hi - lo) / 2.0);
    const double pole = SafeDiv (1.0 - m, 1.0 + m);
    const double cosW = std::cos (w);
    if (NegPart (-cosW) >= 1.0 || NegPart (pole) >= 1.0)
        return kBiquadIdentity;

    const double g = p.outGain;
    BiquadCoefs out;
    out.b0 = out.b2 = (1.0 + pole) / 2.0 * g;
    out.b1 = -(1.0 + pole) * cosW * g;
    out.a1 = -(1.0 + pole) * cosW;
    out.a2 = pole;
    return out;
}

// Band-pass -(1 - A(z)) / 2: the negative of what the notch of the same
// settings removes.
BiquadCoefs bandpassDesign (const BiquadParams& p)
{
    float f = p.freq;
    const float half = p.sampleRate / 2.0f;
    if (f < 0.0f)
        f = 0.0f;
    else if (f > half)
        f = half;

    // A centre at half the rate would put the poles on the unit circle.
    if (f >= half)
        return kBiquadIdentity;

    const double w = angularFreq (f, p.sampleRate);
    double r = std::pow (2.0, (double) (p.shape / 2.0f));
    const double rMax = SafeDiv (kBiquadPi, w);
    if (r > rMax)
        r = rMax;

    const double lo = SafeDiv (w, r);
    const double m = SafeTan ((w * r - lo) / 2.0);
    const double pole = SafeDiv (1.0 - m, 1.0 + m);
    const double q = -std::cos (w);
    if (NegPart (q) >= 1.0 || NegPart (pole) >= 1.0)
        return kBiquadIdentity;

    // A width of 0 or less passes nothing; the design would otherwise put the
    // poles on or outside the unit circle.
    if (pole >= 1.0)
        return { 0.0, 0.0, 0.0, 0.0, 0.0 };

    const double g = p.outGain;
    BiquadCoefs out;
    out.b0 = (pole - 1.0) / 2.0 * g;
    out.b1 = 0.0;
    out.b2 = (1.0 - pole) / 2.0 * g;
    out.a1 = q * (1.0 + pole);
    out.a2 = pole;
    return out;
}

// 1 / max(Q, 0.5), with the inner half computed in single precision.
double shelfK (float q)
{
    const float inner = 1.0f / (2.0f * std::max (q, 0.5f));
    return 2.0 * (double) inner;
}

struct Prototype
{
    double p0;
    double p1;
    double p2;
};

// The first-order all-pass substitution that moves a section designed at the
// reference frequency pi/2 to the one with tan parameter m.
Prototype moveFromQuarterRate (const Prototype& p, double m)
{
    return { p.p0 + p.p1 * m + p.p2 * m * m,
             2.0 * m * (p.p0 + p.p2) + p.p1 * (1.0 + m * m),
             p.p0 * m * m + p.p1 * m + p.p2 };
}

// Shelf with separate Q values for numerator and denominator; equal values
// give the plain shelf.
BiquadCoefs shelfCore (float sampleRate, float freq, float gainDb, float qNum, float qDen, float outGain, bool high)
{
    constexpr double wLow = 0.0001;
    constexpr double wHigh = 3.141278494324434;
    double w;
    if (sampleRate == 0.0f)
        w = freq >= 0.0f ? wHigh : wLow;
    else
        w = std::min (wHigh, std::max (wLow, 2.0 * kBiquadPi * (double) freq / (double) sampleRate));

    const double gain = linearGain (gainDb);
    const double m = SafeTan ((w - kBiquadPi / 2.0) / 2.0);

    const double rootGain = std::sqrt (gain);
    const double a = rootGain * rootGain;
    double t = 1.0;
    if (std::fabs (a * a - a) > 1e-6)
        t = std::pow (SafeDiv (a - 1.0, a * a - a), 0.25);
    const double gn = rootGain * t;

    const double kNum = shelfK (qNum);
    const double kDen = shelfK (qDen);
    const double v = high ? 2.0 : -2.0;

    const Prototype den = moveFromQuarterRate ({ t * t + kDen * t + 1.0, (1.0 - t * t) * v, t * t - kDen * t + 1.0 }, m);
    const Prototype num = moveFromQuarterRate ({ gn * gn + kNum * gn + 1.0, (1.0 - gn * gn) * v, gn * gn - kNum * gn + 1.0 }, m);

    const double j = SafeDiv (1.0, den.p0);
    const double g = outGain;
    return { j * num.p0 * g, j * num.p1 * g, j * num.p2 * g, j * den.p1, j * den.p2 };
}
} // namespace

const LinearLookupTable ShelfFreqTable = { shelfFreqPoints, 4 };

double SafeDiv (double a, double b)
{
    if (b == 0.0)
        return a >= 0.0 ? 1e10 : -1e10;
    return a / b;
}

double SafeTan (double x)
{
    return SafeDiv (std::sin (x), std::cos (x));
}

double SafeLog (double x)
{
    return x > 0.0 ? std::log (x) : -1e10;
}

double SafeSqrt (double x)
{
    return x >= 0.0 ? std::sqrt (x) : 0.0;
}

double NegPart (double x)
{
    return x < 0.0 ? -x : 0.0;
}

double OnePoleCoef (double sampleRate, double freq)
{
    const double c = std::cos (SafeDiv (2.0 * kBiquadPi * freq, sampleRate));
    const double d = (2.0 * c - 4.0) * (2.0 * c - 4.0) - 4.0;
    return (4.0 - 2.0 * c - std::sqrt (std::max (0.0, d))) / 2.0;
}

FirstOrderCoefs FirstOrderHighpassDesign (float sampleRate, float freq, float gain)
{
    const float f = std::min (freq, sampleRate / 2.0f);
    if (!(f > 0.0f))
        return { gain, 0.0, 0.0 };

    const double p = OnePoleCoef (sampleRate, f);
    const double b0 = (1.0 + p) * gain / 2.0;
    return { b0, -b0, -p };
}

BiquadCoefs ShelfDesign (float sampleRate, float freq, float gainDb, float q, float outGain, bool high)
{
    return shelfCore (sampleRate, freq, gainDb, q, q, outGain, high);
}

BiquadCoefs ShelfDesignBump (float sampleRate, float freq, float gainDb, float q, float outGain, bool high)
{
    const double magnitude = std::fabs ((double) gainDb);
    const bool negative = gainDb < 0.0f;

    const float qLow = (float) (std::sqrt (2.0) * 0.5);
    const float qHigh = (float) std::sqrt (2.0);
    const float qc = std::min (qHigh, std::max (qLow, q));
    const double r = ((double) qc - qLow) / qLow;

    float qDen = (float) (qc + magnitude * (-0.027222 * r - 0.0115 * (1.0 - r)));
    float qNum = (float) (qc + magnitude * (0.032944 * (1.0 - r) + 0.063333 * r));

    const float s = TableLookupLinear (ShelfFreqTable, qc);
    const float designFreq = high ? freq * s : freq / s;

    if (negative)
        std::swap (qNum, qDen);

    return shelfCore (sampleRate, designFreq, gainDb, qNum, qDen, outGain, high);
}

BiquadCoefs BiquadDesign (int type, const BiquadParams& params)
{
    switch (type)
    {
        case BIQUAD_LOWPASS_ONE_ZERO:
        case BIQUAD_LOWPASS:
        case BIQUAD_HIGHPASS:
            return twoPoleDesign (type, params);
        case BIQUAD_PEAK:
            return peakDesign (params);
        case BIQUAD_NOTCH:
            return notchDesign (params);
        case BIQUAD_BANDPASS_INVERTED:
            return bandpassDesign (params);
        case BIQUAD_LOW_SHELF:
        case BIQUAD_HIGH_SHELF:
            return ShelfDesign (params.sampleRate, params.freq, params.gainDb, kButterworthQ, params.outGain,
                                type == BIQUAD_HIGH_SHELF);
        case BIQUAD_LOW_SHELF_BUMP:
        case BIQUAD_HIGH_SHELF_BUMP:
            return ShelfDesignBump (params.sampleRate, params.freq, params.gainDb, params.shape, params.outGain,
                                    type == BIQUAD_HIGH_SHELF_BUMP);
        case BIQUAD_LOW_SHELF_Q:
        case BIQUAD_HIGH_SHELF_Q:
            return ShelfDesign (params.sampleRate, params.freq, params.gainDb, params.shape, params.outGain,
                                type == BIQUAD_HIGH_SHELF_Q);
        default:
            return kBiquadIdentity;
    }
}

BiquadCoefs LowpassBiquadDesign (float sampleRate, float freq, float gain)
{
    const BiquadParams p = { sampleRate, freq, 0.0f, 0.0f, gain };
    return twoPoleDesign (BIQUAD_LOWPASS_ONE_ZERO, p);
}

namespace
{
inline void stepCoefs (BiquadCoefs& c, const BiquadCoefs& inc)
{
    c.b0 += inc.b0;
    c.b1 += inc.b1;
    c.b2 += inc.b2;
    c.a1 += inc.a1;
    c.a2 += inc.a2;
}

// One channel; with Stepping, every coefficient grows by its increment before
// each sample. Returns the coefficients after the last sample.
template <bool Stepping>
BiquadCoefs runOne (const float* in, float* out, int n, BiquadCoefs c, const BiquadCoefs& inc, double* state)
{
    double w1 = state[0];
    double w2 = state[1];
    for (int i = 0; i < n; ++i)
    {
        if (Stepping)
            stepCoefs (c, inc);
        const double w = (double) in[i] - c.a1 * w1 - c.a2 * w2;
        out[i] = (float) (c.b0 * w + c.b1 * w1 + c.b2 * w2);
        w2 = w1;
        w1 = w;
    }
    state[0] = w1;
    state[1] = w2;
    return c;
}

// Two channels in one loop: their recursions are independent, so the
// processor overlaps them.
template <bool Stepping>
BiquadCoefs runPair (const float* inA, float* outA, const float* inB, float* outB, int n, BiquadCoefs c,
                     const BiquadCoefs& inc, double* stateA, double* stateB)
{
    double a1 = stateA[0], a2 = stateA[1];
    double b1 = stateB[0], b2 = stateB[1];
    for (int i = 0; i < n; ++i)
    {
        if (Stepping)
            stepCoefs (c, inc);
        const double wa = (double) inA[i] - c.a1 * a1 - c.a2 * a2;
        const double wb = (double) inB[i] - c.a1 * b1 - c.a2 * b2;
        outA[i] = (float) (c.b0 * wa + c.b1 * a1 + c.b2 * a2);
        outB[i] = (float) (c.b0 * wb + c.b1 * b1 + c.b2 * b2);
        a2 = a1;
        a1 = wa;
        b2 = b1;
        b1 = wb;
    }
    stateA[0] = a1;
    stateA[1] = a2;
    stateB[0] = b1;
    stateB[1] = b2;
    return c;
}

// Every channel takes the same coefficient steps from the same start.
template <bool Stepping>
BiquadCoefs runMulti (int channels, const float** inputs, float** outputs, int n, const BiquadCoefs& coefs,
                      const BiquadCoefs& inc, double* const* states)
{
    BiquadCoefs end = coefs;
    int ch = 0;
    for (; ch + 1 < channels; ch += 2)
        end = runPair<Stepping> (inputs[ch], outputs[ch], inputs[ch + 1], outputs[ch + 1], n, coefs, inc,
                                 states[ch], states[ch + 1]);
    if (ch < channels)
        end = runOne<Stepping> (inputs[ch], outputs[ch], n, coefs, inc, states[ch]);
    for (ch = 0; ch < channels; ++ch)
    {
        inputs[ch] += n;
        outputs[ch] += n;
    }
    return end;
}

// Sections run together in one wavefront: five keep their states and the
// values passed between them in the sixteen vector registers of x86-64.
constexpr int kSeriesWave = 5;

// Count sections in series over n samples of a channel pair (first and second
// lane), firstStates[s] and secondStates[s] being section s's {w1, w2} of the
// two channels. On step t section s filters sample t - s: the recursions of
// all sections are in flight at once instead of each waiting for the one
// before it. Each section's output is rounded to float before the next takes
// it, as the float buffer between separate runs would round it, and per sample
// the operations and their order are those of runOne: the results are the
// same to the bit. The input may be the output buffer: sample t is read
// before any section writes it.
template <int Count>
void runSeriesWave (const BiquadCoefs* const* coefs, double* const* firstStates, double* const* secondStates,
                    const float* inFirst, const float* inSecond, float* outFirst, float* outSecond, int n)
{
    DoublePair b0[Count], b1[Count], b2[Count], a1[Count], a2[Count], w1[Count], w2[Count], passed[Count];
    DOUBLE_PAIR_UNROLL
    for (int s = 0; s < Count; ++s)
    {
        const BiquadCoefs& c = *coefs[s];
        b0[s] = PairOf (c.b0);
        b1[s] = PairOf (c.b1);
        b2[s] = PairOf (c.b2);
        a1[s] = PairOf (c.a1);
        a2[s] = PairOf (c.a2);
        w1[s] = PairOf (firstStates[s][0], secondStates[s][0]);
        w2[s] = PairOf (firstStates[s][1], secondStates[s][1]);
        passed[s] = PairOf (0.0);
    }
    for (int t = 0; t < n + Count - 1; ++t)
    {
        // Last section first: each takes what its predecessor made on the
        // step before.
        DOUBLE_PAIR_UNROLL
        for (int s = Count - 1; s >= 0; --s)
        {
            const int i = t - s;
            if (i < 0 || i >= n)
                continue;
            const DoublePair v = s == 0 ? PairFromFloats (inFirst + i, inSecond + i) : passed[s - 1];
            const DoublePair w = v - a1[s] * w1[s] - a2[s] * w2[s];
            const DoublePair y = b0[s] * w + b1[s] * w1[s] + b2[s] * w2[s];
            w2[s] = w1[s];
            w1[s] = w;
            if (s == Count - 1)
                PairToFloats (y, outFirst + i, outSecond + i);
            else
                passed[s] = PairRoundedToFloat (y);
        }
    }
    DOUBLE_PAIR_UNROLL
    for (int s = 0; s < Count; ++s)
    {
        firstStates[s][0] = FirstOf (w1[s]);
        firstStates[s][1] = FirstOf (w2[s]);
        secondStates[s][0] = SecondOf (w1[s]);
        secondStates[s][1] = SecondOf (w2[s]);
    }
}

void runSeries (int count, const BiquadCoefs* const* coefs, double* const* firstStates, double* const* secondStates,
                const float* inFirst, const float* inSecond, float* outFirst, float* outSecond, int n)
{
    switch (count)
    {
        case 1: runSeriesWave<1> (coefs, firstStates, secondStates, inFirst, inSecond, outFirst, outSecond, n); break;
        case 2: runSeriesWave<2> (coefs, firstStates, secondStates, inFirst, inSecond, outFirst, outSecond, n); break;
        case 3: runSeriesWave<3> (coefs, firstStates, secondStates, inFirst, inSecond, outFirst, outSecond, n); break;
        case 4: runSeriesWave<4> (coefs, firstStates, secondStates, inFirst, inSecond, outFirst, outSecond, n); break;
        default:
            runSeriesWave<kSeriesWave> (coefs, firstStates, secondStates, inFirst, inSecond, outFirst, outSecond, n);
            break;
    }
}

// The channel paired with channel c (itself for a last odd one: both lanes
// then compute, and store, the same values).
int pairedChannel (int c, int channels)
{
    return c + 1 < channels ? c + 1 : c;
}
} // namespace

void BiquadRun (const float* in, float* out, int n, const BiquadCoefs& coefs, double* state)
{
    runOne<false> (in, out, n, coefs, coefs, state);
}

void FirstOrderRun (const float* in, float* out, int n, const FirstOrderCoefs& c, double* state)
{
    double w1 = state[0];
    for (int i = 0; i < n; ++i)
    {
        const double w = (double) in[i] - c.a1 * w1;
        out[i] = (float) (c.b0 * w + c.b1 * w1);
        w1 = w;
    }
    state[0] = w1;
}

void BiquadRunMulti (int channels, const float** inputs, float** outputs, int n,
                     const BiquadCoefs& coefs, double* const* states)
{
    // A wave of one section: the two channels of a pair share each register.
    const BiquadCoefs* const one[1] = { &coefs };
    for (int c = 0; c < channels; c += 2)
    {
        const int d = pairedChannel (c, channels);
        runSeriesWave<1> (one, &states[c], &states[d], inputs[c], inputs[d], outputs[c], outputs[d], n);
    }
    for (int c = 0; c < channels; ++c)
    {
        inputs[c] += n;
        outputs[c] += n;
    }
}

void BiquadRunMultiSeries (int sections, int channels, const float** inputs, float** outputs, int n,
                           const BiquadCoefs* const* coefs, double* const* states)
{
    if (sections < 1)
        for (int c = 0; c < channels; ++c)
            if (inputs[c] != outputs[c])
                std::memmove (outputs[c], inputs[c], (size_t) n * sizeof (float));
    const int waves = (sections + kSeriesWave - 1) / kSeriesWave;
    for (int c = 0; c < channels; c += 2)
    {
        const int d = pairedChannel (c, channels);
        // Longer series run as a few waves of about equal length, the later
        // ones in place on the output.
        for (int wave = 0, first = 0; wave < waves; ++wave)
        {
            const int count = (sections - first) / (waves - wave);
            double* firstStates[kSeriesWave];
            double* secondStates[kSeriesWave];
            for (int s = 0; s < count; ++s)
            {
                firstStates[s] = states[first + s] + 2 * c;
                secondStates[s] = states[first + s] + 2 * d;
            }
            runSeries (count, coefs + first, firstStates, secondStates, first == 0 ? inputs[c] : outputs[c],
                       first == 0 ? inputs[d] : outputs[d], outputs[c], outputs[d], n);
            first += count;
        }
    }
    for (int c = 0; c < channels; ++c)
    {
        inputs[c] += n;
        outputs[c] += n;
    }
}

void BiquadRunMultiInterp (int channels, const float** inputs, float** outputs, int n,
                           BiquadCoefs& coefs, const BiquadCoefs& inc, double* const* states)
{
    coefs = runMulti<true> (channels, inputs, outputs, n, coefs, inc, states);
}

float BiquadRunMultiXfade (int channels, const float** inputs, float** outputs, int n,
                           const BiquadCoefs& oc, double* const* oldStates,
                           const BiquadCoefs& nc, double* const* newStates,
                           float pos, float step)
{
    float endPos = pos;
    for (int i = 0; i < n; ++i)
        endPos += step;

    for (int ch = 0; ch < channels; ++ch)
    {
        const float* in = inputs[ch];
        float* out = outputs[ch];
        double o1 = oldStates[ch][0];
        double o2 = oldStates[ch][1];
        double n1 = newStates[ch][0];
        double n2 = newStates[ch][1];
        float p = pos;
        for (int i = 0; i < n; ++i)
        {
            const double x = in[i];
            const double wo = x - oc.a1 * o1 - oc.a2 * o2;
            const float yo = (float) (oc.b0 * wo + oc.b1 * o1 + oc.b2 * o2);
            o2 = o1;
            o1 = wo;
            const double wn = x - nc.a1 * n1 - nc.a2 * n2;
            const float yn = (float) (nc.b0 * wn + nc.b1 * n1 + nc.b2 * n2);
            n2 = n1;
            n1 = wn;
            out[i] = (1.0f - p) * yo + p * yn;
            p += step;
        }
        oldStates[ch][0] = o1;
        oldStates[ch][1] = o2;
        newStates[ch][0] = n1;
        newStates[ch][1] = n2;
        inputs[ch] += n;
        outputs[ch] += n;
    }
    return endPos;
}
