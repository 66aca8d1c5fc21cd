/*
 * Draws the analyser spectrum, the response curve and the two cutoff handles, and turns handle
 * drags into host parameter changes. SetPlotRect must run first: it makes the buffers, one value
 * per pixel column, without which painting and polling do nothing. From then on the timer copies
 * new spectra in, remakes buffers when the analyser size or a sample rate changes, and asks for
 * repaints. Painting recomputes the response only when it is marked dirty, but places the handles
 * from the parameters every time.
 */
#include "editor/PellinView.h"

#include "dsp/BandLimitDesign.h"
#include "dsp/BiquadDesign.h"
#include "dsp/VmfxC.h"
#include "editor/PellinEditor.h"
#include "plugin/TrxProcessor.h"

#include <cmath>

namespace
{
// Host parameters the response is drawn from.
constexpr int paramHumEnable = 2;
constexpr int paramHumFreq = 3;
constexpr int paramHumHarmonics = 4;
constexpr int paramHumWidth = 5;

constexpr float responseMinDb = -24.0f;
constexpr float responseMaxDb = 24.0f;
constexpr float spectrumMinDb = -120.0f;
constexpr float spectrumMaxDb = 0.0f;
// What a pixel of the spectrum shows before the first reading.
constexpr float spectrumSilenceDb = -160.0f;
// The spectrum goes this long after the analyser stopped delivering.
constexpr double spectrumHoldSeconds = 0.5;
// Half the side of the box that catches a click on a handle.
constexpr int handleHitHalf = 5;

const juce::Colour responseColour (0xff95ff9c);
}

PellinView::PellinView (PellinEditor& e)
    : editor (e), processor (e.GetProcessor())
{
    editor.GetAnalyserSize (&analyserSize);
    // A real FFT of N points has N / 2 + 1 distinct bins, for example 1025 for 2048. Zero bins
    // means there is no analyser size yet, and spectrum reading is skipped.
    bins = analyserSize.fftSize > 0 ? analyserSize.fftSize / 2 + 1 : 0;

    const char* const handleFiles[2] = { "Velmar_displayhandle_HP.png", "Velmar_displayhandle_LP.png" };
    for (int i = 0; i < 2; ++i)
        handleStrips[i] = ImageStrip (VmGuiFile (handleFiles[i]), 2);

    startTimer (editor.GetMeterUpdateMsec());
}

PellinView::~PellinView()
{
    // The timer goes first because its callback uses the bin map freed on the next line.
    stopTimer();
    BinMapFree (&binMap);
}

void PellinView::SetPlotRect (int x, int y, int width, int height)
{
    // Negative sizes become 0, so the widths used below as buffer sizes cannot turn into huge
    // unsigned values.
    plot = { x, y, juce::jmax (0, width), juce::jmax (0, height) };
    AxisMapInit (responseAxis, responseMinDb, responseMaxDb, 0, plot.getHeight());
    AxisMapInit (spectrumAxis, spectrumMinDb, spectrumMaxDb, 0, plot.getHeight());
    AxisMapInit (freqAxis, minFreq, maxFreq, 1, plot.getWidth());

    makeSpectrumBuffers();
    makeResponseBuffers();
    buffersMade = true;
    responseDirty = true;
}

void PellinView::makeSpectrumBuffers()
{
    const int width = plot.getWidth();
    // At least one row is kept even without an analyser, so the timer can read row pointer 0
    // whenever these buffers exist.
    const int rows = juce::jlimit (1, SPECT_DATA_MAX_ROWS, analyserSize.rows);
    bins = analyserSize.fftSize > 0 ? analyserSize.fftSize / 2 + 1 : 0;

    spectrumRows.assign ((size_t) rows, std::vector<float> ((size_t) bins, 0.0f));
    spectrumRowPointers.clear();
    // These pointers refer to the storage of spectrumRows, so they must be rebuilt whenever the
    // rows are reassigned.
    for (auto& row : spectrumRows)
        spectrumRowPointers.push_back (row.data());
    spectrumDb.assign ((size_t) width, spectrumSilenceDb);
    spectrumY.assign ((size_t) width, 0.0f);

    BinMapFree (&binMap);
    // A rate of 0 marks the map as not made. The timer compares this value with the engine's rate,
    // so a failed or skipped setup is tried again on a later tick once there are bins.
    binMapSampleRate = 0.0f;
    if (processor != nullptr && processor->getEffect() != nullptr && bins > 0 && width > 0)
    {
        binMapSampleRate = processor->getEngineSampleRate();
        if (! BinMapSetup (&binMap, binMapSampleRate, minFreq, maxFreq, width, analyserSize.fftSize))
            binMapSampleRate = 0.0f;
    }
}

