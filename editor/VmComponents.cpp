/*
 * Draws the skin's bitmaps: strips, which hold equal cells on a grid, and fonts, whose glyphs lie
 * side by side in one row. A strip is loaded, then given its grid; after that a frame number
 * becomes a source rectangle that is stretched into the target. A font derives glyph offsets from
 * its width table, and measuring and drawing use the same advance. An image that fails to load
 * leaves an object that draws nothing.
 */
#include "editor/VmComponents.h"

#include "dsp/VmLog.h"
#include "editor/VmEditor.h"
#include "plugin/core/ProductPaths.h"

#include <cstring>

juce::File VmGuiFile (const char* fileName)
{
    const std::string path = GetGuiFilePath (fileName);
    if (path.empty())
        return {};
    return juce::File (juce::String::fromUTF8 (path.c_str()));
}

//==============================================================================
ImageStrip::ImageStrip (const juce::File& file, int rowCount)
    : ImageStrip (file, 1, rowCount)
{
}

ImageStrip::ImageStrip (const juce::File& file, int columnCount, int rowCount)
{
    rows = rowCount;
    if (ImageStripLoad (*this, file))
    {
        ImageStripSetGrid (*this, columnCount, rowCount);
    }
    else
    {
        columns = rows = frames = count = 1;
    }
}

bool ImageStripLoad (ImageStrip& strip, const juce::File& file)
{
    strip.image = juce::ImageFileFormat::loadFrom (file);
    if (! strip.image.isValid())
    {
        if (VmLogLevel >= VM_LOG_CRITICAL)
            VmLogCritical ("VmComponents", "image load failed: %s", file.getFullPathName().toRawUTF8());
        return false;
    }
    return true;
}

// One of the two counts may be 0 and is then worked out from the image. With 1 column and an image
// of 40 x 400, rows becomes 1 * 400 / 40 = 10, which gives cells of 40 x 40.
void ImageStripSetGrid (ImageStrip& strip, int columns, int rows)
{
    const int w = strip.image.getWidth();
    const int h = strip.image.getHeight();

    if (columns == 0 && rows == 0)
    {
        strip.firstFrame = 0;
        strip.columns = strip.rows = strip.frames = strip.count = 1;
        return;
    }

    if (columns != 0)
    {
        strip.columns = columns;
        // A missing row count gives square-ish frames: as many rows as the
        // image is taller than one column is wide.
        strip.rows = rows != 0 ? rows : (w > 0 ? columns * h / w : 1);
    }
    else
    {
        strip.rows = rows;
        strip.columns = h > 0 ? rows * w / h : 1;
    }

    // An image too small for its grid would give zero-sized cells and a
    // division by zero below; keep at least one cell each way.
    if (strip.columns < 1)
        strip.columns = 1;
    if (strip.rows < 1)
        strip.rows = 1;

    // Integer division, so leftover pixels belong to no frame: a height of 130 in 4 rows gives 32
    // each and leaves 2 unused.
    strip.frameWidth = w / strip.columns;
    strip.frameHeight = h / strip.rows;
    strip.frames = strip.count = strip.columns * strip.rows;
    strip.firstFrame = 0;
}

juce::Rectangle<int> ImageStripFrameRect (const ImageStrip& strip, int frame)
{
    int n = strip.firstFrame + frame;
    // An out-of-range request shows the nearest frame: with four frames starting at 0, 9 becomes 3
    // and -2 becomes 0.
    n = juce::jmin (n, strip.firstFrame + strip.count - 1);
    n = juce::jmax (n, 0);

    const int columns = juce::jmax (1, strip.columns);
    const int rows = juce::jmax (1, strip.rows);
    int x, y;
    // In a grid of 2 columns and 3 rows, n = 3 is the second cell of the second row when counted
    // along rows, but the top cell of the second column otherwise.
    if (strip.rowMajor)
    {
        x = (n % columns) * strip.frameWidth;
        y = (n / columns) * strip.frameHeight;
    }
    else
    {
        x = (n / rows) * strip.frameWidth;
        y = (n % rows) * strip.frameHeight;
    }
    return { x, y, strip.frameWidth, strip.frameHeight };
}

