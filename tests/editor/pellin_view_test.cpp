// The response and spectrum display of the product editor: the response
// curve worked out from the host parameters (notch bank, band limits, the
// module switch), the handles on the band-limit cutoffs and their drag, and
// the analyser's spectrum mapped onto the logarithmic frequency axis, across
// sample-rate changes.
#include "TrxEditorFixture.h"

#include "editor/PellinView.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// Host parameters.
enum
{
    // Indices as setParamValue and getParamNormalized take them and as the gesture recorder
    // reports them. If the order of the parameters changes, these must follow.
    pEnable = 0,
    pHumEnable = 2,
    pHumFreq = 3,
    pHumHarmonics = 4,
    pHumWidth = 5,
    pLowEnable = 9,
    pLowFreq = 10,
    pHighEnable = 11,
    pHighFreq = 12
};

// The plot is inset by one pixel in the view. Handle positions count from the plot's corner and
// mouse positions from the view's, so the tests add plotX and plotY to go from one to the other.
constexpr int plotX = 1, plotY = 1, plotW = 391, plotH = 175;

// The pixel column of f on the display's axis, worked out on its own: 391
// columns from 20 Hz, each a 1000^(1/391) step.
int columnOf (double f)
{
    // For example 1000 Hz gives 391 * ln 50 / ln 1000 = 221.4, so column 221. 20 Hz gives 0 and 20
    // kHz gives 391, one past the last valid index of the response, so callers that index with it
    // must stay below 20 kHz or clamp.
    return (int) std::lround (plotW * std::log (f / 20.0) / std::log (1000.0));
}

class PellinViewTest : public TrxEditorFixture
{
protected:
    void open (double rate = 48000.0)
    {
        // A rate of 0 leaves out the prepare step, so the editor opens on a processor that has had
        // no rate from the host.
        if (rate > 0.0)
            prepare (rate);
        TrxEditorFixture::open();
    }

    PellinView& view() { return editor->GetView(); }

    // Takes the value in the parameter's own units, such as Hz, or 0 and 1 for a switch, not the
    // normalized position.
    void set (int index, float plain) { processor->setParamValue (index, plain); }

    // Only the parameters a case names shape the response.
    void clearResponseParams()
    {
        // Only the switches are reset. Frequencies, harmonics and width keep what was last set, so
        // a case that depends on them must set them itself.
        set (pEnable, 1.0f);
        set (pHumEnable, 0.0f);
        set (pLowEnable, 0.0f);
        set (pHighEnable, 0.0f);
    }

    std::vector<float> response()
    {
        // Computing is asked for explicitly, so parameters set just before count. The result is
        // returned as a copy, and a later call does not alter a curve the test still holds.
        view().ComputeResponse();
        return view().GetResponseDb();
    }

    // The plot column where the shown spectrum is highest between the
    // frequencies lo and hi.
    int spectrumPeakColumn (double lo, double hi)
    {
        const auto& db = view().GetSpectrumDb();
        int best = -1;
        // Both ends are included and clamped to the plot. On equal levels the leftmost column
        // wins, and a range wholly outside the plot gives -1.
        for (int i = std::max (0, columnOf (lo)); i <= std::min (plotW - 1, columnOf (hi)); ++i)
            if (best < 0 || db[(size_t) i] > db[(size_t) best])
                best = i;
        return best;
    }
};
}

TEST_F (PellinViewTest, TheModuleSwitchedOffDrawsAFlatLineThroughTheMiddle)
{
    open();
    // The three sections are switched on below, so only the module switch can account for the flat
    // line.
    set (pEnable, 0.0f);
    set (pHumEnable, 1.0f);
    set (pLowEnable, 1.0f);
    set (pHighEnable, 1.0f);

    const auto db = response();
    ASSERT_EQ ((int) db.size(), plotW);
    for (float v : db)
        EXPECT_FLOAT_EQ (v, 0.0f);
    // Half of 175 plus the one-pixel inset puts 0 dB at y 88.5.
    EXPECT_FLOAT_EQ (view().ResponseY (0.0f), plotY + plotH / 2.0f);
}