float PellinView::responseSampleRate() const
{
    if (processor == nullptr)
        return 0.0f;
    const double hostRate = processor->getSampleRate();
    if (hostRate > 0.0)
        return (float) hostRate;
    return processor->getEngineSampleRate();
}

void PellinView::makeResponseBuffers()
{
    const int width = plot.getWidth();
    responseRate = responseSampleRate();
    // Every point starts as 1 + 0i and stays so when no rate is known; ComputeResponse then leaves
    // these points unused.
    responsePoints.assign ((size_t) width, ComplexPoint { 1.0f, 0.0f });
    if (responseRate > 0.0f)
        ComplexExpTable (responsePoints.data(), responseRate, minFreq, maxFreq, width);
    response.assign ((size_t) width, 1.0f);
}

float PellinView::PixelFrequency (int i) const
{
    const int width = plot.getWidth();
    if (width <= 0)
        return minFreq;
    // Equal pixel steps are equal frequency ratios. With a width of 600, column 200 gives 20 *
    // 1000^(1/3) = 200 Hz; the upper limit itself lies at i = width, one past the last column.
    return minFreq * std::pow (maxFreq / minFreq, (float) i / (float) width);
}

float PellinView::ResponseY (float db) const
{
    // View y grows downwards, so the axis position is flipped to put higher levels nearer the top.
    return (float) plot.getY() + (1.0f - AxisMapMap (responseAxis, db)) * (float) plot.getHeight();
}

float PellinView::SpectrumY (float db) const
{
    return (float) plot.getY() + (1.0f - AxisMapMap (spectrumAxis, db)) * (float) plot.getHeight();
}

void PellinView::ComputeResponse()
{
    const int width = (int) response.size();
    if (width == 0)
        return;
    // The array holds linear power from here until the final conversion to dB. The notches and
    // band limits below all work on this same array, so it has to start at unity.
    ResponseFillOne (response.data(), width);

    // Without a rate the frequency table is meaningless: the line stays flat.
    if (processor != nullptr && responseRate > 0.0f && editor.IsEffectEnabled())
    {
        const ComplexPoint* points = responsePoints.data();
        if (processor->getParamValue (paramHumEnable) != 0.0f)
        {
            const float f0 = processor->getParamValue (paramHumFreq);
            // The cast drops any fraction, and a value below 1 draws no notch.
            const int harmonics = (int) processor->getParamValue (paramHumHarmonics);
            const float widthOctaves = processor->getParamValue (paramHumWidth);
            for (int k = 1; k <= harmonics; ++k)
            {
                // Notches sit on multiples of the base frequency: 50 Hz with 3 harmonics gives 50,
                // 100 and 150 Hz.
                const float f = (float) k * f0;
                const BiquadParams params { responseRate, f, widthOctaves, 0.0f, 1.0f };
                BiquadMagResponse (BiquadDesign (BIQUAD_NOTCH, params), points, response.data(), width);
                // The notch centre rarely falls on a pixel's frequency: its
                // pixel is put on the floor so every notch shows its depth.
                if (f <= responseRate * 0.5f && f >= minFreq)
                {
                    const int index = LogFreqIndex (f, minFreq, maxFreq, width);
                    // The test against half the rate does not keep f inside the plot: at 48 kHz it
                    // lets through up to 24 kHz, while the plot ends at 20 kHz. The index check
                    // protects the array.
                    if (index >= 0 && index < width)
                        response[(size_t) index] = 0.0f;
                }
            }
        }

        const int lowEnable = editor.GetBandEnableParam (true);
        if (processor->getParamValue (lowEnable) != 0.0f)
            BandLimitLowpassResponse (processor->getParamValue (editor.GetBandFreqParam (true)), responseRate, points,
                                      response.data(), width);

        const int highEnable = editor.GetBandEnableParam (false);
        if (processor->getParamValue (highEnable) != 0.0f)
            BandLimitHighpassResponse (processor->getParamValue (editor.GetBandFreqParam (false)), responseRate, points,
                                       response.data(), width);
    }

    // Runs in the disabled case too, where the untouched ones become a flat 0 dB line.
    PowerToDbArray (response.data(), width);
}

