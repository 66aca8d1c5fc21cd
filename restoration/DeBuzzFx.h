// A recursive comb filter whose delay is the buzz period: mode 0 notches every
// multiple of the buzz frequency (removal), mode 1 delivers exactly what mode 0
// removes (extraction, for the monitor). Parameters arrive through its three
// cells; DoProcess, the callbacks and the commands run on the audio thread.
#pragma once

#include "dsp/InterpFx.h"

#include <cstdint>

constexpr int kDeBuzzMaxRings = 8;
// Lowest buzz frequency the rings are sized for, Hz.
constexpr float kDeBuzzLowestFreq = 20.0f;

enum DeBuzzMode
{
    DEBUZZ_REMOVAL = 0,
    DEBUZZ_EXTRACTION = 1
};

// The comb's three gains: feedback g, direct path b, output a.
struct DeBuzzGains
{
    float g;
    float b;
    float a;
};

class DeBuzzFx : public InterpFx
{
public:
    // n channels in and out at sampleRate Hz; mode is a DeBuzzMode, fixed.
    DeBuzzFx (float sampleRate, int channels, int mode);
    ~DeBuzzFx() override;

    // Zeroes every ring; tuning and gains stay.
    void ClearState() override;
    // The comb with gains that move by their steps after every sample.
    void ProcessInterp (const float* const* inputs, float* const* outputs, int64_t n) override;
    // The comb with constant gains; bypassed: a copy (mode 0) or zeros (mode
    // 1), the rings following the input.
    void ProcessSteady (const float* const* inputs, float* const* outputs, int64_t n) override;
    // Lands the gains exactly on the glide's targets.
    void InterpEnd() override;

    int GetMode() const { return mode; }
    // Comb delay in samples.
    int GetPeriod() const { return period; }
    // Longest delay the rings hold (the period of the lowest buzz frequency).
    int GetMaxPeriod() const { return maxPeriod; }
    int GetRingSize() const { return ringSize; }
    bool IsBypassed() const { return bypassed != 0; }
    // The gains in use now.
    DeBuzzGains GetGains() const { return { g, b, a }; }

    // Posted by the owner with FxParamPost: bypass (0/1), frequency (Hz,
    // 20..200), width of every notch or peak (Hz, 1..100).
    FxParam bypassParam;
    FxParam frequencyParam;
    FxParam widthParam;

private:
    friend DeBuzzGains DeBuzzCoeffs (const DeBuzzFx* fx);

    static void onFrequency (FxParam* param, Fx* owner);
    static void onWidth (FxParam* param, Fx* owner);
    static void onBypass (FxParam* param, Fx* owner);
    static void fadeOutCommand (InterpFx* fx);
    static void retuneCommand (InterpFx* fx);
    static void fadeInCommand (InterpFx* fx);
    static void bypassGlideCommand (InterpFx* fx);
    static void bypassCommitCommand (InterpFx* fx);

    // Changes glide only while the effect runs, may interpolate and has a
    // non-zero segment length; otherwise they take effect at once.
    bool canGlide() const;
    // Gains glide to the targets over one segment, or are set at once.
    void moveGainsTo (const DeBuzzGains& targets, bool glide);
    void retune();
    int periodFor (float frequency) const;
    void runComb (const float* const* inputs, float* const* outputs, int64_t n, bool gliding);
    void trackInput (const float* const* inputs, int64_t n);

    int32_t period = 1;
    int32_t maxPeriod = 1;
    float* rings[kDeBuzzMaxRings] = {};
    int32_t ringSize = 1;
    int32_t mask = 0;
    int32_t writeIndex = 0;
    int32_t readIndex = 0;
    int32_t mode = DEBUZZ_REMOVAL;
    int32_t bypassed = 0;
    int32_t channels = 0;
    bool ringsReady = false;

    float g = 0.0f, gStep = 0.0f, gTarget = 0.0f;
    float b = 0.0f, bStep = 0.0f, bTarget = 0.0f;
    float a = 1.0f, aStep = 0.0f, aTarget = 1.0f;
};

// Target gains for the effect's current bypass, frequency and width: the
// removal comb a (1 - z^-D) / (1 - g z^-D) with unity gain half-way between
// its notches, the extraction comb a (1 + z^-D) / (1 - g z^-D) with unity gain
// at the multiples, the two summing to the input.
DeBuzzGains DeBuzzCoeffs (const DeBuzzFx* fx);