TEST_F (PellinViewTest, NothingSwitchedOnIsAFlatLineToo)
{
    open();
    // Here the module itself is on and its sections are off, the opposite of the case before.
    clearResponseParams();
    for (float v : response())
        EXPECT_FLOAT_EQ (v, 0.0f);
}

TEST_F (PellinViewTest, ANotchBankShowsOneNotchPerHarmonicReachingBelowThePlot)
{
    open();
    struct Case
    {
        float f0;
        int harmonics;
    };
    for (const Case c : { Case { 50.0f, 5 }, Case { 60.0f, 5 }, Case { 120.0f, 3 } })
    {
        SCOPED_TRACE (c.f0);
        clearResponseParams();
        set (pHumEnable, 1.0f);
        set (pHumFreq, c.f0);
        set (pHumHarmonics, (float) c.harmonics);
        // Set for each case because clearResponseParams does not reset the width, and the limits
        // between the notches depend on how narrow they are.
        set (pHumWidth, 0.1f);
        const auto db = response();

        for (int k = 1; k <= c.harmonics; ++k)
        {
            // A column rarely falls exactly on a harmonic: 50 Hz rounds to column 52, which stands
            // for about 50.12 Hz. The notch must still show its full depth there, although a
            // sample at the column's own frequency would miss the centre.
            const int centre = columnOf (k * c.f0);
            EXPECT_LE (db[(size_t) centre], -144.0f) << "harmonic " << k;
            // y grows downwards, so a value above 176 means that the line leaves the plot through
            // its bottom edge.
            EXPECT_GT (view().ResponseY (db[(size_t) centre]), (float) (plotY + plotH)) << "harmonic " << k;
        }
        // Between the notches and past the last one the line is back near 0 dB.
        for (int k = 1; k < c.harmonics; ++k)
            EXPECT_GT (db[(size_t) columnOf ((k + 0.5) * c.f0)], -1.5f) << "between " << k << " and " << k + 1;
        // One step past the last harmonic, for example 300 Hz for five harmonics of 50 Hz, where a
        // further notch would show.
        EXPECT_GT (db[(size_t) columnOf ((c.harmonics + 1) * c.f0)], -1.0f);
        EXPECT_GT (db[(size_t) columnOf (5000.0)], -0.05f);

        // Exactly one notch region per harmonic.
        int notches = 0;
        // Counts the places where the curve falls below -20 dB, so a run of low columns counts
        // once. The test for i == 0 also catches a run that starts at the left edge.
        for (size_t i = 0; i < db.size(); ++i)
            if (db[i] < -20.0f && (i == 0 || db[i - 1] >= -20.0f))
                ++notches;
        EXPECT_EQ (notches, c.harmonics);
    }
}

TEST_F (PellinViewTest, AHarmonicAboveHalfTheRateForcesNoPixelToTheFloor)
{
    // At 3 kHz harmonics 8 to 10 of 200 Hz lie above 1.5 kHz.
    open (3000.0);
    clearResponseParams();
    set (pHumEnable, 1.0f);
    set (pHumFreq, 200.0f);
    set (pHumHarmonics, 10.0f);
    const auto db = response();
    // Harmonic 7, at 1400 Hz, is the last below half the rate and still gets its full notch.
    for (int k = 1; k <= 7; ++k)
        EXPECT_LE (db[(size_t) columnOf (200.0 * k)], -144.0f) << "harmonic " << k;
    // Harmonic 8 is already at 1600 Hz. These columns need not be near 0 dB, they just must not
    // reach the notch floor.
    for (int k = 8; k <= 10; ++k)
        EXPECT_GT (db[(size_t) columnOf (200.0 * k)], -144.0f) << "harmonic " << k;
}