int PellinView::handleFreqParam (int which) const
{
    return editor.GetBandFreqParam (which == lowPassHandle);
}

int PellinView::handleEnableParam (int which) const
{
    return editor.GetBandEnableParam (which == lowPassHandle);
}

void PellinView::UpdateHandles()
{
    for (int i = 0; i < 2; ++i)
    {
        Handle& h = handles[i];
        if (processor == nullptr || processor->getParamValue (handleEnableParam (i)) == 0.0f)
        {
            h.visible = false;
            continue;
        }
        h.visible = true;
        // The position comes straight from the normalised parameter: 0.5 on a 600 pixel plot gives
        // x = 300. mouseDrag uses the inverse, so a change to one mapping must be made in both.
        h.x = juce::roundToInt ((float) plot.getWidth() * processor->getParamNormalized (handleFreqParam (i)));
        h.y = plot.getHeight() / 2;
    }
}

void PellinView::paint (juce::Graphics& g)
{
    if (! buffersMade || plot.isEmpty())
        return;

    if (spectrumVisible)
    {
        // The levels are turned into view coordinates at each paint, for both the fill and the
        // outline that follow.
        for (size_t i = 0; i < spectrumY.size(); ++i)
            spectrumY[i] = SpectrumY (spectrumDb[i]);
        fillSpectrum (g);
        strokeSpectrum (g);
    }

    if (responseDirty)
    {
        ComputeResponse();
        responseDirty = false;
    }

    {
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (plot);
        drawResponse (g);
    }

    UpdateHandles();
    drawHandles (g);
}

void PellinView::fillSpectrum (juce::Graphics& g)
{
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (plot);

    const float x0 = (float) plot.getX();
    const float bottom = (float) plot.getBottom();
    juce::Path path;
    // The outline starts and ends on the plot's bottom edge, so closing it encloses the area under
    // the curve.
    path.startNewSubPath (x0, bottom);
    for (size_t i = 0; i < spectrumY.size(); ++i)
        path.lineTo (x0 + (float) i, spectrumY[i]);
    path.lineTo ((float) plot.getRight(), bottom);
    path.closeSubPath();

    g.setColour (spectrumFill.withMultipliedAlpha (spectrumFillOpacity));
    g.fillPath (path);
}

void PellinView::strokeSpectrum (juce::Graphics& g)
{
    if (spectrumY.size() < 2)
        return;
    juce::Graphics::ScopedSaveState state (g);
    g.reduceClipRegion (plot);

    const float x0 = (float) plot.getX();
    juce::Path path;
    path.startNewSubPath (x0, spectrumY[0]);
    for (size_t i = 1; i + 1 < spectrumY.size(); ++i)
        path.lineTo (x0 + (float) i, spectrumY[i]);

    g.setColour (spectrumOutline);
    g.strokePath (path, juce::PathStrokeType (spectrumOutlineWidth, juce::PathStrokeType::mitered,
                                              juce::PathStrokeType::butt));
}

