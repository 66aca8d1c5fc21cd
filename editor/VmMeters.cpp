/*
 * Keeps meter readings and draws them as a bar, a peak line and a peak text. Values enter through
 * set and leave through get, and the bar calls get while painting. Expiry, hold and decay have no
 * timer of their own: they advance only inside these calls, measured against NowSeconds. Each
 * holder also gathers a changed flag that TakeChanged reads and clears. The bar turns a value into
 * a pixel range through its map table and then copies that part of its image.
 */
#include "editor/VmMeters.h"

#include "dsp/platform/VmPlatform.h"
#include "editor/VmComponents.h"
#include "editor/VmEditor.h"

#include <cmath>

double NowSeconds()
{
    // Without a usable counter the time stands still at 0, so elapsed times come out as 0.
    const int64_t frequency = VmHighResFrequency();
    if (frequency <= 0)
        return 0.0;
    return (double) VmHighResCounter() / (double) frequency;
}

//==============================================================================
float MapTableLookup (const MapTable* table, float x)
{
    // Without a usable table the value passes through unchanged.
    if (table == nullptr || table->points == nullptr || table->count <= 0)
        return x;
    const MapTablePoint* p = table->points;
    const int count = table->count;
    if (x <= p[0].in)
        return p[0].out;
    // Values beyond either end take that end's output. A table of one point is also settled by
    // these two tests.
    if (x >= p[count - 1].in)
        return p[count - 1].out;

    // Halves the range while keeping p[lo].in <= x < p[hi].in, which needs the points sorted by
    // rising in. The strict upper bound also keeps the divisor below from being zero. Between in
    // 0, out 0 and in 10, out 100, an x of 4 gives 40.
    int lo = 0;
    int hi = count - 1;
    while (lo + 1 < hi)
    {
        const int mid = (lo + hi) / 2;
        if (x >= p[mid].in)
            lo = mid;
        else
            hi = mid;
    }
    return p[lo].out + (p[hi].out - p[lo].out) / (p[hi].in - p[lo].in) * (x - p[lo].in);
}

namespace
{
// The first numbers rise in even sixths while the levels halve up to -3, so -3 to 0 gets as much
// room as -96 to -48.
const MapTablePoint meterMapPoints[] = {
    { 0.0f, -96.0f },
    { 1.0f / 6.0f, -48.0f },
    { 1.0f / 3.0f, -24.0f },
    { 1.0f / 2.0f, -12.0f },
    { 2.0f / 3.0f, -6.0f },
    { 5.0f / 6.0f, -3.0f },
    { 1.0f, 0.0f }
};
}

const MapTable MeterMapTable = { meterMapPoints, 7 };

const MeterBarStyleRecord MeterBarStyle = { "Velmar_ZN_OUTPUTmeter.png", false, false, true, &MeterMapTable };

void AxisMapInit (AxisMap& map, float min, float max, int isLog, int pixels)
{
    map.min = min;
    map.max = max;
    map.isLog = isLog;
    map.pixels = pixels;
    map.inverted = 0;
}

float AxisMapMap (const AxisMap& map, float v)
{
    // The result is not limited to 0..1. The log form needs v, min and max above zero: from 20 to
    // 20000, 200 gives log 10 / log 1000, one third. Both forms need max to differ from min.
    float m = map.isLog ? std::log (v / map.min) / std::log (map.max / map.min)
                        : (v - map.min) / (map.max - map.min);
    if (map.inverted)
        m = 1.0f - m;
    return m;
}

//==============================================================================
VmMeterVal::VmMeterVal (float floorValue)
    : value (floorValue), floor (floorValue)
{
}

float VmMeterVal::get()
{
    return value;
}

void VmMeterVal::set (float x, bool valid)
{
    if (! valid)
        return;
    // Written as a negated equality so that a NaN counts as a change too.
    if (! (x == value))
        changed = true;
    value = x;
}

void VmMeterVal::reset()
{
    value = floor;
    changed = true;
}

// Reading clears the flag, so with two readers the second would miss the change.
bool VmMeterVal::TakeChanged()
{
    const bool was = changed;
    changed = false;
    return was;
}