TEST_F (PellinViewTest, BandLimitsCutAboveAndBelowTheirHandles)
{
    open();
    clearResponseParams();
    // This pair is the low-pass: an octave below the cutoff the level is kept, and an octave above
    // it is down by more than 40 dB.
    set (pLowEnable, 1.0f);
    set (pLowFreq, 1000.0f);
    auto db = response();
    EXPECT_GT (db[(size_t) columnOf (500.0)], -1.0f);
    EXPECT_LT (db[(size_t) columnOf (2000.0)], -40.0f);

    // Switches the low-pass off again, so that the second curve shows the high-pass alone.
    clearResponseParams();
    set (pHighEnable, 1.0f);
    set (pHighFreq, 100.0f);
    db = response();
    EXPECT_LT (db[(size_t) columnOf (50.0)], -40.0f);
    EXPECT_GT (db[(size_t) columnOf (200.0)], -1.0f);
    EXPECT_GT (db[(size_t) columnOf (10000.0)], -1.0f);
}

TEST_F (PellinViewTest, HandlesSitOnTheirCutoffsAndHideWhenSwitchedOff)
{
    open();
    clearResponseParams();
    struct Case
    {
        int enable, freq, handle;
        float hz;
    };
    // 20 Hz and 20 kHz are the ends of the axis, where a handle sits at x 0 or 391, on the very
    // edge of the plot.
    const Case cases[] = {
        { pLowEnable, pLowFreq, PellinView::lowPassHandle, 1000.0f },
        { pLowEnable, pLowFreq, PellinView::lowPassHandle, 20000.0f },
        { pHighEnable, pHighFreq, PellinView::highPassHandle, 20.0f },
        { pHighEnable, pHighFreq, PellinView::highPassHandle, 150.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hz);
        set (c.enable, 1.0f);
        set (c.freq, c.hz);
        // The handles are brought up to date by hand after the parameters are set, and only then
        // read.
        view().UpdateHandles();
        const auto h = view().GetHandle (c.handle);
        EXPECT_TRUE (h.visible);
        EXPECT_EQ (h.x, columnOf (c.hz));
        // Integer division: the handle's centre is at 87, not 87.5.
        EXPECT_EQ (h.y, plotH / 2);
        // One column is a step of about 1.8 percent in frequency, so rounding to the nearest
        // column is off by at most 0.9 percent, just inside the limit.
        EXPECT_NEAR (view().PixelFrequency (h.x) / c.hz, 1.0, 0.01);

        set (c.enable, 0.0f);
        view().UpdateHandles();
        EXPECT_FALSE (view().GetHandle (c.handle).visible);
    }
}

namespace
{
juce::MouseEvent mouseAt (juce::Component& c, float x, float y)
{
    return MakeMouseEvent (c, x, y);
}
}

TEST_F (PellinViewTest, AClickFivepixelsLeftOfAHandleHitsItFiveRightDoesNot)
{
    open();
    clearResponseParams();
    set (pLowEnable, 1.0f);
    set (pLowFreq, 1000.0f);
    view().UpdateHandles();
    const auto h = view().GetHandle (PellinView::lowPassHandle);
    const float cx = (float) (plotX + h.x), cy = (float) (plotY + h.y);

    // A begun gesture is the sign that a click hit the handle, so the misses are checked by the
    // list staying empty.
    HostRecorder gestures;
    processor->addListener (&gestures);

    view().mouseDown (mouseAt (view(), cx + 5.0f, cy));
    view().mouseUp (mouseAt (view(), cx + 5.0f, cy));
    EXPECT_TRUE (gestures.begins.empty());
    // The horizontal position is exact here, so six pixels above the centre is a miss by height
    // alone.
    view().mouseDown (mouseAt (view(), cx, cy - 6.0f));
    view().mouseUp (mouseAt (view(), cx, cy - 6.0f));
    EXPECT_TRUE (gestures.begins.empty());

    view().mouseDown (mouseAt (view(), cx - 5.0f, cy + 4.0f));
    view().mouseUp (mouseAt (view(), cx - 5.0f, cy + 4.0f));
    // Comparing whole lists also checks that the click began and ended one gesture and no more.
    EXPECT_EQ (gestures.begins, std::vector<int> { pLowFreq });
    EXPECT_EQ (gestures.ends, std::vector<int> { pLowFreq });

    // The recorder is a local and the processor outlives it, so it must be removed before the test
    // ends.
    processor->removeListener (&gestures);
}

