// The output meters: meter values with a floor (one that expires without
// valid readings, one that holds and decays a peak, both against their own
// clock), the bar that reveals part of the meter image through a dB map with
// a one-pixel peak line, the peak-hold text and the invisible area whose
// click resets the peak texts; also the small maps shared with the display.
// Message thread only.
#pragma once

#include "editor/VmStaticText.h"

#include <juce_gui_basics/juce_gui_basics.h>

class VmEditor;

// Seconds from the high-resolution counter; 0 when it has no frequency.
double NowSeconds();

struct MapTablePoint
{
    float out;
    float in;
};

// Piecewise-linear map through points sorted by ascending in; a null table
// maps every x to itself.
struct MapTable
{
    const MapTablePoint* points;
    int count;
};

float MapTableLookup (const MapTable* table, float x);

// Bar proportion for dB: -96 .. 0 dB in six steps.
extern const MapTable MeterMapTable;

// A value axis of pixels extent.
struct AxisMap
{
    float min = 0.0f;
    float max = 1.0f;
    int isLog = 0;
    int pixels = 100;
    int inverted = 0;
};

void AxisMapInit (AxisMap& map, float min, float max, int isLog, int pixels);
// v to 0..1 along the axis (not limited).
float AxisMapMap (const AxisMap& map, float v);

class VmMeterVal
{
public:
    explicit VmMeterVal (float floorValue);
    virtual ~VmMeterVal() = default;

    virtual float get();
    // Ignored unless valid.
    virtual void set (float x, bool valid);
    virtual void reset();

    // Returns the changed flag and clears it.
    bool TakeChanged();
    float getFloor() const { return floor; }

    float value;
    float floor;
    bool inverted = false;
    bool changed = false;
};

// Falls back to the floor expireMs after the last valid value.
class VmValidMeterVal : public VmMeterVal
{
public:
    explicit VmValidMeterVal (float floorValue);

    float get() override;
    void set (float x, bool valid) override;
    void reset() override;
    void ExpireValue();

    bool valid = false;
    double lastValidTime = 0.0;
    int expireMs = 200;
};

// Holds a new peak for holdMs, then falls by decayRate dB per second.
class VmPeakIndMeterVal : public VmMeterVal
{
public:
    enum State
    {
        idle = 0,
        holding = 1,
        decaying = 2
    };

    VmPeakIndMeterVal (float floorValue, float decayRateDbPerSecond);

    float get() override;
    void set (float x, bool valid) override;
    void reset() override;
    void UpdatePeak();

    int holdMs = 500;
    bool decays = true;
    float decayRate;
    int state = idle;
    double stateTime = 0.0;
    float decayStart = 0.0f;
};

// The static settings every meter bar copies.
struct MeterBarStyleRecord
{
    const char* imageFile;
    bool horizontal;
    bool fillFromEnd;
    bool showPeakLine;
    const MapTable* map;
};

extern const MeterBarStyleRecord MeterBarStyle;

// A level as the revealed part of the meter image, 1:1 along the bar, with
// a one-pixel peak line just above a bar of the peak's height.
class VmMeterBar : public juce::Component
{
public:
    // level and peak (which may be null) are not owned.
    VmMeterBar (VmValidMeterVal* level, VmPeakIndMeterVal* peak);

    void paint (juce::Graphics& g) override;

    // Bar pixels [start, end) lit for a level, counted along the bar from
    // its start (the bottom of a vertical bar).
    juce::Range<int> levelSegment (float levelDb) const;
    // The peak line's pixels; empty without a peak line.
    juce::Range<int> peakSegment (float peakDb) const;
    const juce::Image& getImage() const { return image; }
    void setImage (const juce::Image& newImage) { image = newImage; }

private:
    void drawSegment (juce::Graphics& g, juce::Range<int> segment) const;

    juce::Image image;
    VmValidMeterVal* level;
    VmPeakIndMeterVal* peak;
    bool horizontal;
    bool fillFromEnd;
    bool showPeakLine;
    const MapTable* map;
};

// The highest level since its last reset; over 0 dB it changes to overFont
// until the next reset. A click resets it.
class VmPeakText : public VmStaticText
{
public:
    VmPeakText (BitmapFont* normalFont, BitmapFont* overFont);

    virtual void reset();
    void UpdatePeakText (float x);
    float getPeak() const { return peak; }

    void mouseDown (const juce::MouseEvent& e) override;

    bool blankAtReset = false;
    bool blankAtOrBelowZero = false;
    bool inverted = false;

private:
    BitmapFont* normalFont;
    BitmapFont* overFont;
    float peak = -96.0f;
};

// An invisible area whose click asks the editor to reset peak index.
class VmPeakResetCtl : public juce::Component
{
public:
    VmPeakResetCtl (VmEditor* owner, int index);

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

    bool highlight = false;

private:
    VmEditor* owner;
    int index;
};