//==============================================================================
VmValidMeterVal::VmValidMeterVal (float floorValue)
    : VmMeterVal (floorValue)
{
}

void VmValidMeterVal::set (float x, bool isValid)
{
    if (! isValid)
    {
        // An invalid reading does not clear the value at once; the last valid one stays until its
        // time runs out, which bridges short gaps.
        ExpireValue();
        return;
    }
    if (! (x == value))
        changed = true;
    value = x;
    valid = true;
    lastValidTime = NowSeconds();
}

float VmValidMeterVal::get()
{
    ExpireValue();
    return value;
}

void VmValidMeterVal::ExpireValue()
{
    // Testing valid first makes the fall to the floor happen once, so changed is not raised again
    // on every later call.
    if (valid && NowSeconds() - lastValidTime > expireMs / 1000.0)
    {
        value = floor;
        changed = true;
        valid = false;
        lastValidTime = 0.0;
    }
}

void VmValidMeterVal::reset()
{
    value = floor;
    changed = true;
    valid = false;
    lastValidTime = 0.0;
}

//==============================================================================
VmPeakIndMeterVal::VmPeakIndMeterVal (float floorValue, float decayRateDbPerSecond)
    : VmMeterVal (floorValue), decayRate (decayRateDbPerSecond)
{
}

void VmPeakIndMeterVal::set (float x, bool valid)
{
    // An equal value re-arms the hold, so a steady level keeps its peak.
    if (valid && (inverted ? x <= value : x >= value))
    {
        if (! (x == value))
            changed = true;
        value = x;
        state = holding;
        stateTime = NowSeconds();
    }
    UpdatePeak();
}

float VmPeakIndMeterVal::get()
{
    UpdatePeak();
    return value;
}

// Takes at most one state step per call: holding turns into decaying, or into idle at the floor
// when decays is off. After a long pause between calls the peak therefore still starts its decay
// from the held value.
void VmPeakIndMeterVal::UpdatePeak()
{
    const double now = NowSeconds();
    if (state == holding)
    {
        if ((now - stateTime) * 1000.0 > holdMs)
        {
            if (decays)
            {
                decayStart = value;
                // Decay time counts from this call and not from the moment the hold ran out, so
                // the first step does not jump.
                stateTime = now;
                state = decaying;
            }
            else
            {
                value = floor;
                changed = true;
                state = idle;
                stateTime = 0.0;
            }
        }
    }
    else if (state == decaying)
    {
        // Computed from the start of the decay, so the speed does not depend on how often this
        // runs. From -6 at a rate of 20, half a second gives -16.
        const float e = decayStart - (float) (now - stateTime) * decayRate;
        if (floor > e)
        {
            value = floor;
            changed = true;
            state = idle;
            stateTime = 0.0;
        }
        else
        {
            if (! (e == value))
                changed = true;
            value = e;
        }
    }
}

void VmPeakIndMeterVal::reset()
{
    value = floor;
    changed = true;
    state = idle;
    stateTime = 0.0;
}

//==============================================================================
VmMeterBar::VmMeterBar (VmValidMeterVal* levelValue, VmPeakIndMeterVal* peakValue)
    : level (levelValue),
      peak (peakValue),
      horizontal (MeterBarStyle.horizontal),
      fillFromEnd (MeterBarStyle.fillFromEnd),
      showPeakLine (MeterBarStyle.showPeakLine),
      map (MeterBarStyle.map)
{
    image = juce::ImageFileFormat::loadFrom (VmGuiFile (MeterBarStyle.imageFile));
}

// Segments count pixels from the left of a horizontal bar or from the bottom of a vertical one;
// drawSegment turns them into coordinates.
juce::Range<int> VmMeterBar::levelSegment (float levelDb) const
{
    const int size = horizontal ? getWidth() : getHeight();
    // Halves round up, so -12 dB on an odd bar lights the larger half.
    const int n = (int) std::lround (MapTableLookup (map, levelDb) * (float) size);
    return fillFromEnd ? juce::Range<int> (n, size) : juce::Range<int> (0, n);
}