TEST_F (PellinViewTest, DraggingAHandleMovesOnlyItsCutoffAndStopsAtThePlotEdges)
{
    open();
    clearResponseParams();
    set (pHighEnable, 1.0f);
    set (pHighFreq, 100.0f);
    view().UpdateHandles();
    const auto h = view().GetHandle (PellinView::highPassHandle);
    const float cx = (float) (plotX + h.x), cy = (float) (plotY + h.y);
    const float before = processor->getParamNormalized (pHighFreq);

    HostRecorder gestures;
    processor->addListener (&gestures);

    // Grabbed 2 pixels right of its point: the offset is kept.
    view().mouseDown (mouseAt (view(), cx + 2.0f, cy));
    // The pointer moves only downwards, which must not change the cutoff.
    view().mouseDrag (mouseAt (view(), cx + 2.0f, cy + 60.0f));
    // The cutoff follows whole columns: 100 Hz sits at column 91, so the value becomes 91 / 391.
    EXPECT_NEAR (processor->getParamNormalized (pHighFreq), (float) h.x / plotW, 1e-6);
    // Snapping to a column shifts the value by at most half a column, 0.5 / 391 or about 0.0013,
    // hence the wider tolerance.
    EXPECT_NEAR (processor->getParamNormalized (pHighFreq), before, 0.002);

    // 39 columns are close to an octave: (91 + 39) / 391 on the axis is about 198.8 Hz, within 5
    // Hz of twice the start.
    view().mouseDrag (mouseAt (view(), cx + 2.0f + 39.0f, cy));
    EXPECT_NEAR (processor->getParamNormalized (pHighFreq), (float) (h.x + 39) / plotW, 1e-6);
    EXPECT_NEAR (processor->getParamValue (pHighFreq), 200.0f, 5.0f);

    // Far outside the view on either side, the value stops at 1 and 0 instead of running past the
    // range.
    view().mouseDrag (mouseAt (view(), 5000.0f, cy));
    EXPECT_FLOAT_EQ (processor->getParamNormalized (pHighFreq), 1.0f);
    view().mouseDrag (mouseAt (view(), -5000.0f, cy));
    EXPECT_FLOAT_EQ (processor->getParamNormalized (pHighFreq), 0.0f);
    view().mouseUp (mouseAt (view(), -5000.0f, cy));

    // The drag steps together form one gesture, begun on mouse down and ended on mouse up.
    EXPECT_EQ (gestures.begins, std::vector<int> { pHighFreq });
    EXPECT_EQ (gestures.ends, std::vector<int> { pHighFreq });
    EXPECT_FLOAT_EQ (processor->getParamValue (pLowFreq), 8000.0f);

    // After the mouse is up, further drags change nothing.
    view().mouseDrag (mouseAt (view(), cx, cy));
    EXPECT_FLOAT_EQ (processor->getParamNormalized (pHighFreq), 0.0f);
    processor->removeListener (&gestures);
}

