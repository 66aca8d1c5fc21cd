// The meters: the dB map, the axis map, the expiring level and the held and
// decaying peak (time moved by shifting their start times back), the bar's
// lit rows and peak line as drawn from the meter image, the peak text's
// formatting and fonts, and the peak reset area.
#include "widget_test_support.h"

#include "editor/VmComponents.h"
#include "editor/VmEditor.h"
#include "editor/VmMeters.h"
#include "plugin/VmProcessor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>

namespace
{
TEST (MeterMapTable, MapsDecibelsToBarProportions)
{
    // The lookup interpolates linearly between the table's points. -9 dB lies halfway between -12
    // dB (1/2) and -6 dB (2/3), giving 7/12. -30 dB lies 18 of the 24 dB above -48 dB, giving 1/6
    // + 1/6 * 0.75 = 0.2917. Inputs beyond either end clamp to 0 or 1.
    const struct { float db, proportion; } cases[] = {
        { 10.0f, 1.0f }, { 0.0f, 1.0f }, { -3.0f, 5.0f / 6.0f }, { -6.0f, 2.0f / 3.0f }, { -12.0f, 0.5f },
        { -30.0f, 1.0f / 6.0f + (1.0f / 6.0f) * (18.0f / 24.0f) }, { -48.0f, 1.0f / 6.0f },
        { -72.0f, 1.0f / 12.0f }, { -96.0f, 0.0f }, { -200.0f, 0.0f }, { -9.0f, 7.0f / 12.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (MapTableLookup (&MeterMapTable, c.db), c.proportion, 1e-6f) << c.db;
    EXPECT_NEAR (MapTableLookup (&MeterMapTable, -30.0f), 0.2917f, 1e-4f);
}

TEST (MapTable, NullTableMapsEveryValueToItself)
{
    EXPECT_EQ (MapTableLookup (nullptr, -33.5f), -33.5f);
    // The first member of a point is the mapped result and the second the input, so a table with
    // one point returns 0.25 on either side of 3.
    const MapTablePoint one[] = { { 0.25f, 3.0f } };
    const MapTable single = { one, 1 };
    EXPECT_EQ (MapTableLookup (&single, -1.0f), 0.25f);
    EXPECT_EQ (MapTableLookup (&single, 9.0f), 0.25f);
}

TEST (AxisMap, MapsLinearLogarithmicAndInvertedAxesWithoutClamping)
{
    AxisMap axis;
    EXPECT_EQ (axis.min, 0.0f);
    EXPECT_EQ (axis.max, 1.0f);
    EXPECT_EQ (axis.pixels, 100);
    // The arguments are minimum, maximum, logarithmic flag and pixel count. The map returns a
    // proportion of the axis, not a pixel: 0 gives 24 / 48 = 0.5, and 36 gives 60 / 48 = 1.25,
    // left beyond 1 for the caller to handle.
    AxisMapInit (axis, -24.0f, 24.0f, 0, 175);
    EXPECT_EQ (axis.pixels, 175);
    EXPECT_NEAR (AxisMapMap (axis, 0.0f), 0.5f, 1e-6f);
    EXPECT_NEAR (AxisMapMap (axis, 36.0f), 1.25f, 1e-6f);
    // 20 to 20000 spans three decades. 2000 is two decades up, so 2/3, and 632.456 is 20 * 10^1.5,
    // so one half. Inverting turns a proportion p into 1 - p.
    AxisMapInit (axis, 20.0f, 20000.0f, 1, 391);
    EXPECT_NEAR (AxisMapMap (axis, 20.0f), 0.0f, 1e-6f);
    EXPECT_NEAR (AxisMapMap (axis, 632.456f), 0.5f, 1e-5f);
    EXPECT_NEAR (AxisMapMap (axis, 2000.0f), 2.0f / 3.0f, 1e-5f);
    axis.inverted = 1;
    EXPECT_NEAR (AxisMapMap (axis, 2000.0f), 1.0f / 3.0f, 1e-5f);
}

// The meters read the counter NowSeconds reads; a test moves their time on by
// shifting the times they keep back. Real time passes as well, so a check
// that a value still holds is made only for a run that ended within the
// margin it holds by after a reading taken before it began; a run in which
// the machine paused for longer is made again.
bool Within (double start, double seconds)
{
    return NowSeconds() - start <= seconds;
}

// The run returns false when it took too long for its checks to mean anything, and true when it is
// finished. It must make its time-sensitive checks only after testing the elapsed time, because an
// expectation that has failed in a discarded attempt still fails the test.
template <typename Run>
void RunInTime (Run run)
{
    for (int attempt = 0; attempt < 100; ++attempt)
        if (run())
            return;
    ADD_FAILURE() << "no run ended within the time its checks hold for";
}

// A decaying peak read between two readings of the counter: the held value
// less the decay for the time since the decay began, at a moment between
// them (the floor below it), so the bounds hold however long the read took.
struct DecayRead
{
    float value, highest, lowest;
};

// The peak must already be decaying. Its start time and start level are copied before get(), since
// that call can change the state. The earlier clock reading gives the upper bound and the later
// one the lower. From -6 dB at 24 dB per second, 0.5 s gives -18 dB. The 1e-4 covers float
// rounding.
DecayRead ReadDecaying (VmPeakIndMeterVal& peak)
{
    const double began = peak.stateTime;
    const float start = peak.decayStart;
    const double before = NowSeconds();
    const float value = peak.get();
    const double after = NowSeconds();
    const auto at = [&] (double now) { return std::max (peak.getFloor(), start - (float) (now - began) * peak.decayRate); };
    return { value, at (before) + 1e-4f, at (after) - 1e-4f };
}

// The order of the clock readings is what makes the bounds valid: a falls between the two starts
// and b between the two ends, so b - a is at least the inner interval and at most the outer one.
TEST (NowSeconds, RunsForwardInSeconds)
{
    // Between the standard clock's intervals just inside and just outside it
    // (within 1 % for a clock slewed against the other, and a few ticks).
    using Clock = std::chrono::steady_clock;
    const auto outerStart = Clock::now();
    const double a = NowSeconds();
    const auto innerStart = Clock::now();
    // A sleep may last longer or shorter than asked, so the loop waits until the standard clock
    // itself shows 20 ms. That leaves room above the 15 ms checked below.
    while (Clock::now() - innerStart < std::chrono::milliseconds (20))
        juce::Thread::sleep (1);
    const auto innerEnd = Clock::now();
    const double b = NowSeconds();
    const auto outerEnd = Clock::now();
    EXPECT_GT (b - a, 0.015);
    EXPECT_GE (b - a, std::chrono::duration<double> (innerEnd - innerStart).count() * 0.99 - 1e-5);
    EXPECT_LE (b - a, std::chrono::duration<double> (outerEnd - outerStart).count() * 1.01 + 1e-5);
}

//==============================================================================
TEST (VmMeterVal, TakesValidValuesAndFlagsChanges)
{
    VmMeterVal v (-96.0f);
    EXPECT_EQ (v.get(), -96.0f);
    EXPECT_FALSE (v.TakeChanged());
    // An invalid reading must leave both the value and the change flag alone.
    v.set (-10.0f, false);
    EXPECT_EQ (v.get(), -96.0f);
    EXPECT_FALSE (v.TakeChanged());
    v.set (-10.0f, true);
    EXPECT_EQ (v.get(), -10.0f);
    EXPECT_TRUE (v.TakeChanged());
    // Taking the flag clears it, so one change is reported once. Setting an equal value afterwards
    // does not raise it again.
    EXPECT_FALSE (v.TakeChanged());
    v.set (-10.0f, true);
    EXPECT_FALSE (v.TakeChanged());
    // NaN compares unequal to the stored -10, and it must count as a change. Taking the flag here
    // also ensures that the one seen after reset() was raised by the reset.
    v.set (std::nanf (""), true);
    EXPECT_TRUE (v.TakeChanged());
    v.reset();
    EXPECT_EQ (v.get(), -96.0f);
    EXPECT_TRUE (v.TakeChanged());
}

TEST (VmValidMeterVal, FallsToTheFloorOnceTwoHundredMillisecondsPassWithoutAValidValue)
{
    RunInTime ([] {
        VmValidMeterVal level (-96.0f);
        // Read before the value is set, so the time measured from here is never shorter than the
        // age of the value.
        const double start = NowSeconds();
        level.set (-12.0f, true);
        const bool valid = level.valid;
        const float fresh = level.get();
        // Clears the flag raised by -12 dB, so that heldChanged below shows only what the invalid
        // reading did.
        level.TakeChanged();

        level.lastValidTime -= 0.15;
        level.set (-30.0f, false);          // invalid readings only run the expiry
        const float held = level.get();
        const bool heldChanged = level.TakeChanged();
        // The shift of 0.15 s plus at most 0.04 s of real time makes 0.19 s, still inside the 0.2
        // s the level holds. The results were stored first so that a slower run can be dropped
        // without recording a failure.
        if (! Within (start, 0.04))
            return false;
        EXPECT_TRUE (valid);
        EXPECT_EQ (fresh, -12.0f);
        EXPECT_EQ (held, -12.0f);
        EXPECT_FALSE (heldChanged);

        // The value is now at least 0.25 s old. A pause can only make it older, so the expiry
        // needs no time check. Expiring counts as a change, clears valid and sets the time back to
        // zero.
        level.lastValidTime -= 0.1;
        EXPECT_EQ (level.get(), -96.0f);
        EXPECT_TRUE (level.TakeChanged());
        EXPECT_FALSE (level.valid);
        EXPECT_EQ (level.lastValidTime, 0.0);

        level.set (-20.0f, true);
        level.reset();
        EXPECT_EQ (level.get(), -96.0f);
        EXPECT_FALSE (level.valid);
        return true;
    });
}

TEST (VmPeakIndMeterVal, HoldsAPeakHalfASecondThenFallsTwentyFourDecibelsPerSecond)
{
    RunInTime ([] {
        VmPeakIndMeterVal peak (-96.0f, 24.0f);
        const double start = NowSeconds();
        peak.set (-6.0f, true);
        const int stateAfterSet = peak.state;
        peak.set (-20.0f, true);            // lower: the hold goes on
        const float afterLower = peak.get();
        peak.stateTime -= 0.45;
        const float late = peak.get();
        const int lateState = peak.state;
        // 0.45 s shifted plus at most 0.04 s real is 0.49 s, just short of the half second hold.
        if (! Within (start, 0.04))
            return false;
        EXPECT_EQ (stateAfterSet, VmPeakIndMeterVal::holding);
        EXPECT_EQ (afterLower, -6.0f);
        EXPECT_EQ (late, -6.0f);
        EXPECT_EQ (lateState, VmPeakIndMeterVal::holding);

        // At least 0.55 s have now passed. The read that finds the hold over starts the decay at
        // its own moment and returns exactly -6 dB. Were the decay counted from the end of the
        // hold, 0.05 s would already have cost 1.2 dB.
        peak.stateTime -= 0.1;
        EXPECT_EQ (peak.get(), -6.0f);      // the decay starts from the held value
        EXPECT_EQ (peak.state, VmPeakIndMeterVal::decaying);

        // 0.5 s into the decay -18 dB, 3.5 s in -90 dB, each less what the
        // read itself took.
        peak.stateTime -= 0.5;
        const DecayRead half = ReadDecaying (peak);
        // Checked against a fixed number as well, since the bounds from ReadDecaying are worked
        // out from the peak's own fields.
        EXPECT_LE (half.value, -18.0f + 1e-4f);
        EXPECT_LE (half.value, half.highest);
        EXPECT_GE (half.value, half.lowest);
        // Clears the flag, so that the check after the next read concerns that read alone.
        peak.TakeChanged();
        peak.stateTime -= 3.0;
        const DecayRead far = ReadDecaying (peak);
        EXPECT_LE (far.value, -90.0f + 1e-4f);
        EXPECT_LE (far.value, far.highest);
        EXPECT_GE (far.value, far.lowest);
        // The two values can be equal if a long pause let both reads reach the floor, so the flag
        // is compared with the actual difference instead of being expected true.
        EXPECT_EQ (peak.TakeChanged(), far.value != half.value);
        // 3.8 s of decay would give -6 - 91.2 = -97.2 dB, so the floor of -96 dB takes over and
        // the state returns to idle. Further reads stay there.
        peak.stateTime -= 0.3;
        EXPECT_EQ (peak.get(), -96.0f);
        EXPECT_EQ (peak.state, VmPeakIndMeterVal::idle);
        EXPECT_EQ (peak.get(), -96.0f);
        return true;
    });
}

TEST (VmPeakIndMeterVal, ASteadyLevelKeepsThePeakWhereItIs)
{
    RunInTime ([] {
        VmPeakIndMeterVal peak (-96.0f, 24.0f);
        double lastReading = 0.0;
        for (int i = 0; i < 20; ++i)
        {
            // Taken anew before each set, because only the age of the last reading matters: an
            // earlier pause is made good by the next set, which arms the hold again.
            lastReading = NowSeconds();
            peak.set (-6.0f, true);
            // A reading equal to the held peak has to restart the hold. Otherwise two shifts, 0.6
            // s, would already exceed it.
            peak.stateTime -= 0.3;          // 6 seconds in all, each reading re-arms the hold
        }
        const float value = peak.get();
        const int state = peak.state;
        // 0.3 s from the last shift plus at most 0.15 s real is 0.45 s, within the hold.
        if (! Within (lastReading, 0.15))
            return false;
        EXPECT_EQ (value, -6.0f);
        EXPECT_EQ (state, VmPeakIndMeterVal::holding);
        return true;
    });
}

TEST (VmPeakIndMeterVal, InvalidReadingsOnlyAdvanceTheHoldAndDecay)
{
    RunInTime ([] {
        VmPeakIndMeterVal peak (-96.0f, 24.0f);
        const double start = NowSeconds();
        peak.set (-3.0f, true);
        // 0 dB is above the held -3 dB, so the value would visibly rise if the invalid reading
        // were taken.
        peak.set (0.0f, false);
        const float held = peak.get();
        if (! Within (start, 0.4))
            return false;
        EXPECT_EQ (held, -3.0f);
        peak.stateTime -= 0.6;
        // No get() is called here: set() alone must move the state on, even with an invalid
        // reading.
        peak.set (0.0f, false);
        EXPECT_EQ (peak.state, VmPeakIndMeterVal::decaying);

        // A new peak during the decay holds again.
        const double again = NowSeconds();
        peak.set (-1.0f, true);
        const int state = peak.state;
        const float value = peak.get();
        if (! Within (again, 0.4))
            return false;
        EXPECT_EQ (state, VmPeakIndMeterVal::holding);
        EXPECT_EQ (value, -1.0f);
        return true;
    });
}

TEST (VmPeakIndMeterVal, WithoutDecayDropsStraightToTheFloorAfterTheHold)
{
    VmPeakIndMeterVal peak (-96.0f, 24.0f);
    peak.decays = false;
    peak.set (-6.0f, true);
    // The hold is over whatever real time passes, so this test needs no repeated runs. With decays
    // off, the state goes from holding to idle without passing through decaying.
    peak.stateTime -= 0.6;
    EXPECT_EQ (peak.get(), -96.0f);
    EXPECT_EQ (peak.state, VmPeakIndMeterVal::idle);
    peak.set (-9.0f, true);
    // The reset has to end a hold that has just begun, without waiting for it to run out.
    peak.reset();
    EXPECT_EQ (peak.get(), -96.0f);
    EXPECT_EQ (peak.state, VmPeakIndMeterVal::idle);
}

//==============================================================================
// A meter image whose row r has the colour FrameColour (r).
juce::Image MakeMeterImage (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    for (int r = 0; r < height; ++r)
    {
        g.setColour (FrameColour (r));
        g.fillRect (0, r, width, 1);
    }
    return image;
}

// The bar drawn with the values set just before; drawn again after a pause
// longer than the level holds (it would have expired before the drawing).
juce::Image RenderJustSet (juce::Component& bar, const std::function<void()>& set)
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const double start = NowSeconds();
        set();
        juce::Image image = RenderComponent (bar);
        if (Within (start, 0.15))
            return image;
    }
    ADD_FAILURE() << "no drawing ended within the time the level holds";
    // The failure is already recorded. A blank image lets the caller go on, and its sides are kept
    // at 1 or more because a JUCE image needs a size above zero.
    return juce::Image (juce::Image::ARGB, juce::jmax (1, bar.getWidth()), juce::jmax (1, bar.getHeight()), true);
}

TEST (VmMeterBar, LitRowsFollowTheMapFromTheBottom)
{
    VmValidMeterVal level (-96.0f);
    VmPeakIndMeterVal peak (-96.0f, 24.0f);
    VmMeterBar bar (&level, &peak);
    bar.setSize (11, 109);
    // Rows are counted from the bottom of the 109. -12 dB gives 54.5, shown as 55 rows, -6 dB
    // gives 72.67, shown as 73, and -30 dB gives 31.79, shown as 32.
    const struct { float db; int rows; } cases[] = {
        { 3.0f, 109 }, { 0.0f, 109 }, { -12.0f, 55 }, { -6.0f, 73 }, { -96.0f, 0 }, { -120.0f, 0 }, { -30.0f, 32 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (bar.levelSegment (c.db), juce::Range<int> (0, c.rows)) << c.db;
    // The peak is one row high, and here 72.67 counts as 72, which makes the range 71 to 72. At
    // the floor the range falls to -1, outside the bar, so no line shows.
    EXPECT_EQ (bar.peakSegment (-6.0f), juce::Range<int> (71, 72));
    EXPECT_EQ (bar.peakSegment (0.0f), juce::Range<int> (108, 109));
    EXPECT_EQ (bar.peakSegment (-96.0f), juce::Range<int> (-1, 0));
}

TEST (VmMeterBar, DrawsTheImageOneToOneBelowTheLevelAndAOnePixelPeakLine)
{
    VmValidMeterVal level (-96.0f);
    VmPeakIndMeterVal peak (-96.0f, 24.0f);
    VmMeterBar bar (&level, &peak);
    bar.setSize (11, 109);
    bar.setImage (MakeMeterImage (11, 109));

    // The -12 dB level lights image rows 54 to 108, as 109 - 55 = 54. The peak at -6 dB lies above
    // them, with unlit rows between, so the line can be checked by itself.
    auto image = RenderJustSet (bar, [&] {
        level.set (-12.0f, true);
        peak.set (-6.0f, true);
    });
    // 55 rows lit from the bottom, each showing the same image row.
    for (int row : { 54, 80, 108 })
        EXPECT_TRUE (SameColour (image.getPixelAt (5, row), FrameColour (row))) << row;
    EXPECT_TRUE (SameColour (image.getPixelAt (0, 108), FrameColour (108)));
    EXPECT_TRUE (SameColour (image.getPixelAt (10, 60), FrameColour (60)));
    EXPECT_TRUE (image.getPixelAt (5, 53).isTransparent());
    // The peak line just above a bar of 72 rows: row 109 - 72.
    EXPECT_TRUE (SameColour (image.getPixelAt (5, 37), FrameColour (37)));
    EXPECT_TRUE (image.getPixelAt (5, 36).isTransparent());
    EXPECT_TRUE (image.getPixelAt (5, 38).isTransparent());

    // At -96 dB nothing shows: the peak line lies below the bar.
    level.reset();
    peak.reset();
    // Values at the floor have nothing left to expire, so this drawing needs no time limit.
    image = RenderComponent (bar);
    for (int row = 0; row < 109; ++row)
        ASSERT_TRUE (image.getPixelAt (5, row).isTransparent()) << row;
}

TEST (VmMeterBar, AMissingOrShortImageDrawsOnlyWhatItCovers)
{
    VmValidMeterVal level (-96.0f);
    const auto fullScale = [&level] { level.set (0.0f, true); };
    {
        // The folder without a skin and the log capture must be in place before the bar is built,
        // so that its attempt to find an image happens under both. A missing image is expected to
        // leave the log empty even at the detailed level.
        ScopedSkinFolder skin (false);
        WidgetLogCapture log (VM_LOG_DETAILED);
        VmMeterBar bar (&level, nullptr);
        bar.setSize (11, 109);
        EXPECT_FALSE (bar.getImage().isValid());
        EXPECT_TRUE (RenderJustSet (bar, fullScale).getPixelAt (5, 100).isTransparent());
        EXPECT_TRUE (log.Lines().empty());
    }
    VmMeterBar bar (&level, nullptr);
    bar.setSize (11, 109);
    // A short image lines up with the bottom of the bar: bar row 108 shows image row 49, and row
    // 59 (109 - 50) shows image row 0. Above that nothing is drawn, although the level lights the
    // full height.
    bar.setImage (MakeMeterImage (11, 50));
    const auto image = RenderJustSet (bar, fullScale);
    EXPECT_TRUE (SameColour (image.getPixelAt (5, 108), FrameColour (49)));
    EXPECT_TRUE (SameColour (image.getPixelAt (5, 59), FrameColour (0)));
    EXPECT_TRUE (image.getPixelAt (5, 58).isTransparent());
}

TEST (VmMeterBar, ReadsTheBuiltMeterImage)
{
    ScopedSkinFolder skin;
    if (! skin.hasSkin())
        GTEST_SKIP() << "the build drew no skin";
    VmValidMeterVal level (-96.0f);
    // setImage is not called here: the bar finds its image in the skin folder by itself, and its
    // size must match the 11 by 109 used in the tests above.
    VmMeterBar bar (&level, nullptr);
    EXPECT_EQ (bar.getImage().getWidth(), 11);
    EXPECT_EQ (bar.getImage().getHeight(), 109);
}

//==============================================================================
BitmapFont MakeSolidFont (juce::Colour colour)
{
    BitmapFont font;
    font.image = juce::Image (juce::Image::ARGB, 567, 10, false);
    font.image.clear (font.image.getBounds(), colour);
    font.height = 10;
    return font;
}

TEST (VmPeakText, FormatsThePeakWithOneDecimalBelowTenAndNoneAbove)
{
    // The rounded value decides the format: 9.96 would round to 10.0 and so loses its decimal,
    // while -9.94 keeps it as -9.9. Values that round to zero show a plain 0, without a sign or
    // decimal.
    const struct { float peak; const char* text; } cases[] = {
        { -12.34f, "-12" }, { -3.21f, "-3.2" }, { 0.04f, "0" }, { -0.04f, "0" }, { 9.96f, "10" },
        { 1.5f, "1.5" }, { -9.94f, "-9.9" }, { -95.5f, "-96" }, { 12.0f, "12" },
    };
    BitmapFont blue = MakeSolidFont (juce::Colours::blue);
    BitmapFont red = MakeSolidFont (juce::Colours::red);
    for (const auto& c : cases)
    {
        // A new object for each case, because the text keeps its highest value: after 9.96 a
        // shared one would ignore 1.5.
        VmPeakText text (&blue, &red);
        EXPECT_EQ (text.getText(), "-96");
        text.UpdatePeakText (c.peak);
        EXPECT_EQ (text.getText(), c.text) << c.peak;
        // The peak keeps the exact value given; the rounding affects only the text.
        EXPECT_EQ (text.getPeak(), c.peak);
    }
}

TEST (VmPeakText, KeepsTheHighestValueAndTheOverFontUntilReset)
{
    BitmapFont blue = MakeSolidFont (juce::Colours::blue);
    BitmapFont red = MakeSolidFont (juce::Colours::red);
    VmPeakText text (&blue, &red);
    text.setSize (18, 15);
    EXPECT_EQ (text.getHorizontalJustification(), 1);
    EXPECT_EQ (text.getVerticalJustification(), 1);
    EXPECT_EQ (text.getFont(), &blue);

    text.UpdatePeakText (-20.0f);
    // Lower than the peak already shown, so it changes nothing.
    text.UpdatePeakText (-30.0f);
    EXPECT_EQ (text.getText(), "-20");
    text.UpdatePeakText (1.5f);
    EXPECT_EQ (text.getText(), "1.5");
    EXPECT_EQ (text.getFont(), &red);
    EXPECT_TRUE (SameColour (RenderComponent (text).getPixelAt (9, 7), juce::Colours::red));
    text.UpdatePeakText (1.5f);
    // Going back below zero must not bring the blue font back while the held peak is still 1.5.
    text.UpdatePeakText (-1.0f);
    EXPECT_EQ (text.getText(), "1.5");
    EXPECT_EQ (text.getFont(), &red);

    // A press on the text is what resets it, and value, text and font must all go back together.
    // Otherwise the next low reading would be shown in the over font.
    text.mouseDown (MakeMouseEvent (text, 5.0f, 5.0f));
    EXPECT_EQ (text.getText(), "-96");
    EXPECT_EQ (text.getPeak(), -96.0f);
    EXPECT_EQ (text.getFont(), &blue);
    EXPECT_TRUE (SameColour (RenderComponent (text).getPixelAt (9, 7), juce::Colours::blue));
}

//==============================================================================
class PeakResetEditor : public VmEditor
{
public:
    using VmEditor::VmEditor;
    void resetPeak (int index) override { resets.add (index); }
    juce::Array<int> resets;
};

TEST (VmPeakResetCtl, ClickAsksTheEditorToResetItsIndexAndPaintsOnlyWhenHighlighted)
{
    auto processor = MakeTestProcessor();
    PeakResetEditor editor (*processor);
    // The area is given a pointer to the editor, so the editor is declared first and is destroyed
    // after it.
    VmPeakResetCtl area (&editor, 0);
    area.setSize (77, 23);
    area.mouseDown (MakeMouseEvent (area, 30.0f, 10.0f));
    EXPECT_EQ (editor.resets, juce::Array<int> ({ 0 }));
    // The click works while the area draws nothing, so the reset does not depend on the highlight.
    EXPECT_TRUE (RenderComponent (area).getPixelAt (30, 10).isTransparent());
    area.highlight = true;
    const auto pixel = RenderComponent (area).getPixelAt (30, 10);
    EXPECT_NEAR (pixel.getFloatAlpha(), 0.6f, 0.01f);
    // The image stores colours multiplied by their alpha in 8 bits. Dividing by 0.6 again can be
    // off by a step or so, hence the tolerance of 2.
    EXPECT_NEAR (pixel.getGreen(), 0x80, 2);
    EXPECT_EQ (pixel.getRed(), 0);
}
}
