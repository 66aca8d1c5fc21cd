// The skin machinery every widget draws with: ImageStrip cuts one PNG of the
// skin folder into a grid of equal frames, BitmapFont draws text from one row
// of glyph images, VmImageStripComponent shows one frame of a strip and
// VmBackgroundImageComponent shows the panel image and commits a typed value
// when clicked. Message thread only.
#pragma once

#include "editor/BitmapFontWidths.h"

#include <juce_gui_basics/juce_gui_basics.h>

class VmEditor;

// The skin file fileName in the machine-wide gui folder (an empty File
// while the application data folders are not set).
juce::File VmGuiFile (const char* fileName);

// One image cut into columns x rows equal frames. Frames run down each column
// first unless rowMajor is set. A strip whose image did not load has one
// frame of 0 x 0 pixels and draws nothing.
struct ImageStrip
{
    ImageStrip() = default;
    // One column of rows frames.
    ImageStrip (const juce::File& file, int rows);
    ImageStrip (const juce::File& file, int columns, int rows);

    int frameWidth = 0;
    int frameHeight = 0;
    int columns = 1;
    int rows = 1;
    int frames = 1;
    int firstFrame = 0;
    int count = 1;
    bool rowMajor = false;
    juce::Image image;
};

// Reads the PNG afresh (no image cache); a failure logs "image load failed"
// with the full path at the Critical level. true when the image is valid.
bool ImageStripLoad (ImageStrip& strip, const juce::File& file);
// Sets the grid over the loaded image; a 0 passes for "as many as fit square
// frames", both 0 make a single frame.
void ImageStripSetGrid (ImageStrip& strip, int columns, int rows);
// The source rectangle of frame, which is limited to the usable frames.
juce::Rectangle<int> ImageStripFrameRect (const ImageStrip& strip, int frame);
// Draws frame stretched into destination.
void ImageStripDrawFrame (const ImageStrip& strip, juce::Graphics& g, int frame,
                          juce::Rectangle<int> destination);

// One row of glyph images for the characters 32 to 126. Text is drawn byte by
// byte of its UTF-8 form: bytes outside the range show the nearest end.
struct BitmapFont
{
    BitmapFont();
    // A font image that does not load gives height 0 and draws nothing.
    explicit BitmapFont (const juce::File& file);

    juce::Image image;
    int firstChar = kBitmapFontFirstChar;
    int glyphCount = kBitmapFontGlyphs;
    // Extra pixels after every glyph (may be negative).
    int spacing = 0;
    int height = 0;
    const int* widths = BitmapFontWidths;
    // x of each glyph in the image.
    int offsets[kBitmapFontGlyphs] = {};
};

// ch - firstChar limited to the glyphs; ch is a byte taken as signed.
int BitmapFontGlyphIndex (const BitmapFont& font, int ch);
// Pixels: widths plus spacing of every byte, the last spacing included.
int BitmapFontTextWidth (const BitmapFont& font, const char* utf8);
int BitmapFontTextWidth (const BitmapFont& font, const juce::String& text);
// Draws one glyph unscaled with its top left at x, y.
void BitmapFontDrawChar (const BitmapFont& font, juce::Graphics& g, int x, int y, int ch);
void BitmapFontDrawText (const BitmapFont& font, juce::Graphics& g, int x, int y, const juce::String& text);

// Shows one frame of a strip it does not own, stretched over itself.
class VmImageStripComponent : public juce::Component
{
public:
    VmImageStripComponent() = default;

    void setStrip (ImageStrip* newStrip);
    ImageStrip* getStrip() const { return strip; }
    // Repaints when frame changes.
    void SetFrame (int frame);
    int GetFrame() const { return currentFrame; }

    void paint (juce::Graphics& g) override;

private:
    ImageStrip* strip = nullptr;
    int currentFrame = 0;
};

// The panel image behind every widget; a click on it commits the value text
// being edited.
class VmBackgroundImageComponent : public juce::ImageComponent
{
public:
    explicit VmBackgroundImageComponent (VmEditor* owner);

    void mouseDown (const juce::MouseEvent& e) override;

private:
    VmEditor* owner;
};
