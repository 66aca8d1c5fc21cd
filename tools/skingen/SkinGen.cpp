// tarvex_skingen: draws the editor's skin, every PNG file the editor reads
// from the machine-wide gui folder, and writes them into the folder named on
// the command line. The artwork is plain and our own: a dark panel with light
// labels, blue value texts, film-strip knobs and LED toggles. Frame sizes
// and counts follow the editor's layout tables; the glyph images follow the
// shared glyph width table.
//
//     tarvex_skingen <output folder>

#include "editor/BitmapFontWidths.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdio>
#include <functional>

namespace
{
//==============================================================================
// Palette.
const juce::Colour panelTop (0xff23292f);
const juce::Colour panelBottom (0xff1a1e23);
const juce::Colour barFill (0xff14171b);
const juce::Colour sectionFill (0xff262c33);
const juce::Colour sectionEdge (0xff363e48);
const juce::Colour insetFill (0xff0d1014);
const juce::Colour insetEdge (0xff3a424c);
const juce::Colour labelColour (0xffd8dee6);
const juce::Colour dimLabel (0xff8a96a3);
const juce::Colour accent (0xff5fb4ff);
const juce::Colour accentLight (0xff9fd2ff);
const juce::Colour ledOff (0xff39424c);
const juce::Colour overRed (0xffff5a4a);
const juce::Colour buttonFill (0xff2c333b);
const juce::Colour buttonPressed (0xff38414b);

// The value-text fonts' glyph image height in pixels.
constexpr int glyphHeight = 12;
// Frame 0 is the minimum and frame 130 the maximum, so there are 130 steps of about 2.08 degrees.
// The strip's height and the pointer angle both come from this count.
constexpr int dialFrames = 131;

// The display's plot inside the panel and its axes.
constexpr int plotX = 42;
constexpr int plotY = 68;
// The plot is the 393 x 177 grid image less a one-pixel border on each side, so these two sizes
// must change together with that image.
constexpr int plotWidth = 391;
constexpr int plotHeight = 175;
constexpr float responseRangeDb = 24.0f;
// Runs parallel to the label array below: paintHorizontalLabels walks both with one index and
// picks the decades by position (2, 5 and 8). Inserting a frequency means adding its label and
// moving those positions.
const float gridFrequencies[] = { 20.0f, 50.0f, 100.0f, 200.0f, 500.0f, 1000.0f, 2000.0f, 5000.0f, 10000.0f, 20000.0f };
const char* const gridFrequencyLabels[] = { "20", "50", "100", "200", "500", "1k", "2k", "5k", "10k", "20k" };

// Logarithmic axis over three decades, measured from the plot's left edge: 20 Hz gives 0, 200 Hz
// gives 391 / 3 = 130.3 and 20 kHz gives 391. Callers add the offset of the plot within their own
// image. The frequency must be above zero for the logarithm.
float frequencyToPlotX (float hz)
{
    return (float) plotWidth * std::log (hz / 20.0f) / std::log (1000.0f);
}

// Linear axis measured down from the plot's top edge: +24 dB gives 0, 0 dB gives 87.5 and -24 dB
// gives 175. Levels outside the range fall outside the plot, as nothing is clamped here.
float responseDbToPlotY (float db)
{
    return (float) plotHeight * (1.0f - (db + responseRangeDb) / (2.0f * responseRangeDb));
}

juce::Font sansFont (float height, bool bold = false)
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), height,
                       bold ? juce::Font::bold : juce::Font::plain);
}

void drawLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area,
                juce::Justification justification, float height = 10.0f, bool bold = false,
                juce::Colour colour = labelColour)
{
    g.setColour (colour);
    g.setFont (sansFont (height, bold));
    // Text stays on one line; when too wide it is squeezed to no less than 70 percent of its
    // width, then shortened with an ellipsis.
    g.drawFittedText (text, area, justification, 1, 0.7f);
}

void drawSection (juce::Graphics& g, juce::Rectangle<float> area)
{
    g.setColour (sectionFill);
    g.fillRoundedRectangle (area, 5.0f);
    g.setColour (sectionEdge);
    // Moving the outline in by half a pixel centres the one-pixel stroke on the outermost pixels,
    // so it stays sharp and inside the area.
    g.drawRoundedRectangle (area.reduced (0.5f), 5.0f, 1.0f);
}