void PellinView::drawResponse (juce::Graphics& g)
{
    const int width = (int) response.size();
    if (width == 0)
        return;

    const float x0 = (float) plot.getX();
    const float y0 = (float) plot.getY();
    const float height = (float) plot.getHeight();
    // Gives pixels below the plot's top edge; response must already be in dB here, as
    // ComputeResponse leaves it.
    auto h = [&] (int i) { return (1.0f - AxisMapMap (responseAxis, response[(size_t) i])) * height; };

    juce::Path path;
    path.startNewSubPath (x0, y0 + h (0));
    for (int i = 0; i < width; ++i)
        path.lineTo (x0 + (float) i, y0 + h (i));
    // One pixel on past the last value, along the last step's slope.
    const float last = h (width - 1);
    // If the last two heights are 40 and 43, the line ends at 46. A single column has no step to
    // continue and ends level.
    const float slope = width > 1 ? last - h (width - 2) : 0.0f;
    path.lineTo (x0 + (float) width, y0 + last + slope);

    g.setColour (responseColour.withMultipliedAlpha (editor.GetTransparentPlot() ? 0.5f : 1.0f));
    g.strokePath (path, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void PellinView::drawHandles (juce::Graphics& g)
{
    for (int i = 0; i < 2; ++i)
    {
        if (! handles[i].visible)
            continue;
        const ImageStrip& strip = handleStrips[i];
        // Handle coordinates mark the image's centre and are relative to the plot, hence the plot
        // origin and the half frame.
        const int left = plot.getX() + handles[i].x - strip.frameWidth / 2;
        const int top = plot.getY() + handles[i].y - strip.frameHeight / 2;
        ImageStripDrawFrame (strip, g, 0, { left, top, strip.frameWidth, strip.frameHeight });
    }
}

void PellinView::resized()
{
}

int PellinView::hitHandle (float x, float y) const
{
    for (int i = 0; i < 2; ++i)
    {
        const Handle& h = handles[i];
        if (! h.visible)
            continue;
        const float cx = (float) (plot.getX() + h.x);
        const float cy = (float) (plot.getY() + h.y);
        // The box is half-open: a handle centred at 300 catches 295 up to but not including 305.
        // Where two boxes overlap, the high-pass handle wins because it is tested first.
        if (cx - handleHitHalf <= x && x < cx + handleHitHalf && cy - handleHitHalf <= y && y < cy + handleHitHalf)
            return i;
    }
    return -1;
}

void PellinView::mouseDown (const juce::MouseEvent& e)
{
    const int which = hitHandle (e.position.x, e.position.y);
    if (which < 0 || processor == nullptr)
        return;

    // The parameter is added before the gesture begins. mouseUp ends the gesture, and only if
    // dragging was set here, so begin and end stay paired.
    processor->addGestureParam (handleFreqParam (which));
    processor->beginParamGesture();
    dragging = true;
    dragHandle = which;
    dragStart = { (float) handles[which].x, (float) handles[which].y };
    // The start is in plot coordinates and the mouse in view coordinates, so the offset holds the
    // plot's origin as well as the distance from the handle's centre. The handle therefore does
    // not jump when it is grabbed.
    dragOffset = e.position - dragStart;
}

void PellinView::mouseDrag (const juce::MouseEvent& e)
{
    // dragging is set only after mouseDown has found a processor, so no further null check is
    // needed below.
    if (! dragging || plot.getWidth() <= 0)
        return;
    // With the plot at x = 10 and a handle at 300, a press at 312 gives an offset of 12. Dragging
    // to 342 gives 330, which on a 600 pixel plot is 0.55.
    const float v = juce::jlimit (0.0f, 1.0f, (e.position.x - dragOffset.x) / (float) plot.getWidth());
    processor->setParamNormalized (handleFreqParam (dragHandle), v);
}

void PellinView::mouseUp (const juce::MouseEvent&)
{
    if (! dragging)
        return;
    dragging = false;
    dragHandle = -1;
    processor->endParamGesture();
}

void PellinView::timerCallback()
{
    bool gotSpectrum = false;
    if (buffersMade && processor != nullptr && processor->getEffect() != nullptr)
    {
        // A re-created engine may analyse at another size or rate: the rows
        // must match what the engine copies, and the bins their frequencies.
        SpectDataSize size = analyserSize;
        // size starts as a copy of the current one because the call leaves it alone when there is
        // no engine; the comparison then finds no change.
        editor.GetAnalyserSize (&size);
        if (size.fftSize != analyserSize.fftSize || size.rows != analyserSize.rows
            || (bins > 0 && processor->getEngineSampleRate() != binMapSampleRate))
        {
            analyserSize = size;
            makeSpectrumBuffers();
        }
        // Checked apart from the analyser's rate, since the response prefers the host's rate and
        // the two can change independently.
        if (responseSampleRate() != responseRate)
        {
            makeResponseBuffers();
            responseDirty = true;
            repaint();
        }

        // Reading comes after the size check, so the row pointers and their capacity match the
        // analyser size just fetched.
        if (bins > 0 && editor.ReadAnalyserSpect (spectrumRowPointers.data(), bins))
        {
            BinMapApply (&binMap, spectrumDb.data(), spectrumRowPointers[0]);
            spectrumVisible = true;
            lastSpectrumTime = NowSeconds();
            gotSpectrum = true;
        }
    }

    // Ticks without a new spectrum keep the last one on screen until the hold time has passed, so
    // short gaps in delivery do not make it flicker.
    if (spectrumVisible && NowSeconds() - lastSpectrumTime > spectrumHoldSeconds)
    {
        spectrumVisible = false;
        repaint();
    }
    else if (gotSpectrum)
    {
        repaint();
    }
}