void ImageStripDrawFrame (const ImageStrip& strip, juce::Graphics& g, int frame,
                          juce::Rectangle<int> destination)
{
    if (! strip.image.isValid())
        return;
    const auto source = ImageStripFrameRect (strip, frame);
    if (source.isEmpty() || destination.isEmpty())
        return;
    g.drawImage (strip.image, destination.getX(), destination.getY(), destination.getWidth(),
                 destination.getHeight(), source.getX(), source.getY(), source.getWidth(),
                 source.getHeight());
}

//==============================================================================
namespace
{
// A running sum: widths 3, 5, 4 give offsets 0, 3, 8. Spacing stays out, as it applies to drawn
// text and not to the image.
void computeOffsets (BitmapFont& font)
{
    int x = 0;
    for (int i = 0; i < font.glyphCount; ++i)
    {
        font.offsets[i] = x;
        x += font.widths[i];
    }
}
}

BitmapFont::BitmapFont()
{
    computeOffsets (*this);
}

BitmapFont::BitmapFont (const juce::File& file)
{
    image = juce::ImageFileFormat::loadFrom (file);
    height = image.isValid() ? image.getHeight() : 0;
    computeOffsets (*this);
}

int BitmapFontGlyphIndex (const BitmapFont& font, int ch)
{
    return juce::jlimit (0, font.glyphCount - 1, ch - font.firstChar);
}

int BitmapFontTextWidth (const BitmapFont& font, const char* utf8)
{
    if (utf8 == nullptr)
        return 0;
    int width = 0;
    // Goes by bytes, so a character of two UTF-8 bytes counts as two glyphs. Spacing follows the
    // last glyph too: widths 5 and 6 with spacing -1 give 9.
    for (const char* p = utf8; *p != 0; ++p)
        width += font.widths[BitmapFontGlyphIndex (font, (signed char) *p)] + font.spacing;
    return width;
}

int BitmapFontTextWidth (const BitmapFont& font, const juce::String& text)
{
    return BitmapFontTextWidth (font, text.toRawUTF8());
}

void BitmapFontDrawChar (const BitmapFont& font, juce::Graphics& g, int x, int y, int ch)
{
    if (! font.image.isValid() || font.height <= 0)
        return;
    const int glyph = BitmapFontGlyphIndex (font, ch);
    const int w = font.widths[glyph];
    g.drawImage (font.image, x, y, w, font.height, font.offsets[glyph], 0, w, font.height);
}

void BitmapFontDrawText (const BitmapFont& font, juce::Graphics& g, int x, int y, const juce::String& text)
{
    for (const char* p = text.toRawUTF8(); *p != 0; ++p)
    {
        const int ch = (signed char) *p;
        BitmapFontDrawChar (font, g, x, y, ch);
        // The same advance as in BitmapFontTextWidth(); the two must change together, or measured
        // widths no longer match the drawn text.
        x += font.widths[BitmapFontGlyphIndex (font, ch)] + font.spacing;
    }
}

//==============================================================================
void VmImageStripComponent::setStrip (ImageStrip* newStrip)
{
    // Kept as a bare pointer, so the strip must stay alive while the component can paint. Null is
    // allowed and draws nothing.
    strip = newStrip;
    repaint();
}

void VmImageStripComponent::SetFrame (int frame)
{
    if (frame != currentFrame)
    {
        currentFrame = frame;
        repaint();
    }
}

void VmImageStripComponent::paint (juce::Graphics& g)
{
    if (strip != nullptr)
        ImageStripDrawFrame (*strip, g, currentFrame, getLocalBounds());
}

//==============================================================================
VmBackgroundImageComponent::VmBackgroundImageComponent (VmEditor* ownerEditor)
    : owner (ownerEditor)
{
    setImagePlacement (juce::RectanglePlacement::centred);
}

// A click on bare panel ends a text edit through the editor, which ignores the call when no value
// text has the focus.
void VmBackgroundImageComponent::mouseDown (const juce::MouseEvent&)
{
    if (owner != nullptr)
        owner->commitTextEntry();
}