void drawInset (juce::Graphics& g, juce::Rectangle<float> area, float corner = 2.0f)
{
    g.setColour (insetFill);
    g.fillRoundedRectangle (area, corner);
    g.setColour (insetEdge);
    g.drawRoundedRectangle (area.reduced (0.5f), corner, 1.0f);
}

//==============================================================================
// The panel, 798 x 268. The widgets lie over it; the labels and boxes here
// sit beside and behind them.
struct PanelLabel
{
    const char* text;
    int x, y, width, height;
    // Also picks the style in paintPanel: true gives a bold 10.5 heading starting at the left
    // edge, false a plain 9.5 caption centred in its box.
    bool leftAligned;
};

// Knob names under their value texts, the toggles' names to the right of
// their LEDs, the choice's name above it.
const PanelLabel panelLabels[] = {
    { "Hum freq", 541, 124, 60, 12, false },
    { "Hum width", 730, 124, 60, 12, false },
    { "Hum #harm", 618, 62, 96, 12, false },
    { "Hum", 566, 39, 34, 32, true },
    { "Buzz", 566, 159, 34, 32, true },
    { "BW Hi", 686, 159, 34, 32, true },
    { "BW Lo", 755, 159, 34, 32, true },
    { "Buzz freq", 542, 244, 60, 12, false },
    { "Buzz width", 594, 244, 60, 12, false },
    { "BW Hi Freq", 660, 244, 64, 12, false },
    { "BW Lo Freq", 728, 244, 64, 12, false },
    { "Gain", 462, 178, 48, 12, false },
};

// Paints from back to front, so boxes must come after the background and labels after the boxes
// they sit on. Only the gradient, the menu band and its edge line follow width and height; the
// other coordinates are fixed for 798 x 268.
void paintPanel (juce::Graphics& g, int width, int height)
{
    g.setGradientFill (juce::ColourGradient (panelTop, 0.0f, 0.0f, panelBottom, 0.0f, (float) height, false));
    g.fillAll();

    // Menu bar band with the preset name box and the product name.
    g.setColour (barFill);
    g.fillRect (0, 0, width, 30);
    g.setColour (sectionEdge);
    g.fillRect (0, 30, width, 1);
    drawInset (g, { 189.0f, 4.0f, 220.0f, 22.0f }, 3.0f);
    drawLabel (g, "TARVEX 6", { 600, 3, 186, 16 }, juce::Justification::centredRight, 15.0f, true);
    drawLabel (g, "hum and buzz remover", { 600, 18, 186, 11 }, juce::Justification::centredRight, 9.0f,
               false, dimLabel);

    // Display: the grid image and its axis labels fill the inset.
    drawSection (g, { 8.0f, 36.0f, 434.0f, 226.0f });
    // Two pixels wider and taller than the grid image. With that image at (41, 67) a one-pixel rim
    // shows around it, and its inner plot starts at plotX, plotY.
    drawInset (g, { 40.0f, 66.0f, 395.0f, 179.0f });
    drawLabel (g, "dB", { 16, 40, 24, 12 }, juce::Justification::centred, 9.0f, false, dimLabel);
    drawLabel (g, "Hz", { 404, 40, 30, 12 }, juce::Justification::centredRight, 9.0f, false, dimLabel);

    // Output: peak boxes, meter wells with their dB scale, the gain knob.
    drawSection (g, { 444.0f, 36.0f, 84.0f, 226.0f });
    drawInset (g, { 450.0f, 47.0f, 22.0f, 17.0f });
    drawInset (g, { 497.0f, 47.0f, 22.0f, 17.0f });
    // The wells are the 11 x 109 meter image plus a one-pixel rim, so a change to the meter's size
    // must be made here too.
    drawInset (g, { 456.0f, 66.0f, 13.0f, 111.0f }, 1.0f);
    drawInset (g, { 503.0f, 66.0f, 13.0f, 111.0f }, 1.0f);
    // Proportions are heights up the meter in sixths, not linear in dB: the marks are evenly
    // spaced while the steps between them grow. The 2/3 and 5/6 marks are also the colour bounds
    // in paintMeter.
    const struct { const char* text; float proportion; } meterMarks[] = {
        { "0", 1.0f }, { "3", 5.0f / 6.0f }, { "6", 2.0f / 3.0f }, { "12", 0.5f },
        { "24", 1.0f / 3.0f }, { "48", 1.0f / 6.0f }
    };
    for (const auto& mark : meterMarks)
    {
        // The meter's 109 rows start at y 67, one below the top of the well. The "0" mark lands on
        // 67, and the "12" mark on 67 + lround (54.5) = 122.
        const int y = 67 + (int) std::lround (109.0f * (1.0f - mark.proportion));
        drawLabel (g, mark.text, { 472, y - 5, 28, 10 }, juce::Justification::centred, 8.5f, false, dimLabel);
        g.setColour (sectionEdge);
        g.fillRect (470, y, 2, 1);
        g.fillRect (500, y, 2, 1);
    }
    drawLabel (g, "L", { 456, 178, 13, 12 }, juce::Justification::centred, 9.0f, false, dimLabel);
    drawLabel (g, "R", { 503, 178, 13, 12 }, juce::Justification::centred, 9.0f, false, dimLabel);
    drawLabel (g, "Output", { 446, 250, 80, 11 }, juce::Justification::centred, 9.0f, false, dimLabel);

    // Hum, then buzz and band limits.
    drawSection (g, { 532.0f, 36.0f, 258.0f, 116.0f });
    drawSection (g, { 532.0f, 155.0f, 258.0f, 107.0f });
    drawInset (g, { 622.0f, 76.0f, 56.0f, 26.0f }, 3.0f);
    for (const auto& label : panelLabels)
        drawLabel (g, label.text, { label.x, label.y, label.width, label.height },
                   label.leftAligned ? juce::Justification::centredLeft : juce::Justification::centred,
                   label.leftAligned ? 10.5f : 9.5f, label.leftAligned);
}