juce::Range<int> VmMeterBar::peakSegment (float peakDb) const
{
    if (! showPeakLine)
        return {};
    const int size = horizontal ? getWidth() : getHeight();
    // Truncated, unlike the level. A result of 0 gives the range -1 to 0 when filling from the
    // start, which drawSegment clips away, so no line shows at the bottom of the scale.
    const int h = (int) (MapTableLookup (map, peakDb) * (float) size);
    return fillFromEnd ? juce::Range<int> (h, h + 1) : juce::Range<int> (h - 1, h);
}

void VmMeterBar::drawSegment (juce::Graphics& g, juce::Range<int> segment) const
{
    if (! image.isValid())
        return;
    // The image is drawn 1:1: only bar pixels that the image covers exist.
    const int size = horizontal ? getWidth() : getHeight();
    const int extent = juce::jmin (size, horizontal ? image.getWidth() : image.getHeight());
    segment = segment.getIntersectionWith ({ 0, juce::jmax (0, extent) });
    if (segment.isEmpty())
        return;
    const int a = segment.getStart();
    const int b = segment.getEnd();
    // Source and destination have equal length along the bar, while across it the image is
    // stretched to the component. A vertical bar flips the range: in a height of 100, segment 0 to
    // 30 covers y 70 to 100, and the source is likewise taken from the image's bottom.
    if (horizontal)
        g.drawImage (image, a, 0, b - a, getHeight(), a, 0, b - a, image.getHeight());
    else
        g.drawImage (image, 0, getHeight() - b, getWidth(), b - a, 0, image.getHeight() - b, image.getWidth(), b - a);
}

void VmMeterBar::paint (juce::Graphics& g)
{
    // Calling get here also lets an old level expire or a peak decay before it is drawn.
    if (level != nullptr)
        drawSegment (g, levelSegment (level->get()));
    if (showPeakLine && peak != nullptr)
        drawSegment (g, peakSegment (peak->get()));
}

//==============================================================================
VmPeakText::VmPeakText (BitmapFont* normal, BitmapFont* over)
    : VmStaticText (normal), normalFont (normal), overFont (over)
{
    setCentredHorizontally();
    setCentredVertically();
    reset();
}

void VmPeakText::reset()
{
    // Starts at the end of the scale that a new reading has to pass, so the text follows the first
    // one beyond it.
    peak = inverted ? 0.0f : -96.0f;
    text = blankAtReset ? juce::String() : (inverted ? juce::String ("0") : juce::String ("-96"));
    font = normalFont;
    repaint();
}

void VmPeakText::UpdatePeakText (float x)
{
    // Only a new extreme goes further; a NaN fails both comparisons and is ignored.
    if (! (inverted ? x < peak : x > peak))
        return;
    peak = x;
    // Once a value above zero has been seen, the second font stays until reset, even if the font
    // is all that changes.
    if (x > 0.0f && font != overFont)
    {
        font = overFont;
        repaint();
    }

    const float a = std::abs (x);
    char buffer[32];
    // Tiny values show a plain 0 instead of 0.0 or -0.0. From 9.95 on the decimal is dropped,
    // since one decimal would round to 10.0: 9.9 keeps its decimal and -12.4 shows as -12.
    if (a < 0.05f)
        VmFormatC (buffer, sizeof (buffer), "0");
    else
        VmFormatC (buffer, sizeof (buffer), a < 9.95f ? "%.1f" : "%.0f", (double) x);
    if (blankAtOrBelowZero && peak <= 0.0f)
        buffer[0] = 0;
    setText (juce::String (buffer));
}

void VmPeakText::mouseDown (const juce::MouseEvent&)
{
    reset();
}

//==============================================================================
VmPeakResetCtl::VmPeakResetCtl (VmEditor* ownerEditor, int peakIndex)
    : owner (ownerEditor), index (peakIndex)
{
}

void VmPeakResetCtl::paint (juce::Graphics& g)
{
    if (highlight)
    {
        g.setColour (juce::Colour (0xff008000).withMultipliedAlpha (0.6f));
        g.fillAll();
    }
}

void VmPeakResetCtl::mouseDown (const juce::MouseEvent&)
{
    // Clears nothing itself; the editor decides what index stands for and does the reset.
    if (owner != nullptr)
        owner->resetPeak (index);
}