TEST_F (PellinViewTest, TheSpectrumShowsEachToneAtItsColumnAndGoesHalfASecondAfterTheLast)
{
    open (48000.0);
    clearResponseParams();
    EXPECT_FALSE (view().IsSpectrumVisible());

    // The view times the spectrum on the counter NowSeconds reads. It shows
    // a new spectrum and, with no newer one, still shows it at the next poll:
    // checked on a run of the two polls that ended within the half second it
    // is shown for, made again when the machine paused for longer.
    bool shown = false;
    bool shownAtTheNextPoll = false;
    double readBy = 0.0;
    for (int attempt = 0; attempt < 20; ++attempt)
    {
        play (48000.0, 1.5, { { 1000.0, 0.5f }, { 100.0, 0.05f } });
        const double start = NowSeconds();
        view().timerCallback();
        shown = view().IsSpectrumVisible();
        readBy = NowSeconds();
        view().timerCallback();
        shownAtTheNextPoll = view().IsSpectrumVisible();
        if (NowSeconds() - start <= 0.4)
            break;
    }
    ASSERT_TRUE (shown);
    EXPECT_TRUE (shownAtTheNextPoll);
    EXPECT_NEAR (spectrumPeakColumn (500.0, 4000.0), columnOf (1000.0), 1);
    EXPECT_NEAR (spectrumPeakColumn (50.0, 200.0), columnOf (100.0), 1);
    // 20 dB between the tones; far from both the spectrum is much lower.
    const auto& db = view().GetSpectrumDb();
    EXPECT_NEAR (db[(size_t) columnOf (1000.0)] - db[(size_t) columnOf (100.0)], 20.0f, 3.0f);
    EXPECT_LT (db[(size_t) columnOf (10000.0)], db[(size_t) columnOf (1000.0)] - 60.0f);
    EXPECT_NEAR (view().SpectrumY (0.0f), (float) plotY, 1e-4);
    EXPECT_NEAR (view().SpectrumY (-120.0f), (float) (plotY + plotH), 1e-4);

    // Gone at the first poll more than half a second after it was read.
    while (NowSeconds() <= readBy + 0.5 + 0.01)
        juce::Thread::sleep (5);
    view().timerCallback();
    EXPECT_FALSE (view().IsSpectrumVisible());

    // The next spectrum brings it back.
    play (48000.0, 1.0, { { 1000.0, 0.5f } });
    view().timerCallback();
    EXPECT_TRUE (view().IsSpectrumVisible());
}

TEST_F (PellinViewTest, AfterARateChangeTheSpectrumIsShownOnBuffersOfTheNewSizeAtTheRightFrequency)
{
    open (48000.0);
    clearResponseParams();
    const int sizeAt48k = view().GetSpectrumFftSize();
    ASSERT_GT (sizeAt48k, 0);

    for (double rate : { 44100.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        // The editor stays open while the processor is released and prepared again, so the view
        // has to take up the new rate by itself.
        processor->releaseResources();
        processor->prepareToPlay (rate, 512);
        // The re-created chain starts with its analyser off; the editor's
        // axis menu (or a new editor) switches it on again.
        editor->SetAnalyserMode (true);
        play (rate, 1.5, { { 1000.0, 0.5f } });
        view().timerCallback();
        ASSERT_TRUE (view().IsSpectrumVisible());
        // The transform grows at 96 kHz and keeps its size at 44.1 kHz, so the second rate tests
        // the change of rate without a change of size.
        if (rate == 96000.0)
            EXPECT_GT (view().GetSpectrumFftSize(), sizeAt48k);
        else
            EXPECT_EQ (view().GetSpectrumFftSize(), sizeAt48k);
        // A view still using 48 kHz would show the tone at 500 Hz for the 96 kHz run, about 39
        // columns too far left, and nearly 5 columns too far right at 44.1 kHz. The range is wide
        // enough to find such a misplaced peak.
        EXPECT_NEAR (spectrumPeakColumn (300.0, 5000.0), columnOf (1000.0), 1);
    }
}

TEST_F (PellinViewTest, ResponseBeforeTheHostGivesARateUsesTheEngineRate)
{
    // The editor opened before playback: the host has given no rate yet.
    open (0.0);
    clearResponseParams();
    set (pHumEnable, 1.0f);
    set (pHumFreq, 50.0f);
    set (pHumHarmonics, 1.0f);
    const auto db = response();
    // Arithmetic with a rate of zero could fill the curve with NaN. The assertion stops at the
    // first one instead of failing for up to 391 columns.
    for (float v : db)
        ASSERT_FALSE (std::isnan (v));
    EXPECT_LE (db[(size_t) columnOf (50.0)], -144.0f);
    EXPECT_GT (db[(size_t) columnOf (1000.0)], -0.1f);
}