//==============================================================================
// Film strips: one column of frames of frameWidth x frameHeight.
using FramePainter = std::function<void (juce::Graphics&, int frame, juce::Rectangle<float> area)>;

// Painters get their area in strip coordinates, not relative to the frame: frame 2 of the dial has
// its top at y 72. A painter must therefore place things from area, or its drawing is clipped away
// in later frames. The image starts out transparent, so unpainted parts stay see-through.
juce::Image paintColumnStrip (int frameWidth, int frameHeight, int frames, const FramePainter& paintFrame)
{
    juce::Image image (juce::Image::ARGB, frameWidth, frameHeight * frames, true);
    juce::Graphics g (image);
    for (int i = 0; i < frames; ++i)
    {
        // Restores the full clip after each frame. Without it the clip regions would intersect,
        // and nothing after frame 0 would be drawn.
        juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (0, i * frameHeight, frameWidth, frameHeight);
        paintFrame (g, i, juce::Rectangle<float> (0.0f, (float) (i * frameHeight), (float) frameWidth, (float) frameHeight));
    }
    return image;
}

// Knob of 44 x 36: a body with a pointer, over a track lit up to the value;
// 131 positions over 270 degrees.
void paintDialFrame (juce::Graphics& g, int frame, juce::Rectangle<float> area)
{
    const auto centre = area.getCentre();
    // JUCE measures arc angles clockwise from twelve o'clock, so the track runs from lower left
    // (-135 degrees) over the top to lower right (+135 degrees).
    const float start = -0.75f * juce::MathConstants<float>::pi;
    const float end = 0.75f * juce::MathConstants<float>::pi;
    // Dividing by one less than the frame count makes the last frame land exactly on end. Frame 65
    // of 0 to 130 gives angle 0, the pointer straight up.
    const float angle = start + (end - start) * (float) frame / (float) (dialFrames - 1);
    // With half of the 3-pixel stroke the track reaches 17 pixels from the centre, within the 18
    // that a 36-pixel frame leaves. A larger radius would soon be cut by the frame's clip.
    const float trackRadius = 15.5f;

    juce::Path track;
    track.addCentredArc (centre.x, centre.y, trackRadius, trackRadius, 0.0f, start, end, true);
    g.setColour (insetFill);
    g.strokePath (track, juce::PathStrokeType (3.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    // At frame 0 the lit arc has no length, so only the dark track is drawn.
    if (frame > 0)
    {
        juce::Path lit;
        lit.addCentredArc (centre.x, centre.y, trackRadius, trackRadius, 0.0f, start, angle, true);
        g.setColour (accent);
        g.strokePath (lit, juce::PathStrokeType (2.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    const float bodyRadius = 12.0f;
    g.setGradientFill (juce::ColourGradient (juce::Colour (0xff4a535e), centre.x, centre.y - bodyRadius,
                                             juce::Colour (0xff262b31), centre.x, centre.y + bodyRadius, false));
    g.fillEllipse (centre.x - bodyRadius, centre.y - bodyRadius, 2.0f * bodyRadius, 2.0f * bodyRadius);
    g.setColour (juce::Colour (0xff111418));
    g.drawEllipse (centre.x - bodyRadius, centre.y - bodyRadius, 2.0f * bodyRadius, 2.0f * bodyRadius, 1.0f);

    // Unit vector for the same clockwise angle; the cosine is negated because y grows downwards.
    // Angle 0 gives (0, -1), up, and +135 degrees gives about (0.71, 0.71), lower right.
    const juce::Point<float> direction (std::sin (angle), -std::cos (angle));
    g.setColour (juce::Colour (0xffeef3f8));
    g.drawLine (juce::Line<float> (centre + direction * 4.0f, centre + direction * 10.5f), 2.2f);
}

// LED toggle of 58 x 32: the LED on the left, the rest clear so the panel's
// label shows. Frames: off, off pressed, on, on pressed.
void paintEnableFrame (juce::Graphics& g, int frame, juce::Rectangle<float> area)
{
    // Frames 2 and 3 are the on pair, and the odd frame of each pair is the pressed one.
    // paintMonitorFrame uses the same order.
    const bool on = frame >= 2;
    const bool pressed = frame == 1 || frame == 3;
    // The LED covers x 5 to 19 of the frame. The glow below adds 3.5 pixels around it and so still
    // starts inside the frame, at x 1.5.
    const juce::Rectangle<float> led (area.getX() + 5.0f, area.getCentreY() - 7.0f, 14.0f, 14.0f);

    g.setColour (juce::Colour (0xff111418));
    g.fillEllipse (led.expanded (1.5f));
    if (on)
    {
        // The glow goes under the LED, so it shows only as a faint halo around the rim.
        g.setColour (accent.withAlpha (0.25f));
        g.fillEllipse (led.expanded (3.5f));
        g.setGradientFill (juce::ColourGradient (accentLight, led.getCentreX(), led.getY(), accent.darker (0.3f),
                                                 led.getCentreX(), led.getBottom(), false));
    }
    else
    {
        g.setGradientFill (juce::ColourGradient (ledOff.brighter (0.3f), led.getCentreX(), led.getY(),
                                                 ledOff.darker (0.4f), led.getCentreX(), led.getBottom(), false));
    }
    // Uses the gradient set by whichever branch ran above. Pressing shrinks the LED by one pixel
    // on each side and leaves its colours alone.
    g.fillEllipse (pressed ? led.reduced (1.0f) : led);
}

// Pill button of 58 x 32 carrying its own text: off, off pressed, on, on
// pressed.
void paintMonitorFrame (juce::Graphics& g, int frame, juce::Rectangle<float> area)
{
    const bool on = frame >= 2;
    const bool pressed = frame == 1 || frame == 3;
    const auto pill = area.reduced (3.0f, 6.0f);
    g.setColour (on ? juce::Colour (0xffe0a030) : (pressed ? buttonPressed : buttonFill));
    // Replaces the colour just chosen: an on button darkens when pressed, while an off button
    // lightens.
    if (on && pressed)
        g.setColour (juce::Colour (0xffc08820));
    g.fillRoundedRectangle (pill, 9.0f);
    g.setColour (on ? juce::Colour (0xff6b4a10) : sectionEdge.brighter (0.2f));
    g.drawRoundedRectangle (pill.reduced (0.5f), 9.0f, 1.0f);
    drawLabel (g, "MONITOR", pill.toNearestInt(), juce::Justification::centred, 9.5f, true,
               on ? juce::Colour (0xff1a1204) : labelColour);
}

// The step button of 32 x 32: a key with up and down marks; off, pressed.
void paintSelectFrame (juce::Graphics& g, int frame, juce::Rectangle<float> area)
{
    const auto key = area.reduced (5.0f);
    g.setColour (frame == 1 ? buttonPressed.brighter (0.2f) : buttonFill);
    g.fillRoundedRectangle (key, 4.0f);
    g.setColour (sectionEdge.brighter (0.3f));
    g.drawRoundedRectangle (key.reduced (0.5f), 4.0f, 1.0f);

    const auto c = key.getCentre();
    juce::Path marks;
    // The first triangle has its tip 8 pixels above the centre and points up; the second mirrors
    // it. Their bases lie 4 pixels apart, and the tips stay 3 pixels inside the 22-pixel key.
    marks.addTriangle (c.x - 5.0f, c.y - 2.0f, c.x + 5.0f, c.y - 2.0f, c.x, c.y - 8.0f);
    marks.addTriangle (c.x - 5.0f, c.y + 2.0f, c.x + 5.0f, c.y + 2.0f, c.x, c.y + 8.0f);
    g.setColour (frame == 1 ? accentLight : labelColour);
    g.fillPath (marks);
}

// Menu-bar buttons of their table's size. Four-frame strips: off, off
// pressed, on, on pressed; two-frame strips: off, on (also shown pressed).
enum class MenuIcon
{
    text,
    left,
    right
};

// The returned painter outlives this call, so it captures by value. For text that copies only the
// pointer, so the characters must live as long as the painter, as the string literals in skinFiles
// do. The text is not used for the arrow icons.
FramePainter menuButtonPainter (const char* text, MenuIcon icon, int frames, juce::Colour onColour)
{
    return [=] (juce::Graphics& g, int frame, juce::Rectangle<float> area)
    {
        // The same frame number means different things by strip length: frame 1 is off pressed in
        // a four-frame strip, but on in a two-frame one.
        const bool on = frames == 4 ? frame >= 2 : frame == 1;
        const bool pressed = frames == 4 && (frame == 1 || frame == 3);
        const auto face = area.reduced (1.5f, 4.0f);
        juce::Colour fill = on ? onColour : buttonFill;
        if (pressed)
            fill = fill.brighter (0.25f);
        g.setColour (fill);
        g.fillRoundedRectangle (face, 3.0f);
        g.setColour (on ? onColour.brighter (0.4f) : sectionEdge.brighter (0.2f));
        g.drawRoundedRectangle (face.reduced (0.5f), 3.0f, 1.0f);

        const juce::Colour ink = on ? juce::Colours::white : labelColour;
        if (icon == MenuIcon::text)
        {
            drawLabel (g, text, face.toNearestInt(), juce::Justification::centred, 9.0f, true, ink);
            return;
        }
        const auto c = face.getCentre();
        // The sign of dx turns the arrow: the tip lies at c.x + dx and the base at c.x - dx, so
        // -3.5 points left and 3.5 points right.
        const float dx = icon == MenuIcon::left ? -3.5f : 3.5f;
        juce::Path arrow;
        arrow.addTriangle (c.x + dx, c.y, c.x - dx, c.y - 5.0f, c.x - dx, c.y + 5.0f);
        g.setColour (ink);
        g.fillPath (arrow);
    };
}

// Display handles: a ring of 11 x 11 around the cutoff; drawn, then
// highlighted.
FramePainter handlePainter (juce::Colour colour)
{
    return [=] (juce::Graphics& g, int frame, juce::Rectangle<float> area)
    {
        // Leaves a ring 8 pixels across. With half of its 2-pixel stroke it reaches 5 pixels from
        // the centre, inside the 5.5 of the frame.
        const auto ring = area.reduced (1.5f);
        g.setColour (juce::Colour (0xff0d1014).withAlpha (0.8f));
        g.fillEllipse (ring);
        // This colour serves both the ring and the centre dot; the dark disc beneath keeps them
        // readable over the display.
        g.setColour (frame == 1 ? colour.brighter (0.5f) : colour);
        g.drawEllipse (ring, 2.0f);
        g.fillEllipse (area.withSizeKeepingCentre (3.0f, 3.0f));
    };
}

//==============================================================================
// The display grid, 393 x 177: plot background with frequency and level
// lines on the plot rectangle (1, 1, 391, 175).
void paintGrid (juce::Graphics& g, int width, int height)
{
    g.fillAll (juce::Colour (0xff0f1317));
    for (int i = 0; i < (int) std::size (gridFrequencies); ++i)
    {
        const float hz = gridFrequencies[i];
        // Exact comparison works here because hz is copied unchanged from the table's literals.
        const bool decade = hz == 100.0f || hz == 1000.0f || hz == 10000.0f;
        const int x = 1 + (int) std::lround (frequencyToPlotX (hz));
        g.setColour (decade ? juce::Colour (0xff34404b) : juce::Colour (0xff222a32));
        // 20 kHz comes out at x 392, the border column, so it is held to 391, the plot's last
        // column. Otherwise the border drawn at the end would cover it.
        g.fillRect (juce::jmin (x, width - 2), 1, 1, height - 2);
    }
    // Steps of 6 are exact in float, so the loop reaches +24 and the test for 0 dB below holds,
    // giving nine lines.
    for (float db = -responseRangeDb; db <= responseRangeDb; db += 6.0f)
    {
        const int y = 1 + (int) std::lround (responseDbToPlotY (db));
        g.setColour (db == 0.0f ? juce::Colour (0xff3f4b57) : juce::Colour (0xff222a32));
        // -24 dB comes out at y 176, on the border, and is held to 175, the plot's last row.
        g.fillRect (1, juce::jmin (y, height - 2), width - 2, 1);
    }
    // Drawn last so that the frame lies over the fill and the ends of the lines.
    g.setColour (insetEdge);
    g.drawRect (0, 0, width, height, 1);
}

// Frequency labels, 399 x 13 a frame, 4 frames; the plot starts 6 pixels in.
void paintHorizontalLabels (juce::Graphics& g, int frame, juce::Rectangle<float> area)
{
    for (int i = 0; i < (int) std::size (gridFrequencies); ++i)
    {
        const int x = 6 + (int) std::lround (frequencyToPlotX (gridFrequencies[i]));
        // The box is centred on its grid line, then shifted where it would leave the image. For 20
        // kHz, x is 397 and the box would span 383 to 411, so it moves to 371 to 399 and the text
        // sits slightly left of its line.
        auto box = juce::Rectangle<int> (x - 14, (int) area.getY(), 28, 13);
        box = box.constrainedWithin (area.toNearestInt());
        // The positions of 100 Hz, 1 kHz and 10 kHz in the table. These are bright in each frame;
        // the last frame brightens the other labels too.
        const bool decade = i == 2 || i == 5 || i == 8;
        drawLabel (g, gridFrequencyLabels[i], box, juce::Justification::centred, 9.0f, false,
                   decade || frame == 3 ? labelColour : dimLabel);
    }
}

// Level labels, 22 x 184 a frame, 14 frames of the response scale; the plot
// starts 4 pixels down.
void paintVerticalLabels (juce::Graphics& g, int, juce::Rectangle<float> area)
{
    // The frame number is ignored, so the 14 frames are alike. Labels come every 12 dB, on every
    // second line of the grid.
    for (float db = -responseRangeDb; db <= responseRangeDb; db += 12.0f)
    {
        // The frame's top must be added, since area is in strip coordinates. In frame 0, +24 dB
        // gives y 4 and its box would start at -1, so it is moved down to 0; -24 dB gives 179 and
        // its box ends exactly at the bottom, 184.
        const int y = (int) area.getY() + 4 + (int) std::lround (responseDbToPlotY (db));
        auto box = juce::Rectangle<int> (0, y - 5, 20, 10).constrainedWithin (area.toNearestInt());
        // Only positive levels need a sign added; negative numbers bring their own and zero has
        // none.
        const juce::String text = db > 0.0f ? "+" + juce::String ((int) db) : juce::String ((int) db);
        drawLabel (g, text, box, juce::Justification::centredRight, 8.5f, false, labelColour);
    }
}

// The meter, 11 x 109: lit LED rows, green to -6 dB, then yellow, red above
// -3 dB, with a dark gap every third row.
void paintMeter (juce::Graphics& g, int width, int height)
{
    for (int row = 0; row < height; ++row)
    {
        const int fromBottom = height - 1 - row;
        // Runs from 0 at the bottom row to 1 at the top. With 109 rows, row 72 from the bottom is
        // exactly 2/3 and still green, 73 to 90 are yellow, and 91 to 108 are red.
        const float proportion = (float) fromBottom / (float) (height - 1);
        juce::Colour colour = proportion > 5.0f / 6.0f   ? juce::Colour (0xffff4b3e)
                              : proportion > 2.0f / 3.0f ? juce::Colour (0xffffd24a)
                                                         : juce::Colour (0xff4fd67a);
        // Counting from the bottom puts the gaps at rows 2, 5, 8 and so on, so both the bottom row
        // and the top row (108) are lit.
        if (fromBottom % 3 == 2)
            colour = juce::Colour (0xff0b0e11);
        g.setColour (colour);
        g.fillRect (1, row, width - 2, 1);
        // The outer columns get a darker shade of the row's colour, which gives the bar soft
        // sides.
        g.setColour (colour.darker (0.6f));
        g.fillRect (0, row, 1, 1);
        g.fillRect (width - 1, row, 1, 1);
    }
}

//==============================================================================
// Glyph images: one row of the 95 glyphs at the shared widths, 567 pixels
// wide. The negative font (selected text) is dark on a light cell.
void paintFont (juce::Graphics& g, juce::Colour ink, juce::Colour cell)
{
    // Set once for the whole row, since the colour changes below do not touch the font.
    g.setFont (sansFont (10.5f));
    int x = 0;
    for (int i = 0; i < kBitmapFontGlyphs; ++i)
    {
        // A glyph's place is the sum of the widths before it, so the image can only be read with
        // the same table. After a change to the table the font images must be drawn again.
        const int w = BitmapFontWidths[i];
        const juce::Rectangle<int> box (x, 0, w, glyphHeight);
        // A transparent cell is skipped, leaving the cleared image behind the glyph; the negative
        // font fills its cells first so the dark ink has a light ground.
        if (! cell.isTransparent())
        {
            g.setColour (cell);
            g.fillRect (box);
        }
        g.setColour (ink);
        const juce::String glyph = juce::String::charToString ((juce::juce_wchar) (kBitmapFontFirstChar + i));
        // A glyph keeps a pixel clear on its right, so texts never touch.
        g.drawFittedText (glyph, box.withTrimmedRight (w > 3 ? 1 : 0), juce::Justification::centred, 1, 0.5f);
        // Moves on by the full width, including the pixel kept clear, so that the cells meet
        // without gaps.
        x += w;
    }
}

//==============================================================================
struct SkinFile
{
    const char* name;
    int width;
    int height;
    // Called with the width and height above. Strips ignore both and use their own frame sizes, so
    // an entry's height must equal frame height times frames; a smaller one would cut off the last
    // frames.
    std::function<void (juce::Graphics&, int, int)> paint;
};

// Adapts a frame painter to the paint signature of SkinFile. The strip is rendered into an image
// of its own when paint runs, not when the table is built, and is then copied to the top left
// corner. The painter is captured by value because the closure outlives this call.
std::function<void (juce::Graphics&, int, int)> strip (int frameWidth, int frameHeight, int frames, FramePainter painter)
{
    return [=] (juce::Graphics& g, int, int)
    {
        g.drawImageAt (paintColumnStrip (frameWidth, frameHeight, frames, painter), 0, 0);
    };
}

std::vector<SkinFile> skinFiles()
{
    const juce::Colour blueOn (0xff3d6f99);
    // paintPanel, paintGrid and paintMeter already have the paint signature and go in directly;
    // framed images pass through strip, and the fonts use lambdas that fix their colours. The
    // names are what main writes to disk, so a new image needs only a new entry here.
    std::vector<SkinFile> files = {
        { "velmar_Tarvex_panel.png", 798, 268, paintPanel },
        { "Velmar_STANDARDS_dial.png", 44, 36 * dialFrames, strip (44, 36, dialFrames, paintDialFrame) },
        { "Velmar_Standards_SelectButton.png", 32, 64, strip (32, 32, 2, paintSelectFrame) },
        { "Velmar_STANDARD_enablebutton.png", 58, 128, strip (58, 32, 4, paintEnableFrame) },
        { "Velmar_OV_MONITORbutton.png", 58, 128, strip (58, 32, 4, paintMonitorFrame) },
        { "Velmar_OV_DISPLAYlabels_HORIZONTAL.png", 399, 13 * 4, strip (399, 13, 4, paintHorizontalLabels) },
        { "Velmar_OV_DISPLAYlabels_VERTICAL.png", 22, 184 * 14, strip (22, 184, 14, paintVerticalLabels) },
        { "Velmar_OV_DISPLAYgridFREQ.png", 393, 177, paintGrid },
        { "Velmar_ZN_OUTPUTmeter.png", 11, 109, paintMeter },
        { "Velmar_displayhandle_HP.png", 11, 22, strip (11, 11, 2, handlePainter (juce::Colour (0xffffb347))) },
        { "Velmar_displayhandle_LP.png", 11, 22, strip (11, 11, 2, handlePainter (juce::Colour (0xffb7f06a))) },
        { "Velmar_STANDARDS_displayfont_blue.png", kBitmapFontImageWidth, glyphHeight,
          [] (juce::Graphics& g, int, int) { paintFont (g, accentLight, juce::Colours::transparentBlack); } },
        { "Velmar_STANDARDS_displayfont_blueneg.png", kBitmapFontImageWidth, glyphHeight,
          [] (juce::Graphics& g, int, int) { paintFont (g, insetFill, accentLight); } },
        { "Velmar_STANDARDS_displayfont_red.png", kBitmapFontImageWidth, glyphHeight,
          [] (juce::Graphics& g, int, int) { paintFont (g, overRed, juce::Colours::transparentBlack); } },
        { "Velmar_STANDARDS_TB_BYPASS.png", 47, 30 * 4, strip (47, 30, 4, menuButtonPainter ("BYPASS", MenuIcon::text, 4, juce::Colour (0xffb8392e))) },
        { "Velmar_STANDARDS_TB_UNDO.png", 41, 30 * 2, strip (41, 30, 2, menuButtonPainter ("UNDO", MenuIcon::text, 2, blueOn)) },
        { "Velmar_STANDARDS_TB_COPY.png", 41, 30 * 2, strip (41, 30, 2, menuButtonPainter ("COPY", MenuIcon::text, 2, blueOn)) },
        { "Velmar_STANDARDS_TB_CACHE_A.png", 21, 30 * 4, strip (21, 30, 4, menuButtonPainter ("A", MenuIcon::text, 4, blueOn)) },
        { "Velmar_STANDARDS_TB_CACHE_B.png", 21, 30 * 4, strip (21, 30, 4, menuButtonPainter ("B", MenuIcon::text, 4, blueOn)) },
        { "Velmar_STANDARDS_TB_PREVIOUS.png", 21, 30 * 2, strip (21, 30, 2, menuButtonPainter ("", MenuIcon::left, 2, blueOn)) },
        { "Velmar_STANDARDS_TB_NEXT.png", 21, 30 * 2, strip (21, 30, 2, menuButtonPainter ("", MenuIcon::right, 2, blueOn)) },
        { "Velmar_STANDARDS_TB_PRESET_2st.png", 41, 30 * 2, strip (41, 30, 2, menuButtonPainter ("PRESET", MenuIcon::text, 2, blueOn)) },
        { "Velmar_STANDARDS_TB_TOOLS_2st.png", 41, 30 * 2, strip (41, 30, 2, menuButtonPainter ("TOOLS", MenuIcon::text, 2, blueOn)) },
    };
    return files;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    // FileOutputStream opens an existing file at its end, so without the delete a second run would
    // add the new PNG after the old bytes.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;
    juce::PNGImageFormat png;
    return png.writeImageToStream (image, out);
}
}

// Returns 0 when the whole skin was written, 1 when the folder or some file could not be written,
// and 2 for wrong usage.
int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: tarvex_skingen <output folder>\n");
        return 2;
    }

    // A relative argument is taken from the current directory; an absolute path replaces it.
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    // Also succeeds when the folder already exists, so the skin can be drawn again in place.
    if (! folder.createDirectory())
    {
        std::fprintf (stderr, "tarvex_skingen: cannot create %s\n", folder.getFullPathName().toRawUTF8());
        return 1;
    }

    // A failed file is reported and counted but does not stop the loop, so one run names each file
    // that could not be written.
    int failures = 0;
    for (const auto& skin : skinFiles())
    {
        // Cleared to transparent, which the toggles and fonts rely on where they paint nothing.
        juce::Image image (juce::Image::ARGB, skin.width, skin.height, true);
        {
            // The block ends the Graphics object before the image is encoded, so that its drawing
            // is complete by then.
            juce::Graphics g (image);
            skin.paint (g, skin.width, skin.height);
        }
        const juce::File file = folder.getChildFile (skin.name);
        if (! writePng (image, file))
        {
            std::fprintf (stderr, "tarvex_skingen: cannot write %s\n", file.getFullPathName().toRawUTF8());
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
