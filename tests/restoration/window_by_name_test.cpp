/*
 * Compares named windows with expected values, with the output of HannWindow, and with refusals.
 * The value tests go through the Window helper, which copies the allocated samples into a vector
 * and releases them with DspFree. The refusal test calls the functions directly, since null or
 * false is the result it wants.
 */
#include "restoration/WindowByName.h"

#include "dsp/AllocHooks.h"
#include "dsp/HannWindow.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
std::vector<float> Window (const char* name, int length)
{
    float* w = WindowByName (name, length);
    EXPECT_NE (w, nullptr) << name << " " << length;
    std::vector<float> v;
    // A null window gives an empty vector after the recorded failure, so the test goes on without
    // reading through null.
    if (w != nullptr)
        v.assign (w, w + length);
    DspFree (w);
    return v;
}
}

TEST (WindowByName, MakesTheNamedShapes)
{
    EXPECT_EQ (Window ("rectangular", 3), (std::vector<float> { 1.0f, 1.0f, 1.0f }));
    const std::vector<float> odd = Window ("triangular", 5);
    const std::vector<float> oddExpected = { 1.0f / 3, 2.0f / 3, 1.0f, 2.0f / 3, 1.0f / 3 };
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ (odd[i], oddExpected[i]);
    // Quarters are exact in binary, so plain equality works here, while the thirds above need a
    // tolerance.
    EXPECT_EQ (Window ("triangular", 4), (std::vector<float> { 0.25f, 0.75f, 0.75f, 0.25f }));
    EXPECT_EQ (Window ("triangular", 1), (std::vector<float> { 1.0f }));
}

TEST (WindowByName, HanningIsTheAnalysisWindow)
{
    for (int length : { 1, 3, 8, 101, 1427 })
    {
        float* reference = HannWindow (length);
        const std::vector<float> w = Window ("hanning", length);
        // Stops before the loop would index a vector that is too short.
        ASSERT_EQ ((int) w.size(), length);
        for (int i = 0; i < length; ++i)
            ASSERT_EQ (w[i], reference[i]) << "length " << length << " index " << i;
        DspFree (reference);
    }
}

TEST (WindowByName, RefusesUnknownNamesAndEmptyLengths)
{
    EXPECT_EQ (WindowByName ("blackman", 8), nullptr);
    EXPECT_EQ (WindowByName (nullptr, 8), nullptr);
    EXPECT_EQ (WindowByName ("hanning", 0), nullptr);
    float out[2] = { 7.0f, 7.0f };
    // Names are case-sensitive, and a refused fill must leave the 7 in place.
    EXPECT_FALSE (WindowFillByName ("Hanning", out, 2));
    EXPECT_FALSE (WindowFillByName ("hanning", out, -1));
    EXPECT_EQ (out[0], 7.0f);
}
